/*
 * Parses material library text into plain entries by name, and turns an entry into a material only
 * when it is first asked for. Loading goes through the model's folder and skips statements already
 * seen; parsing fills the entries; lookup builds and caches materials, whose textures come from a
 * second cache shared by all of them. Libraries should be loaded before their materials are
 * requested, because a material once made is not rebuilt when its entry changes.
 */
#include "scene/detail/MtlLibrary.h"

#include "scene/Color.h"
#include "scene/MaterialImage.h"
#include "scene/detail/ModelFolder.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace sculptory::scene::detail {

namespace {

bool isBlank(char c)
{
    // The carriage return counts as blank, so lines ending in CRLF parse like the others; the
    // newline is absent because parse() splits on it.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The next blank-separated word of `text`, which moves past it.
std::string_view nextWord(std::string_view& text)
{
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

bool toNumber(std::string_view word, float& value)
{
    // from_chars does not accept a leading plus sign.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number, so "0.5x" is refused, and so are "inf" and "nan", which
    // from_chars would accept.
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

// Up to `count` numbers from the front of `text`; how many were read.
int readNumbers(std::string_view text, float* values, int count)
{
    // `text` is a copy of the view, so the caller's line does not advance.
    int read = 0;
    while (read < count) {
        float value = 0.0f;
        if (!toNumber(nextWord(text), value))
            break;
        values[read++] = value;
    }
    return read;
}

// The file a texture statement names, after its options ("-bm 0.5", "-o 0 0 0", "-clamp on",
// …): the rest of the line, which may hold blanks.
QString textureFile(std::string_view arguments)
{
    struct Option {
        std::string_view name;
        int values; // how many values it takes at most; numbers stop at the first word that is not one
        bool numeric;
    };
    static constexpr std::array<Option, 13> kOptions{{{"-o", 3, true}, {"-s", 3, true}, {"-t", 3, true},
                                                      {"-mm", 2, true}, {"-bm", 1, true}, {"-boost", 1, true},
                                                      {"-texres", 1, true}, {"-blendu", 1, false}, {"-blendv", 1, false},
                                                      {"-cc", 1, false}, {"-clamp", 1, false}, {"-imfchan", 1, false},
                                                      {"-type", 1, false}}};
    // Each round strips one option with its values, and the first word that is not an option
    // starts the file name. "-bm 0.5 -clamp on old wood.png" loses "-bm 0.5", then "-clamp on",
    // and leaves "old wood.png".
    for (;;) {
        arguments = trimmed(arguments);
        std::string_view rest = arguments;
        const std::string_view word = nextWord(rest);
        const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const Option& o) { return o.name == word; });
        if (option == kOptions.end())
            break;
        arguments = rest;
        for (int v = 0; v < option->values; ++v) {
            std::string_view after = arguments;
            float number = 0.0f;
            const std::string_view value = nextWord(after);
            // Numeric options may give fewer values than their maximum: in "-o 1 wood.png" the
            // file name is not a number, so it stays in `arguments`.
            if (value.empty() || (option->numeric && !toNumber(value, number)))
                break;
            arguments = after;
        }
    }
    return QString::fromUtf8(arguments.data(), qsizetype(arguments.size())).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

Color colorOf(const float rgb[3])
{
    return {std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f), 1.0f};
}

} // namespace

// Keeps a reference only, so the folder must outlive the library.
MtlLibrary::MtlLibrary(const ModelFolder& folder) : m_folder(folder) {}

void MtlLibrary::load(const QString& statement)
{
    const QString whole = statement.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A file may name its library before every object: reading it once is enough.
    if (!m_statementsLoaded.insert(whole).second)
        return;
    // Tried whole first so that a file name with blanks, such as "my parts.mtl", is found; only if
    // that cannot be read is the statement taken as a list of names.
    if (auto text = m_folder.read(whole)) {
        parse(*text);
        return;
    }
    for (const QString& name : whole.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (auto text = m_folder.read(name))
            parse(*text);
}

void MtlLibrary::parse(const QByteArray& text)
{
    // Statements before the first "newmtl" belong to no material and are skipped. The pointer
    // stays valid as entries are added, since std::map does not move its elements.
    Entry* current = nullptr;
    std::string_view rest(text.constData(), std::size_t(text.size()));
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // The last line may lack a newline; the rest is then consumed whole, which ends the loop.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        const std::string_view keyword = nextWord(line);
        if (keyword == "newmtl") {
            // The name is the rest of the line, blanks included. Defining a name again starts from
            // the defaults instead of mixing with the earlier entry.
            current = &m_entries[std::string(trimmed(line))];
            *current = Entry{};
            continue;
        }
        if (!current)
            continue;
        if (keyword == "Kd") {
            float rgb[3];
            // All three components are needed; a line with fewer numbers leaves the colour as it
            // was.
            if (readNumbers(line, rgb, 3) == 3)
                std::copy(rgb, rgb + 3, current->diffuse);
        } else if (keyword == "Ke") {
            float rgb[3];
            if (readNumbers(line, rgb, 3) == 3)
                std::copy(rgb, rgb + 3, current->emission);
        } else if (keyword == "d") {
            float value = 1.0f;
            if (readNumbers(line, &value, 1) == 1)
                current->opacity = value;
        } else if (keyword == "Tr") {
            float value = 0.0f;
            // "Tr 0.25" stores an opacity of 0.75. It shares the field with "d", so the later of
            // the two statements wins.
            if (readNumbers(line, &value, 1) == 1)
                current->opacity = 1.0f - value;
        } else if (keyword == "map_Kd") {
            current->diffuseMap = textureFile(line);
        } else if (keyword == "norm") {
            current->normalMap = textureFile(line);
        }
    }
}

MaterialPtr MtlLibrary::material(const std::string& name)
{
    const auto entry = m_entries.find(name);
    // Every undefined name shares the empty key, so they all get one default material. The name
    // itself is not cached, so a library loaded later can still define it.
    const std::string key = entry == m_entries.end() ? std::string() : name;
    if (auto made = m_made.find(key); made != m_made.end())
        return made->second;
    MaterialPtr made = entry == m_entries.end() ? make("DefaultMaterial", Entry{}) : make(name, entry->second);
    m_made[key] = made;
    return made;
}

MaterialPtr MtlLibrary::make(const std::string& name, const Entry& entry)
{
    auto made = std::make_shared<Material>();
    made->name = QString::fromStdString(name);
    made->metalness.contents = 0.0f;
    made->roughness.contents = 0.9f; // plain formats describe no gloss worth reading
    made->diffuse.contents = colorOf(entry.diffuse);
    // A texture that loads replaces the colour; when it is missing, the colour set above remains.
    if (MaterialImagePtr texture = image(entry.diffuseMap)) {
        made->diffuse.contents = texture;
        made->diffuse.wrapS = made->diffuse.wrapT = MaterialProperty::WrapMode::repeat;
    }
    if (entry.emission[0] > 0 || entry.emission[1] > 0 || entry.emission[2] > 0)
        made->emission.contents = colorOf(entry.emission);
    if (MaterialImagePtr texture = image(entry.normalMap))
        made->normal.contents = texture;
    // Only values from 0 up to but not including 1 are applied; a fully opaque or out-of-range
    // opacity leaves the material's own default.
    if (entry.opacity >= 0.0f && entry.opacity < 1.0f)
        made->transparency = entry.opacity;
    return made;
}

MaterialImagePtr MtlLibrary::image(const QString& file)
{
    if (file.isEmpty())
        return nullptr;
    if (auto known = m_images.find(file); known != m_images.end())
        return known->second;
    auto bytes = m_folder.read(file);
    MaterialImagePtr made = bytes ? MaterialImage::fromEncoded(std::move(*bytes), QFileInfo(file).fileName()) : nullptr;
    // A failed read is remembered as null too, so a missing texture used by many materials is
    // looked for only once.
    m_images[file] = made;
    return made;
}

} // namespace sculptory::scene::detail
