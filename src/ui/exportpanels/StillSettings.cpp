/*
 * Derives everything the still page shows or exports from the plain fields of StillSettings. Two
 * constant tables hold the texts and pixel sizes, looked up by enum value, and the remaining
 * answers build on a few methods: outPixels feeds the aspect, the sheet size and the summary, and
 * chosenBatch feeds the sheet size and the button title. Nothing is cached, so a changed field
 * takes effect at the next call.
 */
#include "ui/exportpanels/StillSettings.h"

#include "export/ExportDestinations.h"

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

using exporting::RenderAngle;
using exporting::RenderBackground;

namespace {

// `raw` is the identifier that toRaw and stillSizeFromRaw convert to and from, `title` and
// `subtitle` are card texts, and `word` goes into file names.
struct SizeRow {
    StillSize size;
    const char* raw;
    const char* title;
    const char* subtitle;
    int width;
    int height;
    const char* word;
};

// Rows must follow the order of StillSize, because row() indexes by enum value without a check.
// The custom row's zero sides and empty word are placeholders: outPixels and sizeWord handle
// custom before they look here.
constexpr SizeRow kSizes[] = {
    {StillSize::square, "square", "Square", "1024²", 1024, 1024, "Square"},
    {StillSize::squareHD, "squareHD", "Square HD", "2048²", 2048, 2048, "Square HD"},
    {StillSize::portrait, "portrait", "Portrait", "4:5", 1024, 1280, "Portrait"},
    {StillSize::story, "story", "Story", "9:16", 1080, 1920, "Story"},
    {StillSize::wide, "wide", "Landscape", "16:9", 1920, 1080, "Landscape"},
    {StillSize::social, "social", "Social", "1.91:1", 1200, 630, "Social"},
    {StillSize::custom, "custom", "Custom…", "any size", 0, 0, ""},
};

const SizeRow& row(StillSize size)
{
    return kSizes[int(size)];
}

// Looked up by casting a RenderAngle to an index, so a new angle needs a row at the matching
// position.
struct AngleRow {
    const char* title;
    const char* subtitle;
    const char* word;
};

// In the order of RenderAngle.
constexpr AngleRow kAngles[] = {
    {"Front", "Face on", "Front"},   {"3/4", "Hero", "Three-quarter"}, {"Side", "Profile", "Side"},
    {"Back", "Behind", "Back"},      {"Iso", "45°", "Isometric"},      {"Top", "Above", "Top"},
    {"Close", "Tight", "Close-up"},
};

} // namespace

QString toRaw(StillSize size)
{
    return QString::fromLatin1(row(size).raw);
}

std::optional<StillSize> stillSizeFromRaw(QStringView raw)
{
    // The match is exact and case-sensitive; unknown text gives nullopt, leaving the fallback to
    // the caller.
    for (const SizeRow& entry : kSizes)
        if (raw == QLatin1String(entry.raw))
            return entry.size;
    return std::nullopt;
}

QString cardTitle(StillSize size)
{
    return QString::fromUtf8(row(size).title);
}

QString cardTitle(RenderAngle angle)
{
    return QString::fromUtf8(kAngles[int(angle)].title);
}

QString cardSubtitle(RenderAngle angle)
{
    return QString::fromUtf8(kAngles[int(angle)].subtitle);
}

QString fileWord(RenderAngle angle)
{
    return QString::fromUtf8(kAngles[int(angle)].word);
}

float distanceScale(RenderAngle angle)
{
    return angle == RenderAngle::closeUp ? 0.85f : 1.0f;
}

int clampCustomSide(int side)
{
    return std::clamp(side, kMinimumSide, kMaximumSide);
}

// With a long side of 300, aspect 1.5 gives 300×200 and aspect 0.5 gives 150×300. Zero, negative
// or NaN aspects give a square.
QSize previewPixelSize(double aspect, int longSide)
{
    if (!(aspect > 0))
        return {longSide, longSide};
    // std::lround rounds halves away from zero.
    if (aspect >= 1)
        return {longSide, int(std::lround(longSide / aspect))};
    return {int(std::lround(aspect * longSide)), longSide};
}

QSize StillSettings::outPixels() const
{
    // Raising each side to at least 64 also keeps aspect() from dividing by zero.
    if (size == StillSize::custom)
        return {std::max(customWidth, kMinimumSide), std::max(customHeight, kMinimumSide)};
    return {row(size).width, row(size).height};
}

double StillSettings::aspect() const
{
    const QSize pixels = outPixels();
    return double(pixels.width()) / double(pixels.height());
}

bool StillSettings::hasBatchAngle(RenderAngle angle) const
{
    return batchAngles[std::size_t(angle)];
}

bool StillSettings::toggleBatchAngle(RenderAngle angle)
{
    auto& member = batchAngles[std::size_t(angle)];
    // If this angle is in the batch and the batch has fewer than two, it is the last one; refusing
    // here keeps the array from becoming all false.
    if (member && chosenBatch().size() < 2)
        return false;
    member = !member;
    return true;
}

std::vector<RenderAngle> StillSettings::chosenBatch() const
{
    std::vector<RenderAngle> angles;
    // Walking the fixed list makes the order independent of the order in which angles were
    // toggled.
    for (const RenderAngle angle : exporting::kAllRenderAngles)
        if (hasBatchAngle(angle))
            angles.push_back(angle);
    return angles;
}

void StillSettings::setJpeg(bool on)
{
    // Acts only on the switch from PNG to JPEG, and leaves a custom colour alone. Switching back
    // to PNG does not restore the transparent background.
    if (on && !jpeg && !customActive && background == RenderBackground::transparent)
        background = RenderBackground::light;
    jpeg = on;
}

QColor StillSettings::backgroundColor() const
{
    // An active custom colour wins over the preset, which keeps its value underneath for when
    // custom is switched off.
    if (customActive)
        return customColor;
    switch (background) {
    case RenderBackground::transparent:
        return QColor::fromRgbF(0, 0, 0, 0);
    case RenderBackground::dark:
        return QColor::fromRgbF(0.09f, 0.09f, 0.09f, 1);
    case RenderBackground::light:
        return QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1);
    }
    return Qt::transparent;
}

QString StillSettings::backgroundWord() const
{
    return customActive ? QStringLiteral("custom") : exporting::toRaw(background);
}

QString StillSettings::cardSubtitle(StillSize card) const
{
    if (card == StillSize::custom && size == StillSize::custom)
        return QStringLiteral("%1×%2").arg(customWidth).arg(customHeight);
    return QString::fromUtf8(row(card).subtitle);
}

QSize StillSettings::sheetPixels() const
{
    const QSize pixels = outPixels();
    // Adding kSheetColumns - 1 rounds the division up, so five angles take three rows. Gaps number
    // one more than the cells in each direction: five angles at 1024×1024 give 2 × 1024 + 3 × 28 =
    // 2132 wide and 3 × 1024 + 4 × 28 = 3184 high.
    const int rows = (int(chosenBatch().size()) + kSheetColumns - 1) / kSheetColumns;
    return {kSheetColumns * pixels.width() + (kSheetColumns + 1) * kSheetGap, rows * pixels.height() + (rows + 1) * kSheetGap};
}

QString StillSettings::sizeSummary() const
{
    const QSize pixels = outPixels();
    const QString format = jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG");
    // combineBatch counts only while batch is on; left set in single mode, it has no effect here
    // or on the button title.
    if (batch && combineBatch) {
        const QSize sheet = sheetPixels();
        return QStringLiteral("%1 × %2 · %3 sheet").arg(sheet.width()).arg(sheet.height()).arg(format);
    }
    return QStringLiteral("%1 × %2 · %3").arg(pixels.width()).arg(pixels.height()).arg(format);
}

QString StillSettings::exportButtonTitle() const
{
    if (!batch)
        return jpeg ? QStringLiteral("Export JPEG") : QStringLiteral("Export PNG");
    if (!combineBatch)
        return QStringLiteral("Export %1 Images…").arg(chosenBatch().size());
    return QStringLiteral("Export Combined Image");
}

QString StillSettings::sizeWord() const
{
    if (size == StillSize::custom)
        return QStringLiteral("%1x%2").arg(customWidth).arg(customHeight);
    return QString::fromUtf8(row(size).word);
}

namespace {

// The four-argument arg() fills all places in one pass, so a "%2" inside a job name stays as text.
// Only the job name is cleaned; the descriptor and stamp go in as given.
QString fileName(const QString& jobName, const QString& descriptor, const QString& stamp, const QString& extension)
{
    // Job names come from imports and renames: one safe file name component, never a path.
    return QStringLiteral("%1 %2 %3.%4").arg(exporting::ExportDestinations::safeFileName(jobName), descriptor, stamp, extension);
}

} // namespace

QString StillSettings::singleFileName(const QString& jobName, const QString& stamp) const
{
    return fileName(jobName, sizeWord(), stamp, extension());
}

QString StillSettings::batchFileName(const QString& jobName, RenderAngle angle, const QString& stamp) const
{
    // The angle's word, not the size's, tells the files of one batch apart, since they share the
    // job name and may share the stamp.
    return fileName(jobName, fileWord(angle), stamp, extension());
}

QString StillSettings::sheetFileName(const QString& jobName, const QString& stamp) const
{
    return fileName(jobName, QStringLiteral("angles"), stamp, extension());
}

} // namespace sculptory::ui
