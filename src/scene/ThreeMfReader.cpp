/*
 * Reads a 3MF package, a ZIP of XML model parts, into a scene. parse() unpacks the model parts and
 * the relationships, lets a PartParser fill one ModelPart for each, and then has a SceneBuilder
 * place the root part's build items, following components into other objects and parts. Parsing is
 * finished for all parts before placing begins, so a reference may point to any of them. Errors
 * inside travel as a thrown ReadError, which parse() turns into an error result. Geometry is built
 * once per object and shared by its placements.
 */
#include "scene/ThreeMfReader.h"

#include "scene/SceneLimits.h"
#include "scene/detail/MeshArrays.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/Transforms.h"
#include "scene/detail/XmlScanner.h"
#include "scene/detail/ZipReader.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace sculptory::scene::ThreeMfReader {

namespace {

using detail::XmlScanner;

constexpr char kDefaultModelPart[] = "3D/3dmodel.model";
// Components may nest; a real model needs a few levels, a hostile one would place its
// parts exponentially often. Both are bounded: the nesting as every reader's
// (SceneLimits::kDeepestNesting), the placements here.
constexpr std::size_t kMaximumPlacedParts = 100000;

// Thrown from parsing and building alike and caught in parse(), which adds the file's path; it
// must not leave this reader.
struct ReadError {
    QString reason;
};

// Colours as the file writes them: sRGB, 8 bits a channel, packed 0xRRGGBBAA.
using PackedColour = std::uint32_t;
constexpr PackedColour kWhite = 0xFFFFFFFF;

// A colour's position in the list is the index by which triangles refer to it, so an entry without
// a usable colour still has to take its place.
struct PropertyGroup {
    std::vector<PackedColour> colours;
};

// One use of an object, either as a build item or as a component of another object.
struct Placement {
    std::uint32_t objectId = 0;
    std::string part; // the model part the object lives in; empty for the one being read
    QMatrix4x4 transform;
};

// Filled by PartParser, then consumed by SceneBuilder: building the geometry moves the positions
// and triangles out, so they can't be read afterwards.
struct Object {
    std::string name;
    std::vector<float> positions;
    // Three vertex indices per triangle, stored as the file gives them; they may name vertices
    // that don't exist until the unusable triangles are dropped.
    std::vector<std::uint32_t> triangles;
    std::vector<PackedColour> cornerColours; // 3 per triangle once any triangle has a colour
    std::vector<Placement> components;
    GeometryPtr geometry; // built on first use
    // Kept apart from `geometry`, because an object without usable triangles is built too and
    // leaves that pointer null.
    bool built = false;
};

// Object numbers are unique only within one part, hence a table for each.
struct ModelPart {
    std::unordered_map<std::uint32_t, Object> objects;
    std::vector<Placement> items;
};

// Reads the whole text as one number, allowing spaces or tabs around it. False for an empty text,
// trailing characters or a value out of range; `value` may have been changed even then, as by
// "12mm".
template <typename T>
bool parseNumber(std::string_view text, T& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars() doesn't accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // from_chars() ignores the locale, so the decimal separator is a point on every system. For an
    // unsigned type it refuses a minus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "#RRGGBB" or "#RRGGBBAA"; white when the text is neither.
PackedColour parseColour(std::string_view text)
{
    // Checked first, so that stepping over the "#" below stays inside the text.
    if (text.size() != 7 && text.size() != 9)
        return kWhite;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (text.front() != '#' || error != std::errc() || end != text.data() + text.size())
        return kWhite;
    // Six digits get full opacity: "#FF8000" is read as 0xFF8000 and becomes 0xFF8000FF.
    return text.size() == 7 ? value << 8 | 0xFF : value;
}

// A package path ("/3D/3dmodel.model", "3D/Objects/part.model") as the key of its ZIP
// entry: without the leading "/", and in lower case, because package part names are
// compared without case.
std::string partKey(std::string_view target)
{
    while (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    // For example, "/3D/3dmodel.model" becomes "3d/3dmodel.model". The table of parts and the
    // references into it must both go through this function to meet.
    std::string key(target);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

// The 3MF matrix "m00 m01 m02 m10 … m32" maps row vectors; the scene's maps column vectors.
QMatrix4x4 parseTransform(std::optional<std::string_view> text, XmlScanner& xml)
{
    // Without a transform the placement is the identity, which is what a default QMatrix4x4 holds.
    if (!text)
        return {};
    float m[12];
    std::string_view rest = *text;
    for (float& value : m) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'))
            rest.remove_prefix(1);
        const auto space = rest.find_first_of(" \t\n\r");
        // The finite test is needed because from_chars() reads "inf" and "nan" as numbers. Running
        // out of text early fails here too, as an empty number.
        if (!parseNumber(rest.substr(0, space), value) || !std::isfinite(value))
            throw ReadError{QStringLiteral("the placement on line %1 isn't twelve numbers").arg(xml.line())};
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
    }
    // A thirteenth value is refused.
    if (rest.find_first_not_of(" \t\n\r") != std::string_view::npos)
        throw ReadError{QStringLiteral("the placement on line %1 isn't twelve numbers").arg(xml.line())};
    // The constructor takes its values row by row, so the file's rows are laid down as columns. "1
    // 0 0 0 1 0 0 0 1 10 20 30" puts 10, 20, 30 in the last column: a move by that much.
    return QMatrix4x4(m[0], m[3], m[6], m[9], m[1], m[4], m[7], m[10], m[2], m[5], m[8], m[11], 0, 0, 0, 1);
}

// For numbers the model can't be understood without: a missing, negative or oversized one ends the
// reading. `what` names the element in the message.
std::uint32_t requiredIndex(XmlScanner& xml, std::string_view name, const char* what)
{
    std::uint32_t value = 0;
    const auto text = xml.attribute(name);
    if (!text || !parseNumber(*text, value))
        throw ReadError{QStringLiteral("the %1 on line %2 has no valid “%3”")
                            .arg(QLatin1String(what))
                            .arg(xml.line())
                            .arg(QLatin1String(name.data(), qsizetype(name.size())))};
    return value;
}

// For colour references, where an unreadable number counts as an absent one and costs only the
// colour.
std::optional<std::uint32_t> optionalIndex(XmlScanner& xml, std::string_view name)
{
    std::uint32_t value = 0;
    const auto text = xml.attribute(name);
    if (!text || !parseNumber(*text, value))
        return std::nullopt;
    return value;
}

// Reads one model part: its colour groups, objects and build items.
class PartParser {
public:
    // The scanner is given the bytes' address and the part is held by reference; both must outlive
    // the parser.
    PartParser(const QByteArray& bytes, ModelPart& part) : m_xml(bytes.constData(), bytes.size()), m_part(part) {}

    // Drives the scanner to the end of the part, or throws. What start() and end() do with an
    // element depends on the object, colour group or build section they have noted as open.
    void parse()
    {
        for (;;) {
            switch (m_xml.next()) {
            case XmlScanner::Event::start: start(); break;
            case XmlScanner::Event::end: end(); break;
            case XmlScanner::Event::done:
                if (!m_sawModel)
                    throw ReadError{QStringLiteral("its model part holds no model")};
                return;
            case XmlScanner::Event::failed:
                throw ReadError{QStringLiteral("its model part is damaged: %1 (line %2)")
                                    .arg(QLatin1String(m_xml.error()))
                                    .arg(m_xml.errorLine())};
            }
        }
    }

private:
    void start()
    {
        const std::string_view name = m_xml.name();
        if (name == "vertex" && m_object) {
            float x = 0, y = 0, z = 0;
            const auto ax = m_xml.attribute("x"), ay = m_xml.attribute("y"), az = m_xml.attribute("z");
            // "nan" and "inf" pass this test as numbers; triangles using such a vertex are dropped
            // when the geometry is built.
            if (!ax || !ay || !az || !parseNumber(*ax, x) || !parseNumber(*ay, y) || !parseNumber(*az, z))
                throw ReadError{QStringLiteral("the vertex on line %1 has a coordinate that isn't a number").arg(m_xml.line())};
            // Keeps the vertex count at 0xFFFFFFFF or below, so that the index 0xFFFFFFFF, which
            // addTriangle() uses for a bad corner, can't name a real vertex.
            if (m_object->positions.size() / 3 >= 0xFFFFFFFFu)
                throw ReadError{QStringLiteral("it has more vertices than Sculptory can read")};
            // One by one: a ranged insert costs a call per vertex.
            m_object->positions.push_back(x);
            m_object->positions.push_back(y);
            m_object->positions.push_back(z);
        } else if (name == "triangle" && m_object) {
            addTriangle();
        } else if (name == "object") {
            const std::uint32_t id = requiredIndex(m_xml, "id", "object");
            auto [it, isNew] = m_part.objects.try_emplace(id);
            if (!isNew)
                throw ReadError{QStringLiteral("two objects share the number %1").arg(id)};
            // The pointer stays good while later objects are added, since an unordered_map doesn't
            // move its elements when it grows.
            m_object = &it->second;
            if (const auto text = m_xml.attribute("name"))
                m_object->name = XmlScanner::decoded(*text).value_or(std::string());
            // The object's default colour, for triangles that name none. Both are set anew for
            // each object, so nothing carries over from the one before.
            m_objectGroup = optionalIndex(m_xml, "pid");
            m_objectIndex = optionalIndex(m_xml, "pindex");
        } else if (name == "component" && m_object) {
            m_object->components.push_back(placement("component"));
        } else if (name == "item" && m_inBuild) {
            m_part.items.push_back(placement("build item"));
        } else if (name == "basematerials" || name == "colorgroup") {
            // Both kinds of group share one table of numbers. The address stays valid because map
            // elements don't move.
            m_group = &m_groups[requiredIndex(m_xml, "id", "colour group")];
        } else if ((name == "base" || name == "color") && m_group) {
            const auto colour = m_xml.attribute(name == "base" ? "displaycolor" : "color");
            // An entry without a colour still adds white; leaving it out would shift the indices
            // of the colours after it.
            m_group->colours.push_back(colour ? parseColour(*colour) : kWhite);
        } else if (name == "build") {
            m_inBuild = true;
        } else if (name == "model") {
            m_sawModel = true;
        }
    }

    void end()
    {
        const std::string_view name = m_xml.name();
        if (name == "object")
            m_object = nullptr;
        else if (name == "basematerials" || name == "colorgroup")
            m_group = nullptr;
        else if (name == "build")
            m_inBuild = false;
    }

    // Reads the attributes that components and build items have in common. The object needn't
    // exist yet: the number is looked up only when the scene is built.
    Placement placement(const char* what)
    {
        Placement made;
        made.objectId = requiredIndex(m_xml, "objectid", what);
        made.transform = parseTransform(m_xml.attribute("transform"), m_xml);
        if (const auto path = m_xml.attribute("path")) // the production extension's reference into another part
            made.part = partKey(*path);
        return made;
    }

    // Appends one triangle and keeps the rule that cornerColours is either empty or as long as
    // triangles. Colours are looked up at once, so a group must come before the triangles that use
    // it.
    void addTriangle()
    {
        std::uint32_t v[3];
        static constexpr std::string_view kCorners[] = {"v1", "v2", "v3"};
        for (int k = 0; k < 3; ++k) {
            const auto text = m_xml.attribute(kCorners[k]);
            // A negative or missing index names no vertex: the triangle is dropped later.
            if (!text || !parseNumber(*text, v[k]))
                v[k] = 0xFFFFFFFF;
        }
        for (const std::uint32_t corner : v)
            m_object->triangles.push_back(corner);

        // The triangle's own group and indices, else the object's.
        std::optional<std::uint32_t> group = optionalIndex(m_xml, "pid");
        std::optional<std::uint32_t> first = optionalIndex(m_xml, "p1");
        if (!group)
            group = m_objectGroup;
        // Group and index fall back separately: a triangle with its own "pid" but no "p1" uses the
        // object's index in the triangle's group.
        if (!first)
            first = m_objectIndex;
        const auto known = group ? m_groups.find(*group) : m_groups.end();
        if (known == m_groups.end() || !first) {
            // Once the object has colours, an uncoloured triangle must add three entries as well,
            // or those of later triangles would belong to the wrong corners.
            if (!m_object->cornerColours.empty())
                m_object->cornerColours.insert(m_object->cornerColours.end(), {kWhite, kWhite, kWhite});
            return;
        }
        // With only "p1" the triangle has one colour: p1 = 2 gives 2, 2, 2.
        const std::uint32_t indices[3] = {*first, optionalIndex(m_xml, "p2").value_or(*first),
                                          optionalIndex(m_xml, "p3").value_or(*first)};
        // Fills in white for the triangles before the first coloured one. If that is the third,
        // triangles already holds 9 indices, so 6 whites go in and the 3 colours below make 9.
        if (m_object->cornerColours.empty())
            m_object->cornerColours.assign(m_object->triangles.size() - 3, kWhite);
        // An index past the end of the group gives white.
        for (const std::uint32_t index : indices)
            m_object->cornerColours.push_back(index < known->second.colours.size() ? known->second.colours[index] : kWhite);
    }

    XmlScanner m_xml;
    ModelPart& m_part;
    // Colour groups live as long as the parser, so a number refers to a group of the same part.
    std::map<std::uint32_t, PropertyGroup> m_groups;
    PropertyGroup* m_group = nullptr;
    Object* m_object = nullptr;
    std::optional<std::uint32_t> m_objectGroup, m_objectIndex;
    bool m_inBuild = false;
    bool m_sawModel = false;
};

// The shifts are 24 for red, 16 for green, 8 for blue and 0 for alpha; the result runs from 0 to
// 1.
float channel(PackedColour colour, int shift)
{
    return float((colour >> shift) & 0xFF) / 255.0f;
}

MaterialPtr plainMaterial(PackedColour colour)
{
    auto made = std::make_shared<Material>();
    made->diffuse.contents = Color{channel(colour, 24), channel(colour, 16), channel(colour, 8), 1.0f};
    made->metalness.contents = 0.0f;
    made->roughness.contents = 0.9f; // as the other plain formats: no gloss worth reading
    // Opacity is carried by `transparency` and not by the diffuse colour, whose alpha stays 1; for
    // a fully opaque colour the field keeps its default.
    if (const float alpha = channel(colour, 0); alpha < 1.0f)
        made->transparency = alpha;
    return made;
}

// Places the objects of every part into nodes, building each mesh object's geometry once.
class SceneBuilder {
public:
    SceneBuilder(std::map<std::string, ModelPart>& parts, const QString& fallbackName)
        : m_parts(parts), m_fallbackName(fallbackName)
    {
    }

    // Makes the node for one placement and, recursively, for the components of its object. `part`
    // is the part the placement was read from. The counter, the nesting limit and the loop check
    // all come before the recursion, so it ends for any input.
    NodePtr place(const std::string& part, const Placement& placement, int nesting)
    {
        // Counts placements, not objects: one object placed a thousand times counts a thousand.
        if (++m_placed > kMaximumPlacedParts)
            throw ReadError{QStringLiteral("it places its parts more than %1 times").arg(kMaximumPlacedParts)};
        // A placement without a part of its own means the part it was written in, which needn't be
        // the root part.
        const std::string& partName = placement.part.empty() ? part : placement.part;
        const auto partFound = m_parts.find(partName);
        if (partFound == m_parts.end())
            throw ReadError{QStringLiteral("a part it places is missing from the package")};
        const auto objectFound = partFound->second.objects.find(placement.objectId);
        if (objectFound == partFound->second.objects.end())
            throw ReadError{QStringLiteral("it places object %1, which it doesn't define").arg(placement.objectId)};
        // The part belongs to the key because two parts may each have an object 1.
        const auto key = std::make_pair(partName, placement.objectId);
        // A build item is a node below the root, and each level of components one more.
        if (nesting >= SceneLimits::kDeepestNesting)
            throw ReadError{SceneLimits::tooDeepReason()};
        // m_path holds only the objects between the build item and this one. Using an object twice
        // side by side is therefore fine, while meeting it again inside itself is a loop.
        if (m_path.count(key))
            throw ReadError{QStringLiteral("its parts are made of each other in a loop")};
        Object& object = objectFound->second;

        NodePtr node = Node::make(object.name.empty() ? m_fallbackName : QString::fromStdString(object.name));
        node->transform = placement.transform;
        node->geometry = geometry(object);
        m_path.insert(key);
        // The components get partName, not `part`, so that their references are resolved in the
        // part this object lives in.
        for (const Placement& component : object.components)
            node->addChild(place(partName, component, nesting + 1));
        // Taken off again so that the next branch may use the same object. After a throw the key
        // stays, but the builder isn't used any further.
        m_path.erase(key);
        return node;
    }

    std::size_t triangles() const { return m_triangles; }
    std::size_t keptTriangles() const { return m_kept; }

private:
    // Builds the object's geometry on the first call and returns the same pointer afterwards, null
    // included.
    GeometryPtr geometry(Object& object)
    {
        if (object.built)
            return object.geometry;
        object.built = true;
        // Added once per object, however often it is placed.
        m_triangles += object.triangles.size() / 3;
        detail::MeshArrays arrays;
        const bool coloured = !object.cornerColours.empty();
        const PackedColour first = coloured ? object.cornerColours.front() : kWhite;
        // True for an object without colours as well, where `first` is white. A single colour goes
        // into the material and needs no vertex colours.
        const bool uniform = std::all_of(object.cornerColours.begin(), object.cornerColours.end(),
                                         [first](PackedColour c) { return c == first; });
        // Has to run before the moves below, since it rewrites the object's own positions and
        // indices.
        if (!uniform)
            splitByColour(object, arrays);
        arrays.positions = std::move(object.positions);
        arrays.triangles = std::move(object.triangles);
        object.cornerColours = {};
        arrays.dropUnusableTriangles();
        m_kept += arrays.triangles.size() / 3;
        object.geometry = std::move(arrays).makeGeometry(object.name.empty() ? m_fallbackName : QString::fromStdString(object.name));
        // With vertex colours the material stays white, so that it doesn't tint them.
        if (object.geometry)
            object.geometry->materials.push_back(plainMaterial(uniform ? first : kWhite));
        return object.geometry;
    }

    // Vertex colours from corner colours, in place in the object's arrays: a vertex keeps
    // the colour of the first corner that uses it; a corner of another colour gets a copy
    // of the vertex.
    static void splitByColour(Object& object, detail::MeshArrays& arrays)
    {
        // The count before any copies are added. Each corner is visited once, so the indices
        // compared with it are still the file's own.
        const std::size_t vertexCount = object.positions.size() / 3;
        std::vector<PackedColour> colourOf(vertexCount, 0);
        std::vector<bool> assigned(vertexCount, false);
        std::unordered_map<std::uint64_t, std::uint32_t> copies;
        for (std::size_t c = 0; c < object.triangles.size(); ++c) {
            std::uint32_t& index = object.triangles[c];
            const PackedColour colour = object.cornerColours[c];
            if (index >= vertexCount)
                continue; // dropped with its triangle later
            if (!assigned[index]) {
                assigned[index] = true;
                colourOf[index] = colour;
                continue;
            }
            if (colourOf[index] == colour)
                continue;
            // Index and colour take 32 bits each, so different pairs can't share a key.
            const std::uint64_t key = std::uint64_t(index) << 32 | colour;
            // With 8 vertices, if vertex 5 is first used in red and then in blue, the blue corner
            // gets copy 8; a later blue corner at vertex 5 finds that copy and uses it again.
            auto [it, isNew] = copies.try_emplace(key, std::uint32_t(object.positions.size() / 3));
            if (isNew) {
                // Copied out first, because the insert may move the buffer these values come from.
                const float copy[3] = {object.positions[3 * index], object.positions[3 * index + 1],
                                       object.positions[3 * index + 2]};
                object.positions.insert(object.positions.end(), copy, copy + 3);
                // Grows along with the positions, so colourOf keeps one entry per vertex, copies
                // included.
                colourOf.push_back(colour);
            }
            index = it->second;
        }
        // Four floats per vertex. Vertices that no corner uses keep the packed value 0.
        arrays.colors.resize(colourOf.size() * 4);
        for (std::size_t v = 0; v < colourOf.size(); ++v) {
            for (int k = 0; k < 3; ++k)
                arrays.colors[4 * v + k] = Color::srgbToLinear(channel(colourOf[v], 24 - 8 * k));
            // Alpha isn't sRGB-encoded, so it is only scaled.
            arrays.colors[4 * v + 3] = channel(colourOf[v], 0);
        }
    }

    std::map<std::string, ModelPart>& m_parts;
    QString m_fallbackName;
    std::set<std::pair<std::string, std::uint32_t>> m_path;
    std::size_t m_placed = 0;
    std::size_t m_triangles = 0;
    std::size_t m_kept = 0;
};

// The model part the package's relationships name as its 3D model.
std::string rootModelPart(const QList<detail::ZipReader::Entry>& entries)
{
    for (const auto& entry : entries) {
        if (entry.name != QLatin1String("_rels/.rels"))
            continue;
        XmlScanner xml(entry.data.constData(), entry.data.size());
        // Stops at the end or at damaged XML alike; without a match by then, the default path
        // below is used.
        for (auto event = xml.next(); event == XmlScanner::Event::start || event == XmlScanner::Event::end; event = xml.next()) {
            if (event != XmlScanner::Event::start || xml.name() != "Relationship")
                continue;
            const auto type = xml.attribute("Type");
            const auto target = xml.attribute("Target");
            if (type && target && type->ends_with("/3dmodel"))
                return partKey(*target);
        }
    }
    return partKey(kDefaultModelPart);
}

} // namespace

core::Result<Scene> parse(const QByteArray& bytes, const QString& path)
{
    QString zipError;
    // Only model parts and the relationships are asked for; pictures and other entries aren't
    // needed here.
    const auto entries = detail::ZipReader::read(bytes, &zipError, [](const QString& name) {
        return name.endsWith(QLatin1String(".model"), Qt::CaseInsensitive) || name == QLatin1String("_rels/.rels");
    });
    if (!entries)
        return detail::unreadableModel(path, zipError);

    const std::string root = rootModelPart(*entries);
    std::map<std::string, ModelPart> parts;
    const QString fileName = QFileInfo(path).completeBaseName();
    Scene scene;
    try {
        // Every model part is parsed, used or not, so damage in one of them fails the whole file.
        for (const auto& entry : *entries)
            if (entry.name.endsWith(QLatin1String(".model"), Qt::CaseInsensitive))
                PartParser(entry.data, parts[partKey(entry.name.toStdString())]).parse();
        const auto rootPart = parts.find(root);
        if (rootPart == parts.end())
            throw ReadError{QStringLiteral("it holds no 3D model")};

        // A package without build items still shows the objects no other object is made of.
        std::vector<Placement> items = rootPart->second.items;
        // An object that appears as a component is left out, since it will be shown inside the
        // object that uses it. Only references without a part name count as uses here.
        if (items.empty()) {
            std::set<std::uint32_t> used;
            for (const auto& [id, object] : rootPart->second.objects)
                for (const Placement& component : object.components)
                    if (component.part.empty())
                        used.insert(component.objectId);
            for (const auto& [id, object] : rootPart->second.objects)
                if (!used.count(id))
                    items.push_back({id, {}, {}});
        }

        SceneBuilder builder(parts, fileName);
        const QMatrix4x4 turn = detail::rotationAbout(0, -90.0f); // Z up to the scene's Y up
        for (const Placement& item : items) {
            // Placing starts at nesting 0 with the root part as the one that plain references
            // mean.
            NodePtr node = builder.place(root, item, 0);
            // Multiplied from the left, so the item's own placement applies first, in the file's
            // axes. Components get no turn of their own; they inherit it from this node.
            node->transform = turn * node->transform;
            scene.rootNode().addChild(std::move(node));
        }
        // Asked after all items are placed, since the triangles are counted while building. A file
        // without triangles and one whose triangles were all dropped get different messages.
        if (builder.triangles() == 0)
            throw ReadError{QStringLiteral("it holds no mesh that can be read")};
        if (builder.keptTriangles() == 0)
            throw ReadError{QStringLiteral("none of its %1 triangles uses vertices that exist and have finite coordinates")
                                .arg(builder.triangles())};
    } catch (const ReadError& error) {
        // The nodes already added go away with the local scene; a failed file gives no partial
        // result.
        return detail::unreadableModel(path, error.reason);
    }
    return scene;
}

core::Result<Scene> read(const QString& path)
{
    // As with the other readers' parse(), the scene limits are applied only on this road, not to
    // bytes given directly to parse().
    return SceneLimits::checked(detail::parseMapped(path, parse), path);
}

} // namespace sculptory::scene::ThreeMfReader
