/*
 * Turns chosen facts about a generation job into one line of text and paints such a line onto an
 * image. The text is gathered piece by piece from the options that are on and then joined; the
 * painting step takes a finished string and knows nothing of jobs or options. The options go to
 * and from JSON through one key table. The only state shared between calls is the installed name
 * lookup, which a mutex guards so that setting and reading it may happen on different threads.
 */
#include "export/ExportCaption.h"

#include "export/detail/OverlayText.h"

#include "core/Formatting.h"
#include "core/SystemMemory.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace sculptory::exporting {

namespace {

using Flag = bool ExportCaptionOptions::*;
// Writing and reading both walk this table, so the two cannot disagree on a key. A new option
// needs a row here and a larger array size, and its own test in the check for "all off" in text().
// Renaming a key makes records written earlier unreadable, because fromJson rejects a record that
// lacks one.
constexpr std::array<std::pair<const char*, Flag>, 8> kCaptionKeys{{
    {"generationTime", &ExportCaptionOptions::generationTime},
    {"triangles", &ExportCaptionOptions::triangles},
    {"textureSize", &ExportCaptionOptions::textureSize},
    {"fileSize", &ExportCaptionOptions::fileSize},
    {"preset", &ExportCaptionOptions::preset},
    {"seed", &ExportCaptionOptions::seed},
    {"model", &ExportCaptionOptions::model},
    {"device", &ExportCaptionOptions::device},
}};

// Also used inside deviceSummary, so processor and memory read as two ordinary pieces of the
// caption.
const QString kSeparator = QStringLiteral(" \u00B7 ");

QMutex& namesMutex()
{
    static QMutex mutex;
    return mutex;
}

// Touch the returned reference only while holding namesMutex.
ExportCaption::GeneratorNames& generatorNames()
{
    static ExportCaption::GeneratorNames lookup;
    return lookup;
}

QString presetTitle(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast: return QStringLiteral("Fast");
    case core::GenerationPreset::balanced: return QStringLiteral("Balanced");
    case core::GenerationPreset::quality: return QStringLiteral("High Quality");
    }
    return {};
}

// The order is the caller's name, the installed lookup's name, then the bare id. A caller's name
// wins even when it is empty, and text() then drops the model piece.
std::optional<QString> modelNameFor(const core::GenerationJob& job, const std::optional<QString>& modelName)
{
    if (modelName)
        return modelName;
    if (!job.generatorID)
        return std::nullopt;
    // The function is copied under the lock and called after it is released, so a slow lookup
    // blocks nobody and one that calls setGeneratorNames does not deadlock on this non-recursive
    // mutex.
    ExportCaption::GeneratorNames lookup;
    {
        QMutexLocker lock(&namesMutex());
        lookup = generatorNames();
    }
    if (lookup) {
        if (auto name = lookup(*job.generatorID))
            return name;
    }
    return *job.generatorID;
}

} // namespace

nlohmann::json ExportCaptionOptions::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, flag] : kCaptionKeys)
        json[key] = this->*flag;
    return json;
}

// All or nothing: a missing key or a value such as 1 in place of true rejects the whole record,
// while unknown extra keys are ignored.
std::optional<ExportCaptionOptions> ExportCaptionOptions::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    ExportCaptionOptions options;
    for (const auto& [key, flag] : kCaptionKeys) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean())
            return std::nullopt;
        options.*flag = it->get<bool>();
    }
    return options;
}

namespace ExportCaption {

void setGeneratorNames(GeneratorNames lookup)
{
    QMutexLocker lock(&namesMutex());
    generatorNames() = std::move(lookup);
}

std::optional<QString> text(const core::GenerationJob& job, const ExportCaptionOptions& options,
                            const std::optional<QString>& modelName)
{
    QStringList pieces;
    // A run time that is absent or zero adds no piece, so the caption never claims a time that was
    // not measured.
    if (options.generationTime && job.runtimeSeconds && *job.runtimeSeconds > 0)
        pieces << core::formatDuration(*job.runtimeSeconds);
    if (!options.generationTime && !options.triangles && !options.textureSize && !options.fileSize && !options.preset
        && !options.seed && !options.device && !options.model)
        return std::nullopt;
    if (options.triangles && job.meshStats) {
        // Counts below 1000 are shown exactly and larger ones in thousands with one decimal: 999
        // gives "999 tris", 12345 gives "12.3k tris".
        const auto n = job.meshStats->triangles;
        pieces << (n < 1000 ? QStringLiteral("%1 tris").arg(n)
                            : QString::asprintf("%.1fk tris", double(n) / 1000.0));
    }
    // Whole-number division: 2048 gives "2K textures".
    if (options.textureSize && job.meshStats && job.meshStats->textureSize > 0)
        pieces << QStringLiteral("%1K textures").arg(job.meshStats->textureSize / 1024);
    if (options.fileSize && job.meshStats && job.meshStats->fileSizeBytes > 0)
        pieces << core::formatByteCount(job.meshStats->fileSizeBytes);
    if (options.preset)
        pieces << presetTitle(job.preset);
    if (options.seed)
        pieces << QStringLiteral("seed %1").arg(job.seed);
    if (options.device) {
        if (auto device = deviceSummary())
            pieces << *device;
    }
    if (options.model) {
        const auto name = modelNameFor(job, modelName);
        if (name && !name->isEmpty())
            pieces << *name;
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(kSeparator);
}

// The first matching line wins, as the file repeats the name for each logical processor. The key
// is compared whole after trimming, so a plain "model" line is not mistaken for "model name". Only
// the first colon splits the line, and later ones stay in the name.
QString processorName(const QByteArray& cpuinfo)
{
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}

std::optional<QString> deviceSummary(const QString& processor, int memoryGB)
{
    if (memoryGB <= 0)
        return processor.isEmpty() ? std::nullopt : std::optional<QString>(processor);
    const QString memory = QStringLiteral("%1 GB").arg(memoryGB);
    return processor.isEmpty() ? memory : processor + kSeparator + memory;
}

// When the file cannot be opened the processor counts as unknown, and the memory can still be
// shown alone. Nothing is cached, so each call reads the file again.
std::optional<QString> deviceSummary()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    const QString processor = file.open(QIODevice::ReadOnly) ? processorName(file.readAll()) : QString();
    return deviceSummary(processor, core::physicalMemoryGB());
}

// Scales with the shorter side, so portrait and landscape clips get the same size: 1920 × 1080
// gives 23.76. The floor of 11 holds for shorter sides up to 500.
double fontSize(int width, int height) { return std::max(11.0, 0.022 * std::min(width, height)); }

QImage apply(const QImage& image, const QString& text)
{
    const int width = image.width();
    const int height = image.height();
    if (width <= 64 || height <= 64 || text.isEmpty())
        return image;
    const double f = fontSize(width, height);
    const double margin = 0.9 * f;
    const double insetX = 0.85 * f;
    const double insetY = 0.45 * f;
    // Margins and insets take 3.5 font sizes of the width together. At 1920 × 1080 that is 83.16,
    // which leaves 1836.84 for the text.
    const double available = width - 2 * margin - 2 * insetX;
    if (available <= f)
        return image;

    // Painting happens on a converted copy, so the caller's image stays as it was. A null result
    // means the conversion failed, and the picture is then returned without a caption.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return image;
    const QFont font = detail::overlayFont(f, false);
    const QFontMetricsF metrics(font);
    // The band shrinks to a short text, and a long one is held to the available width and elided
    // below.
    const double textWidth = std::min(available, metrics.horizontalAdvance(text));
    const double textHeight = metrics.height();
    const double bandHeight = textHeight + 2 * insetY;
    // The band's top edge lies one margin below the top of the picture.
    const QRectF band(margin, margin, textWidth + 2 * insetX, bandHeight);

    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(band, bandHeight / 2, bandHeight / 2);
    painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.45f));
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    // The extra half pixel keeps rounding from eliding a text that just fits; the drawing
    // rectangle is widened for the same reason.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, textWidth + 0.5);
    painter.drawText(QRectF(band.left() + insetX, band.top() + insetY, textWidth + 1, textHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    painter.end();
    return result;
}

} // namespace ExportCaption

} // namespace sculptory::exporting
