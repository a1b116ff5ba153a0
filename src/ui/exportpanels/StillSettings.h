#pragma once

#include "export/RenderAngle.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

// The choices of a still export and what follows from them: output pixels, the ordered batch,
// the summary line, the button title, the background colour and the file names. Plain values,
// so the rules are tested without a window.
namespace sculptory::ui {

enum class StillSize { square, squareHD, portrait, story, wide, social, custom };

inline constexpr std::array kAllStillSizes{StillSize::square, StillSize::squareHD, StillSize::portrait, StillSize::story,
                                           StillSize::wide,   StillSize::social,   StillSize::custom};

QString toRaw(StillSize size);
std::optional<StillSize> stillSizeFromRaw(QStringView raw);
QString cardTitle(StillSize size);

// The angle's card title ("3/4"), card subtitle ("Hero"), batch file word ("Three-quarter")
// and the distance the viewer camera keeps when it turns to it (0.85 for the close-up).
QString cardTitle(exporting::RenderAngle angle);
QString cardSubtitle(exporting::RenderAngle angle);
QString fileWord(exporting::RenderAngle angle);
float distanceScale(exporting::RenderAngle angle);

// The custom size editor keeps each side within these.
inline constexpr int kMinimumSide = 64;
inline constexpr int kMaximumSide = 8192;
int clampCustomSide(int side);

// The contact sheet of a batch: two columns, 28 pixels around and between the cells.
inline constexpr int kSheetColumns = 2;
inline constexpr int kSheetGap = 28;
// The largest combined sheet an export builds (a quarter of a gigapixel, 1 GB as RGBA): seven
// angles of 8192 pixels would need eight times that.
inline constexpr qint64 kMaxSheetPixels = qint64(1) << 28;

// A preview of `aspect` (width ÷ height) whose longer side is `longSide` pixels.
QSize previewPixelSize(double aspect, int longSide);

struct StillSettings {
    StillSize size = StillSize::square;
    exporting::RenderAngle angle = exporting::RenderAngle::threeQuarter;
    exporting::RenderBackground background = exporting::RenderBackground::transparent;
    QColor customColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    bool customActive = false;
    bool batch = false;
    bool combineBatch = false;
    int customWidth = 1600;
    int customHeight = 1200;
    bool jpeg = false;
    bool shadow = false;
    // Indexed by RenderAngle; never all false.
    std::array<bool, exporting::kAllRenderAngles.size()> batchAngles{true, true, true, true, false, false, false};

    QSize outPixels() const;
    double aspect() const;
    bool hasBatchAngle(exporting::RenderAngle angle) const;
    // Adds the angle, or removes it unless it is the last one; false when nothing changed.
    bool toggleBatchAngle(exporting::RenderAngle angle);
    // The batch angles in the order of the angle list.
    std::vector<exporting::RenderAngle> chosenBatch() const;
    // Turns JPEG on or off; a transparent preset background becomes light, since a JPEG
    // cannot be transparent.
    void setJpeg(bool on);
    // The custom colour is the background, or the transparent preset is.
    bool isTransparent() const { return !customActive && background == exporting::RenderBackground::transparent; }
    QColor backgroundColor() const;
    // "custom", "transparent", "dark" or "light".
    QString backgroundWord() const;

    // "1600×1200" for the custom card while it is chosen, else "any size"; the table's for the others.
    QString cardSubtitle(StillSize size) const;
    // The combined sheet of the chosen batch at the output size.
    QSize sheetPixels() const;
    // "1024 × 1024 · PNG", or "2132 × 2132 · PNG sheet" for a combined batch.
    QString sizeSummary() const;
    QString exportButtonTitle() const;
    QString extension() const { return jpeg ? QStringLiteral("jpg") : QStringLiteral("png"); }
    // The size's word in a single still's name ("Square HD", "1600x1200").
    QString sizeWord() const;
    // "<job> <descriptor> <stamp>.<ext>", the job name made safe as one file name.
    QString singleFileName(const QString& jobName, const QString& stamp) const;
    QString batchFileName(const QString& jobName, exporting::RenderAngle angle, const QString& stamp) const;
    QString sheetFileName(const QString& jobName, const QString& stamp) const;
};

} // namespace sculptory::ui
