/*
 * Decides what the export page offers, what it says and what a run is asked to do, without
 * touching a widget. The basis is the format list of each destination, narrowed by
 * `offeredFormats` to the files a saved version really has. `syncFormat`, `thirdRow` and
 * `canSimplify` build on the destination, version and job to settle the format and the options
 * that go with it. `exportRequest` applies the same rules once more, so a setting left over from
 * another format does not reach the run.
 */
#include "ui/exportsheet/DestinationRules.h"


#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sculptory::ui {

using exporting::ExportFormat;

namespace {

bool contains(const std::vector<ExportFormat>& list, ExportFormat format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

// Below 1000 the number and " tris", else whole thousands and "k tris".
QString triangleText(std::int64_t count)
{
    if (count < 1000)
        return QString::number(count) + QStringLiteral(" tris");
    // Whole division rounds down, so 12999 reads "12k tris".
    return QString::number(count / 1000) + QStringLiteral("k tris");
}

} // namespace

// These strings are stored in the defaults and also form the cards' object names. If one is
// changed, a choice stored under the old string is no longer recognised and falls back to the game
// engine.
QString toRaw(ExportDestination destination)
{
    switch (destination) {
    case ExportDestination::printing: return QStringLiteral("printing");
    case ExportDestination::gameEngine: return QStringLiteral("gameEngine");
    case ExportDestination::web: return QStringLiteral("web");
    case ExportDestination::ar: return QStringLiteral("ar");
    case ExportDestination::editing: return QStringLiteral("editing");
    case ExportDestination::custom: return QStringLiteral("custom");
    }
    return {};
}

// Compares against `toRaw` instead of keeping a second table, so the two directions cannot drift
// apart. The match is exact, including case.
std::optional<ExportDestination> exportDestinationFromRaw(QStringView raw)
{
    for (const ExportDestination destination : kAllExportDestinations) {
        if (toRaw(destination) == raw)
            return destination;
    }
    return std::nullopt;
}

ExportDestination effectiveDestination(const std::optional<QString>& stored)
{
    if (stored) {
        if (const auto destination = exportDestinationFromRaw(*stored))
            return *destination;
    }
    return ExportDestination::gameEngine;
}

QString title(ExportDestination destination)
{
    switch (destination) {
    case ExportDestination::printing: return QStringLiteral("3D printing");
    case ExportDestination::gameEngine: return QStringLiteral("Game engine");
    case ExportDestination::web: return QStringLiteral("Web");
    case ExportDestination::ar: return QStringLiteral("AR viewers");
    case ExportDestination::editing: return QStringLiteral("Blender, editing");
    case ExportDestination::custom: return QStringLiteral("Custom");
    }
    return {};
}

QString symbol(ExportDestination destination)
{
    switch (destination) {
    case ExportDestination::printing: return QStringLiteral("printer");
    case ExportDestination::gameEngine: return QStringLiteral("gamecontroller");
    case ExportDestination::web: return QStringLiteral("globe");
    case ExportDestination::ar: return QStringLiteral("arkit");
    case ExportDestination::editing: return QStringLiteral("pencil.and.outline");
    case ExportDestination::custom: return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

// The order carries meaning: `syncFormat` takes the first format that is available, and `subtitle`
// shows the first two. The lists are static, so the returned reference stays valid.
const std::vector<ExportFormat>& formats(ExportDestination destination)
{
    static const std::vector<ExportFormat> printing{ExportFormat::threeMF, ExportFormat::stl};
    static const std::vector<ExportFormat> glb{ExportFormat::glb};
    static const std::vector<ExportFormat> usdz{ExportFormat::usdz};
    static const std::vector<ExportFormat> editing{ExportFormat::obj, ExportFormat::ply, ExportFormat::glb};
    static const std::vector<ExportFormat> custom{ExportFormat::glb, ExportFormat::usdz, ExportFormat::obj,
                                                  ExportFormat::stl, ExportFormat::ply, ExportFormat::threeMF};
    switch (destination) {
    case ExportDestination::printing: return printing;
    case ExportDestination::gameEngine:
    case ExportDestination::web: return glb;
    case ExportDestination::ar: return usdz;
    case ExportDestination::editing: return editing;
    case ExportDestination::custom: return custom;
    }
    return custom;
}

QString subtitle(ExportDestination destination)
{
    if (destination == ExportDestination::custom)
        return QStringLiteral("Any format");
    QStringList parts;
    for (const ExportFormat format : formats(destination)) {
        // Two names at most: editing reads "OBJ · PLY" and leaves out its third format, GLB.
        if (parts.size() == 2)
            break;
        parts << upperExtension(format);
    }
    return parts.join(QStringLiteral(" · "));
}

QString upperExtension(ExportFormat format)
{
    return exporting::fileExtension(format).toUpper();
}

// Looks on disk, at each call, for "model.glb", "model.usdz" and "model.obj" in the folder of the
// version's file. Other formats are not looked for, and the result keeps this order.
std::vector<ExportFormat> DestinationChoice::versionFormats(const mesh::ModelVersion& version)
{
    const QDir folder = QFileInfo(version.url).dir();
    std::vector<ExportFormat> found;
    for (const ExportFormat format : {ExportFormat::glb, ExportFormat::usdz, ExportFormat::obj}) {
        if (QFileInfo::exists(folder.filePath(QStringLiteral("model.") + exporting::fileExtension(format))))
            found.push_back(format);
    }
    return found;
}

// Without a version this is the destination's full list, whether or not the job has the files.
// With one it is the overlap in the destination's order: a version holding GLB and OBJ offers OBJ,
// then GLB, for editing. Printing takes only 3MF and STL, which versions are not searched for, so
// its overlap is empty.
std::vector<ExportFormat> DestinationChoice::offeredFormats() const
{
    if (!version)
        return formats(destination);
    const std::vector<ExportFormat> own = versionFormats(*version);
    if (destination == ExportDestination::custom)
        return own;
    std::vector<ExportFormat> offered;
    for (const ExportFormat format : formats(destination)) {
        if (contains(own, format))
            offered.push_back(format);
    }
    return offered;
}

bool DestinationChoice::available(ExportFormat format) const
{
    if (!version)
        return exporting::isAvailable(format, job);
    return contains(offeredFormats(), format);
}

// A current format that is still offered and available wins, so the user's pick survives a change
// of destination where it can. Otherwise a generated model gets the first format the job can
// supply and a version the first of its overlap. No result means that nothing can be exported with
// this choice.
std::optional<ExportFormat> DestinationChoice::syncFormat(std::optional<ExportFormat> current) const
{
    const std::vector<ExportFormat> offered = offeredFormats();
    if (current && contains(offered, *current) && available(*current))
        return current;
    if (!version) {
        for (const ExportFormat format : formats(destination)) {
            if (exporting::isAvailable(format, job))
                return format;
        }
        return std::nullopt;
    }
    if (offered.empty())
        return std::nullopt;
    return offered.front();
}

// Asks about the job alone; a chosen saved version plays no part. Custom stays open whatever the
// job holds.
bool destinationAvailable(ExportDestination destination, const core::GenerationJob& job)
{
    if (destination == ExportDestination::custom)
        return true;
    const auto& list = formats(destination);
    return std::any_of(list.begin(), list.end(), [&job](ExportFormat f) { return exporting::isAvailable(f, job); });
}

QString destinationHelp(ExportDestination destination, bool available)
{
    if (available)
        return title(destination);
    return QStringLiteral("This model has no file for ") + title(destination).toLower() + QLatin1Char('.');
}

ThirdRow thirdRow(const DestinationChoice& choice, std::optional<ExportFormat> format)
{
    using Kind = ThirdRow::Kind;
    // A version is handled first because its files are copied unchanged, so neither texture nor
    // print detail applies. No format here means the destination takes none of the version's
    // files, and the note names those it has, for example "GLB and OBJ".
    if (choice.version) {
        if (!format) {
            QStringList names;
            for (const ExportFormat f : DestinationChoice::versionFormats(*choice.version))
                names << upperExtension(f);
            return {Kind::note, QStringLiteral("This version has ") + names.join(QStringLiteral(" and "))
                                    + QStringLiteral(" files. Pick a destination that takes them, or Custom.")};
        }
        return {Kind::note, QStringLiteral("Saved versions export as they are, with their own texture.")};
    }
    if (!format)
        return {};
    switch (*format) {
    case ExportFormat::glb:
    case ExportFormat::usdz:
    case ExportFormat::obj:
        // Only a recorded texture size of 0 counts as untextured. A job without mesh statistics
        // gets the texture menu.
        if (choice.job.meshStats && choice.job.meshStats->textureSize == 0)
            return {Kind::note, choice.job.hasVertexColours()
                                    ? QStringLiteral("This model is coloured per vertex, not by a texture: the file keeps those colours.")
                                    : QStringLiteral("This model has no texture, so the file carries shape only.")};
        return {Kind::texture, {}};
    case ExportFormat::stl:
    case ExportFormat::threeMF:
        return {Kind::printDetail, {}};
    default:
        if (choice.job.hasVertexColours())
            return {Kind::note, upperExtension(*format) + QStringLiteral(" keeps the colour of every vertex, no texture.")};
        return {Kind::note, upperExtension(*format) + QStringLiteral(" carries shape only, no texture.")};
    }
}

QString tierTitle(core::PrintQuality quality)
{
    switch (quality) {
    case core::PrintQuality::standard: return QStringLiteral("Standard");
    case core::PrintQuality::high: return QStringLiteral("High");
    case core::PrintQuality::ultra: return QStringLiteral("Ultra");
    }
    return {};
}

QString tierBlurb(core::PrintQuality quality)
{
    switch (quality) {
    case core::PrintQuality::standard: return QStringLiteral("Fastest. Good for most prints.");
    case core::PrintQuality::high: return QStringLiteral("Finer surface. Larger file, slower.");
    case core::PrintQuality::ultra: return QStringLiteral("Finest surface. Largest file, slowest.");
    }
    return {};
}

QString printDetailCaption(core::PrintQuality quality)
{
    return QStringLiteral("Rebuilt as one watertight solid, so slicers accept it. ") + tierBlurb(quality);
}

// Gives 0 when the job has no statistics, so callers cannot tell that case from an empty mesh.
std::int64_t jobTriangles(const core::GenerationJob& job)
{
    return job.meshStats ? job.meshStats->triangles : 0;
}

// The lighter copy is made from the generated model's GLB, so a saved version or a job without a
// GLB rules it out, as do GLB and OBJ output. The mesh must be known to have at least 1000
// triangles: 1000 passes, 999 and missing statistics do not.
bool canSimplify(const DestinationChoice& choice, std::optional<ExportFormat> format)
{
    if (choice.version || !choice.job.glbPath)
        return false;
    if (!format || (*format != ExportFormat::usdz && *format != ExportFormat::stl && *format != ExportFormat::ply
                    && *format != ExportFormat::threeMF))
        return false;
    return choice.job.meshStats && choice.job.meshStats->triangles >= 1000;
}

// Meant for choices that `canSimplify` turns down. The first matching reason wins, in the same
// order as the tests there; the last sentence covers no format, too few triangles and missing
// statistics.
QString simplifyUnavailableReason(const DestinationChoice& choice, std::optional<ExportFormat> format)
{
    if (choice.version)
        return QStringLiteral("Saved versions export as they are.");
    if (!choice.job.glbPath)
        return QStringLiteral("Simplify works from a GLB. ") + exporting::glbUnavailableReason(choice.job);
    if (format && (*format == ExportFormat::glb || *format == ExportFormat::obj))
        return QStringLiteral("Not for ") + upperExtension(*format)
            + QStringLiteral(" yet. Use USDZ, STL, 3MF or PLY, or Shape › Simplify.");
    return QStringLiteral("Not available for this model.");
}

QString simplifySubtitle(const DestinationChoice& choice, std::optional<ExportFormat> format, std::optional<float> ratio)
{
    if (!canSimplify(choice, format))
        return simplifyUnavailableReason(choice, format);
    if (!ratio)
        return QStringLiteral("Full detail. Pick a target for a lighter file.");
    return QStringLiteral("From ") + triangleText(jobTriangles(choice.job)) + QStringLiteral(". Your project keeps full detail.");
}

QString simplifyMenuLabel(std::int64_t triangles, std::optional<float> ratio)
{
    if (!ratio)
        return QStringLiteral("Full detail");
    // Both steps round down: a ratio of 0.25 on 50000 triangles is 12500, shown as "12k tris".
    return triangleText(std::int64_t(*ratio * float(triangles)));
}

QString simplifyItemLabel(std::int64_t triangles, float keepRatio)
{
    QString text = triangleText(triangles);
    text.remove(QStringLiteral(" tris"));
    // The small addition makes up for float error before the cut to a whole number: 24.99999
    // becomes 25 and not 24. A target of 12500 at 0.25 reads "12k triangles · keep 25%".
    return text + QStringLiteral(" triangles · keep ") + QString::number(int(100 * keepRatio + 1e-4f)) + QLatin1Char('%');
}

// Empty without a format. Being asked where to save takes precedence over a custom folder, and the
// custom folder over the default one. Only the folder's last name is shown, not its path.
QString footerSummary(const DestinationChoice& choice, std::optional<ExportFormat> format, const ExportLocation& location)
{
    if (!format)
        return {};
    QString summary = choice.job.name;
    if (choice.version)
        summary += QLatin1Char(' ') + choice.version->title;
    summary += QLatin1Char('.') + exporting::fileExtension(*format) + QStringLiteral(" · ");
    if (location.askWhereToSave)
        return summary + QStringLiteral("asks where to save");
    if (location.customDirectory)
        return summary + QStringLiteral("saves to ") + QFileInfo(*location.customDirectory).fileName();
    return summary + QStringLiteral("saves to Downloads › Sculptory");
}

QString footerTitle(std::optional<ExportFormat> format)
{
    return format ? QStringLiteral("Export ") + upperExtension(*format) : QStringLiteral("Export");
}

// Drops what does not fit the format: geometry only is kept for GLB, USDZ and OBJ, and a ratio
// only where `canSimplify` allows it. With STL and both set, the request carries the ratio but not
// geometry only. The print resolution is filled in for every format.
ExportRequest exportRequest(const DestinationChoice& choice, ExportFormat format, core::PrintQuality quality,
                            bool geometryOnly, std::optional<float> simplifyRatio, bool includeSource)
{
    ExportRequest request;
    request.format = format;
    request.printResolution = core::printResolution(quality);
    request.geometryOnly = geometryOnly
        && (format == ExportFormat::glb || format == ExportFormat::usdz || format == ExportFormat::obj);
    if (canSimplify(choice, format))
        request.keepRatio = simplifyRatio;
    request.copySource = includeSource;
    return request;
}

// Cuts the name at its first opening bracket and trims spaces and tabs at both ends, so "Engine
// (Large)" becomes "Engine". A name without a bracket is only trimmed, and one that begins with a
// bracket comes out empty.
QString licenceEngineName(const QString& catalogueName)
{
    const qsizetype bracket = catalogueName.indexOf(QLatin1Char('('));
    QString name = bracket < 0 ? catalogueName : catalogueName.left(bracket);
    while (!name.isEmpty() && (name.front() == QLatin1Char(' ') || name.front() == QLatin1Char('\t')))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('\t')))
        name.chop(1);
    return name;
}

QString licenceSentence(const QString& catalogueName)
{
    return QStringLiteral("Made with ") + licenceEngineName(catalogueName)
        + QStringLiteral(", whose licence has terms for how this model is used.");
}

} // namespace sculptory::ui
