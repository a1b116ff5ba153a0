/*
 * Shows a modal sheet that edits a copy of the clip settings, plays a looping preview of them and
 * hands the result to the export manager. The controls write into m_settings and then call
 * settingsChanged, which rebuilds the option panel from those settings, repaints the preview and
 * asks for a new render only if the preview signature changed. The length slider and the More
 * options toggle take shorter paths. Renders run on a worker pool one at a time, and a token tells
 * whether the frames that come back still answer the newest request. PreviewBox holds no frames of
 * its own: it reads the sheet's frames, settings and clock whenever it ticks or paints.
 */
#include "ui/exportsheet/VideoExportSheet.h"

#include "core/ErrorCatalog.h"
#include "core/LongWorkPool.h"
#include "export/ExportCaption.h"
#include "export/ExportManager.h"
#include "export/TurntableVideoExporter.h"
#include "ui/exportsheet/VideoSheetRules.h"
#include "ui/theme/FlowChips.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ReturnKey.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace sculptory::ui {

using namespace exporting;
namespace Rules = VideoSheetRules;

namespace {

// Frames asked for in each preview render, whatever the clip's length or frame rate. Playback
// picks among them by elapsed time, which is why a new length needs no new frames.
constexpr int kPreviewFrames = 120;
// The open option panel's height before it scrolls, and the least it keeps over a short window.
constexpr int kMaxPanelHeight = 320;
constexpr int kMinPanelHeight = 120;
// 400. The scroll area is fixed to this width and fitPanel measures wrapped text at it, so the two
// must stay the same or the measured height would be wrong.
constexpr int kPanelWidth = 440 - 2 * 20; // the sheet is 440 wide, padded 20 on each side

// One choice of a segmented row: its value, its label and its icon (none: the label shows).
struct Segment {
    QVariant value;
    QString label;
    QString icon;
};
// The side passed to the preview renderer. It is larger than kBox, the side of the widget in which
// the frames are drawn.
constexpr double kPreviewSide = 360;
constexpr double kBox = 268;

// The preview box: the current frame of the turntable over the clip's background.
class PreviewBox : public QWidget {
public:
    // Keeps references, not copies, so each tick and paint sees the sheet's current settings and
    // frames. The sheet owns both referenced objects and is also this widget's parent.
    PreviewBox(const VideoExportSheet& sheet, const QElapsedTimer& clock, QWidget* parent)
        : QWidget(parent), m_sheet(sheet), m_clock(clock)
    {
        setObjectName(QStringLiteral("videoPreviewBox"));
        setFixedSize(int(kBox), int(kBox));
        setToolTip(QStringLiteral("A live preview of the turntable, in the exact background, lighting, aspect, and shape it will export"));
        m_spinner = new QLabel(this);
    }
    // Fits the export's pixel size into the square box, so a new resolution changes the drawn
    // shape at the next paint, before any new frames arrive. The sheet reports this rectangle as
    // its preview size, not the widget's fixed square.
    QRectF frameRect() const
    {
        const QSize pixels = pixelSize(m_sheet.settings().resolution);
        return fittedRect(QSizeF(pixels), QRectF(0, 0, kBox, kBox));
    }
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s. Turns and seconds are read
    // live, so playback follows a moved slider at the next tick. The frame count is 0 until the
    // first render ends, so a caller must check the list before using the index.
    int frameIndex() const
    {
        return Rules::previewFrameIndex(m_clock.elapsed() / 1000.0, int(m_sheet.frames().size()), m_sheet.settings().turns,
                                        m_sheet.settings().seconds);
    }
    // Runs on each playback tick but repaints only when the index differs from the one last
    // painted. m_shown is written in paintEvent and not here, so a frame counts as shown only once
    // it has been drawn.
    void tick()
    {
        const int index = frameIndex();
        if (index != m_shown)
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = frameRect();
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // The clip rounds the corners of both the background and the frame. It is lifted again
        // before the outline is drawn, since it would cut into the stroke.
        painter.setClipPath(clip);
        if (m_sheet.settings().background == VideoBackgroundStyle::transparent)
            Checkerboard::paint(painter, box, 9);
        else
            painter.fillRect(box, Theme::color(ThemeColor::inset));
        const QList<QImage>& frames = m_sheet.frames();
        // The index is taken again at paint time, because the clock has moved since tick asked for
        // the repaint. The size check below covers an empty list as well as an index past its end.
        m_shown = frameIndex();
        if (!frames.isEmpty() && m_shown < frames.size())
            paintFitted(painter, frames[m_shown], box.adjusted(4, 4, -4, -4));
        painter.setClipping(false);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half a unit centres the 1 wide pen inside the edge, so the line stays
        // within the frame rectangle instead of straddling it.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (frames.isEmpty()) {
            painter.setPen(Theme::color(ThemeColor::inkTertiary));
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("…"));
        }
    }

private:
    const VideoExportSheet& m_sheet;
    const QElapsedTimer& m_clock;
    QLabel* m_spinner = nullptr;
    int m_shown = -1;
};

// One background choice: its fill in a small rounded box, outlined in accent while chosen.
class Swatch : public QAbstractButton {
public:
    // The chosen state is fixed for the swatch's lifetime. A click changes the sheet's settings,
    // and the panel rebuild that follows makes new swatches with the new state.
    Swatch(VideoBackgroundStyle style, QColor custom, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_style(style), m_custom(std::move(custom)), m_selected(selected)
    {
        setObjectName(QStringLiteral("swatch-") + toRaw(style));
        setFixedSize(30, 24);
        setCursor(Qt::PointingHandCursor);
        // Both lists are indexed by the enum's integer value, so their order must follow the order
        // of VideoBackgroundStyle. A style added or moved there needs the same change in both
        // lists, or the swatch gets the wrong tip or reads past the end.
        static const QStringList tips{QStringLiteral("Studio"), QStringLiteral("Black"), QStringLiteral("White"),
                                      QStringLiteral("Custom colour. Click again to change it."), QStringLiteral("None")};
        static const QStringList names{QStringLiteral("Studio"), QStringLiteral("Black"), QStringLiteral("White"),
                                       QStringLiteral("Custom"), QStringLiteral("None")};
        setToolTip(tips[int(style)]);
        setAccessibleName(names[int(style)]);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The accent pen is 2 wide and centred on this edge, so it reaches 1 unit outwards. The
        // inset of 1 keeps that outer half inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.setClipPath(shape);
        switch (m_style) {
        case VideoBackgroundStyle::studioDark: {
            QLinearGradient gradient(box.topLeft(), box.bottomLeft());
            gradient.setColorAt(0, QColor::fromRgbF(0.32f, 0.32f, 0.32f));
            gradient.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
            painter.fillRect(box, gradient);
            break;
        }
        case VideoBackgroundStyle::black: painter.fillRect(box, Qt::black); break;
        case VideoBackgroundStyle::white: painter.fillRect(box, Qt::white); break;
        case VideoBackgroundStyle::custom: painter.fillRect(box, m_custom); break;
        case VideoBackgroundStyle::transparent: Checkerboard::paint(painter, box, 5); break;
        }
        painter.setClipping(false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(m_selected ? QPen(Theme::color(ThemeColor::accent), 2) : QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawRoundedRect(box, 6, 6);
    }

private:
    VideoBackgroundStyle m_style;
    QColor m_custom;
    bool m_selected;
};

// A caption flag as a capsule: accent while on.
class CaptionChipButton : public QAbstractButton {
public:
    // Like a swatch, a chip does not toggle itself: its on state is set here and changes only when
    // the panel is rebuilt.
    CaptionChipButton(const QString& title, bool on, QWidget* parent) : QAbstractButton(parent), m_on(on)
    {
        setText(title);
        setObjectName(QStringLiteral("captionChip-") + title);
        setCursor(Qt::PointingHandCursor);
        // The weight goes into the widget's own font because sizeHint measures with font(). A chip
        // that is on is set in DemiBold and usually needs more width than the same title in
        // Normal.
        QFont chip = font();
        setTextSize(chip, 10.5);
        chip.setWeight(on ? QFont::DemiBold : QFont::Normal);
        setFont(chip);
        setAccessibleName(title);
    }
    QSize sizeHint() const override
    {
        // Leaves 9 on each side of the text and 4 above and below it.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 18, QFontMetrics(font()).height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Theme::color(m_on ? ThemeColor::accent : ThemeColor::inset));
        painter.setPen(m_on ? Qt::NoPen : QPen(Theme::color(ThemeColor::hairline), 1));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(m_on ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_on;
};

// Puts a title in front of a control. The title column is measured from the same word in each row,
// so the controls line up; a title longer than that word would need the measure changed. Adding
// the control to the layout makes the row its parent, whatever parent it was created with.
QWidget* labelledRow(const QString& title, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* label = themedLabel(title, 11.5, ThemeColor::inkSecondary, QFont::Normal, row);
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Background")) + 8); // the widest title fits
    layout->addWidget(label);
    layout->addWidget(control, 1);
    return row;
}

} // namespace

// The order matters towards the end: rebuildOptions writes to the summary, fills the scroll area
// and measures the whole layout, so those must exist before it is called. The first render is not
// started here but when the badge images arrive.
VideoExportSheet::VideoExportSheet(const core::GenerationJob& job, ExportManager& exporter, VideoExportSettings settings,
                                   std::function<void(const core::AppError&)> onError, QWidget* parent)
    : QDialog(parent), m_job(job), m_exporter(exporter), m_settings(std::move(settings)), m_onError(std::move(onError))
{
    setObjectName(QStringLiteral("videoExportSheet"));
    setWindowTitle(QStringLiteral("Export turntable video"));
    setWindowModality(Qt::WindowModal);
    // Started before the preview box exists, since the box reads elapsed() and that is undefined
    // for a timer that never started.
    m_spinClock.start();
    auto* column = new QVBoxLayout(this);
    // The sheet is 440 points wide and as tall as what it shows.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    header->addWidget(themedLabel(QStringLiteral("Export turntable video"), 15, ThemeColor::ink, QFont::DemiBold, this));
    m_summary = themedLabel(QString(), 11, ThemeColor::inkTertiary, QFont::Normal, this);
    m_summary->setObjectName(QStringLiteral("videoSummary"));
    header->addWidget(m_summary);
    column->addLayout(header);
    auto* box = new PreviewBox(*this, m_spinClock, this);
    m_previewBox = box;
    column->addWidget(box, 0, Qt::AlignHCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("videoOptionsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFixedWidth(kPanelWidth);
    column->addWidget(m_scroll);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    footer->addStretch(1);
    auto* cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12, this);
    cancel->setObjectName(QStringLiteral("videoCancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_export = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Export"), 13, this);
    m_export->setObjectName(QStringLiteral("videoExport"));
    m_export->setIcon(Icons::icon(QStringLiteral("film"), ThemeColor::panel));
    m_export->setDefault(true);
    bindReturnKey(m_export);
    // Another clip may already be rendering when the sheet opens, and the signal reports only
    // later changes, so the current state is read once here.
    m_export->setEnabled(!m_exporter.isRenderingVideo());
    connect(&m_exporter, &ExportManager::isRenderingVideoChanged, m_export, [this](bool rendering) { m_export->setEnabled(!rendering); });
    connect(m_export, &QPushButton::clicked, this, &VideoExportSheet::exportNow);
    footer->addWidget(m_export);
    column->addLayout(footer);

    // About 60 ticks a second. Most ticks need not repaint, as the box compares frame indexes
    // first.
    m_playback.setInterval(16);
    connect(&m_playback, &QTimer::timeout, box, &PreviewBox::tick);
    m_playback.start();

    // Recorded up front so that settingsChanged has something to compare with. A change that
    // leaves the signature as it is then starts no render.
    m_signature = Rules::previewSignature(m_settings);
    rebuildOptions();
    // First render once the badges are read (off the GUI thread).
    QPointer<VideoExportSheet> self(this);
    // The watcher is a child of the sheet and the worker holds its own copy of the job. If the
    // sheet is destroyed first, the handler does not run and the worker touches nothing of the
    // sheet.
    auto* badges = new QFutureWatcher<QList<QImage>>(this);
    connect(badges, &QFutureWatcher<QList<QImage>>::finished, this, [this, badges] {
        badges->deleteLater();
        // Stored before the refresh because startRender reads m_badges. If a settings change
        // already started a render without badges, this request raises the token, and that render
        // is repeated with them.
        m_badges = badges->result();
        refreshPreview();
    });
    badges->setFuture(QtConcurrent::run([job] { return ExportManager::sourceBadgeImages(job); }));
}

QString VideoExportSheet::summaryText() const
{
    return m_summary->text();
}

QSize VideoExportSheet::previewBoxSize() const
{
    // The cast holds because m_previewBox is assigned only in the constructor, from a PreviewBox.
    return static_cast<PreviewBox*>(m_previewBox)->frameRect().size().toSize();
}

// Replaces the settings as a whole and then takes the same path as a change made through a
// control.
void VideoExportSheet::setSettings(const VideoExportSettings& settings)
{
    m_settings = settings;
    settingsChanged();
}

// Showing or hiding the extra rows changes no setting, so the panel is rebuilt without a look at
// the signature or a new render.
void VideoExportSheet::setShowMore(bool show)
{
    m_showMore = show;
    rebuildOptions();
}

// The box is repainted even when no render follows, because its shape, background and playback
// rate come from the settings, not from the frames. The new signature is stored before the
// request, so the same settings do not ask twice.
void VideoExportSheet::settingsChanged()
{
    rebuildOptions();
    m_previewBox->update();
    const QString signature = Rules::previewSignature(m_settings);
    if (signature != m_signature) {
        m_signature = signature;
        refreshPreview();
    }
}

// Builds a new panel from m_settings instead of updating the old controls, so a control cannot
// drift from the settings. Each control gets its value before its handler is connected; otherwise
// filling it in could call settingsChanged and start another rebuild from inside this one.
void VideoExportSheet::rebuildOptions()
{
    m_summary->setText(Rules::summary(m_settings));
    m_options = new QWidget;
    auto* rows = new QVBoxLayout(m_options);
    rows->setContentsMargins(0, 0, 2, 0);
    rows->setSpacing(12);

    auto* resolution = new QComboBox(m_options);
    resolution->setObjectName(QStringLiteral("videoResolution"));
    for (const VideoResolution r : {VideoResolution::square720, VideoResolution::square1080, VideoResolution::square1440,
                                    VideoResolution::landscape1080, VideoResolution::portrait1080})
        resolution->addItem(Rules::resolutionTitle(r), int(r));
    // findData gives -1 for a resolution that is not in the list, and the box then shows no
    // choice. The setting itself stays as it is.
    resolution->setCurrentIndex(resolution->findData(int(m_settings.resolution)));
    // activated is sent only for the user's choice, not for the setCurrentIndex call above.
    connect(resolution, &QComboBox::activated, this, [this, resolution](int index) {
        m_settings.resolution = VideoResolution(resolution->itemData(index).toInt());
        settingsChanged();
    });
    rows->addWidget(labelledRow(QStringLiteral("Resolution"), resolution, m_options));

    auto* swatches = new QWidget(m_options);
    auto* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(7);
    for (const VideoBackgroundStyle style : {VideoBackgroundStyle::studioDark, VideoBackgroundStyle::black, VideoBackgroundStyle::white,
                                             VideoBackgroundStyle::custom, VideoBackgroundStyle::transparent}) {
        // Captured as it was when the panel was built. The first click on Custom sees false and
        // only selects it; the rebuild makes a swatch that holds true, so the next click opens the
        // colours.
        const bool selected = style == m_settings.background;
        auto* swatch = new Swatch(style, m_settings.customColor, selected, swatches);
        connect(swatch, &QAbstractButton::clicked, this, [this, style, selected, swatch] {
            m_settings.background = style;
            if (style == VideoBackgroundStyle::custom && selected) {
                // The second click on the chosen Custom swatch offers the colours.
                auto* popover = new QFrame(this, Qt::Popup);
                popover->setObjectName(QStringLiteral("colourPopover"));
                // The popover belongs to the sheet, not to the swatch, because the rebuild at the
                // end of this handler discards the swatch. Without this attribute closed popovers
                // would pile up until the sheet is destroyed.
                popover->setAttribute(Qt::WA_DeleteOnClose);
                auto* layout = new QVBoxLayout(popover);
                layout->setContentsMargins(12, 12, 12, 12);
                layout->setSpacing(10);
                layout->addWidget(themedLabel(QStringLiteral("Background color"), 11.5, ThemeColor::ink, QFont::Medium, popover));
                auto* grid = new QGridLayout;
                grid->setSpacing(8);
                int i = 0;
                for (const QColor& colour : Rules::backgroundPresets()) {
                    auto* preset = new QPushButton(popover);
                    preset->setFixedSize(24, 24);
                    preset->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 12px; border: 1px solid %2; }")
                                              .arg(colour.name(), Theme::color(ThemeColor::hairlineStrong).name()));
                    // The colour is captured by value, since the loop's reference does not last
                    // until the click. Nothing here closes the popover, so several presets can be
                    // tried in a row.
                    connect(preset, &QPushButton::clicked, this, [this, colour] {
                        m_settings.customColor = colour;
                        settingsChanged();
                    });
                    // Six to a row: preset 7 lands in row 1, column 1, counting from zero.
                    grid->addWidget(preset, i / 6, i % 6);
                    ++i;
                }
                layout->addLayout(grid);
                auto* other = new QPushButton(QStringLiteral("Other…"), popover);
                connect(other, &QPushButton::clicked, this, [this] {
                    const QColor picked = QColorDialog::getColor(m_settings.customColor, this, QStringLiteral("Background color"));
                    // A cancelled dialog returns an invalid colour, and the earlier custom colour
                    // then stays.
                    if (picked.isValid()) {
                        m_settings.customColor = picked;
                        settingsChanged();
                    }
                });
                layout->addWidget(other);
                popover->setFixedWidth(232);
                // The position is read while the swatch is still in the panel; the settingsChanged
                // call below takes it out.
                popover->move(swatch->mapToGlobal(QPoint(0, swatch->height() + 4)));
                popover->show();
            }
            settingsChanged();
        });
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    rows->addWidget(labelledRow(QStringLiteral("Background"), swatches, m_options));
    if (m_settings.background == VideoBackgroundStyle::transparent) {
        QLabel* note = themedLabel(QStringLiteral("Exports as .mov with transparency. Plays in most video players and editors; "
                                                  "some apps and social sites will show it on black."),
                                   10, ThemeColor::inkTertiary, QFont::Normal, m_options);
        note->setObjectName(QStringLiteral("transparencyNote"));
        note->setWordWrap(true);
        rows->addWidget(note);
    }

    auto* length = new QWidget(m_options);
    auto* lengthRow = new QHBoxLayout(length);
    lengthRow->setContentsMargins(0, 0, 0, 0);
    lengthRow->setSpacing(10);
    auto* slider = new QSlider(Qt::Horizontal, length);
    slider->setObjectName(QStringLiteral("videoLength"));
    slider->setRange(2, 20);
    // The slider clamps the value to 2 to 20 and the cast drops any fraction. The handler is
    // connected later, so a clamp here moves only the handle and does not write back to the
    // settings.
    slider->setValue(int(m_settings.seconds));
    QLabel* value = themedLabel(QString::number(qint64(m_settings.seconds)) + QLatin1Char('s'), 10.5, ThemeColor::inkSecondary,
                                QFont::Normal, length);
    value->setFixedWidth(30);
    value->setAlignment(Qt::AlignCenter);
    // Does not go through settingsChanged: a rebuild would replace the slider while it is being
    // dragged. The label and summary are therefore updated by hand, and the preview picks up the
    // new length at its next tick.
    connect(slider, &QSlider::valueChanged, this, [this, value](int seconds) {
        m_settings.seconds = Rules::wholeSeconds(seconds);
        value->setText(QString::number(qint64(m_settings.seconds)) + QLatin1Char('s'));
        m_summary->setText(Rules::summary(m_settings)); // timing only: no new render
    });
    lengthRow->addWidget(slider, 1);
    lengthRow->addWidget(value);
    rows->addWidget(labelledRow(QStringLiteral("Length"), length, m_options));

    auto* more = new QPushButton(m_options);
    more->setObjectName(QStringLiteral("moreOptions"));
    more->setFlat(true);
    more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    more->setToolTip(m_showMore ? QStringLiteral("Hide the extra options")
                                : QStringLiteral("Lighting, rotation, frame rate, spin, watermark, and burn-in details"));
    auto* moreRow = new QHBoxLayout(more);
    moreRow->setContentsMargins(6, 9, 6, 9);
    moreRow->setSpacing(6);
    moreRow->addWidget(iconLabel(m_showMore ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), ThemeColor::inkTertiary, 10, more));
    moreRow->addWidget(themedLabel(QStringLiteral("More options"), 11.5, ThemeColor::inkSecondary, QFont::Medium, more));
    moreRow->addStretch(1);
    // A push button takes its size hint from its own text, which is empty here, and not from the
    // layout inside it. Without a minimum the row could be squeezed below its icon and label.
    more->setMinimumHeight(32);
    connect(more, &QPushButton::clicked, this, [this] { setShowMore(!m_showMore); });
    rows->addWidget(more);

    if (m_showMore) {
        // Icon segments name their choice to assistive technology through the control's
        // description (the chosen segment's label).
        const auto segments = [this](const QString& name, const QString& title, const std::vector<Segment>& choices,
                                     const QVariant& selection, const QString& tip, std::function<void(const QVariant&)> write) {
            std::vector<SegmentedControl::Item> items;
            QString chosen;
            for (const Segment& choice : choices) {
                // A segment with an icon gets no visible text, so its label is used only for the
                // description. If the selection matches no choice, chosen stays empty.
                items.push_back({choice.value, choice.icon.isEmpty() ? choice.label : QString(), choice.icon});
                if (choice.value == selection)
                    chosen = choice.label;
            }
            auto* control = new SegmentedControl(std::move(items), true, m_options);
            control->setObjectName(name);
            control->setSelection(selection);
            control->setToolTip(tip);
            control->setAccessibleName(title);
            control->setAccessibleDescription(chosen);
            // Connected after setSelection, so the initial selection cannot be taken for a user's
            // choice.
            connect(control, &SegmentedControl::activated, this, std::move(write));
            return labelledRow(title, control, m_options);
        };
        rows->addWidget(segments(QStringLiteral("videoLighting"), QStringLiteral("Lighting"),
                                 {{int(VideoLighting::soft), QStringLiteral("Soft"), QStringLiteral("sun.min")},
                                  {int(VideoLighting::studio), QStringLiteral("Studio"), QStringLiteral("sun.max")},
                                  {int(VideoLighting::bright), QStringLiteral("Bright"), QStringLiteral("sun.max.fill")}},
                                 int(m_settings.lighting), QStringLiteral("Soft, studio, or bright key light"),
                                 [this](const QVariant& v) { m_settings.lighting = VideoLighting(v.toInt()); settingsChanged(); }));
        // The value is turns over the whole clip, not a speed. At 0.5 turns, a 10 s clip moves at
        // a pace of 20 s per full turn, and stretching it to 20 s halves that pace again.
        rows->addWidget(segments(QStringLiteral("videoRotation"), QStringLiteral("Rotation"),
                                 {{0.5, QStringLiteral("Slow"), QStringLiteral("tortoise.fill")},
                                  {1.0, QStringLiteral("Normal"), QStringLiteral("figure.walk")},
                                  {2.0, QStringLiteral("Fast"), QStringLiteral("hare.fill")}},
                                 m_settings.turns,
                                 QStringLiteral("How much the model spins over the video. Slow does a gentle half turn; combine with a longer length for the slowest, smoothest spin."),
                                 [this](const QVariant& v) { m_settings.turns = v.toDouble(); settingsChanged(); }));
        rows->addWidget(segments(QStringLiteral("videoFrameRate"), QStringLiteral("Frame rate"),
                                 {{24, QStringLiteral("24"), {}}, {30, QStringLiteral("30"), {}}, {60, QStringLiteral("60"), {}}},
                                 m_settings.fps, QString(),
                                 [this](const QVariant& v) { m_settings.fps = v.toInt(); settingsChanged(); }));
        rows->addWidget(segments(QStringLiteral("videoSpin"), QStringLiteral("Spin"),
                                 {{true, QStringLiteral("Clockwise"), QStringLiteral("arrow.clockwise")},
                                  {false, QStringLiteral("Counter-clockwise"), QStringLiteral("arrow.counterclockwise")}},
                                 m_settings.clockwise, QStringLiteral("Which way the model turns"),
                                 [this](const QVariant& v) { m_settings.clockwise = v.toBool(); settingsChanged(); }));
        auto* checks = new QHBoxLayout;
        checks->setSpacing(16);
        auto* watermark = new QCheckBox(QStringLiteral("Watermark"), m_options);
        watermark->setObjectName(QStringLiteral("videoWatermark"));
        watermark->setToolTip(QStringLiteral("Add the Sculptory mark to this export"));
        watermark->setChecked(m_settings.watermark);
        connect(watermark, &QCheckBox::toggled, this, [this](bool on) { m_settings.watermark = on; settingsChanged(); });
        auto* badge = new QCheckBox(QStringLiteral("Source photo"), m_options);
        badge->setObjectName(QStringLiteral("videoSourceBadge"));
        badge->setChecked(m_settings.sourceBadge);
        connect(badge, &QCheckBox::toggled, this, [this](bool on) { m_settings.sourceBadge = on; settingsChanged(); });
        checks->addWidget(watermark);
        checks->addWidget(badge);
        checks->addStretch(1);
        rows->addLayout(checks);

        rows->addWidget(themedLabel(QStringLiteral("Stamp details onto the video"), 11.5, ThemeColor::ink, QFont::Medium, m_options));
        auto* chips = new QWidget(m_options);
        chips->setObjectName(QStringLiteral("captionChips"));
        auto* flow = new FlowChipsLayout(6, 6, chips);
        for (const Rules::CaptionChip& chip : Rules::captionChips()) {
            auto* button = new CaptionChipButton(QString::fromUtf8(chip.title), m_settings.caption.*chip.flag, chips);
            // Each chip carries a pointer to its member of the caption settings, so one handler
            // serves them all. The pointer is copied because the chip reference ends with the loop
            // pass.
            const auto flag = chip.flag;
            connect(button, &QAbstractButton::clicked, this, [this, flag] {
                // Flips the current setting, not the state the button was drawn with, and leaves
                // the other caption flags alone.
                m_settings.caption.*flag = !(m_settings.caption.*flag);
                settingsChanged();
            });
            flow->addWidget(button);
        }
        rows->addWidget(chips);
        QLabel* caption = themedLabel(Rules::captionPreview(m_job, m_settings.caption), 10, ThemeColor::inkTertiary, QFont::Normal, m_options);
        caption->setObjectName(QStringLiteral("captionPreview"));
        caption->setWordWrap(true);
        rows->addWidget(caption);
    }
    // The old panel must be taken out first, as setWidget deletes the widget it replaces at once.
    // On the first build there is none and takeWidget returns null.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater(); // the control that asked may still be on the stack
    }
    m_scroll->setWidget(m_options);
    // Comes last because it measures the new rows and then sizes the scroll area around them.
    fitPanel();
}

void VideoExportSheet::fitPanel()
{
    // Closed, the panel shows all of itself; open, it is held to kMaxPanelHeight (less when
    // the window it opens over is too short for that) and scrolls inside.
    QLayout* rows = m_options->layout();
    // Wrapped notes grow taller as the width shrinks, so the plain size hint would not give their
    // height at the panel's real width.
    const int content = rows->hasHeightForWidth() ? rows->heightForWidth(kPanelWidth) : rows->sizeHint().height();
    int height = content;
    if (m_showMore) {
        height = std::min(content, kMaxPanelHeight);
        if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr) {
            // With the panel at height 0, the sheet's size hint is the space taken by everything
            // else: header, preview, footer, margins and spacing. The layout caches its hint, so
            // it is invalidated before it is read.
            m_scroll->setFixedHeight(0);
            layout()->invalidate();
            const int rest = layout()->sizeHint().height();
            // With 600 of content, a window 700 high and 450 for the rest, the panel gets min(320,
            // 250) = 250. In a window 500 high only 50 would be left, so the floor of 120 wins.
            // Content of 90 lowers that floor to 90, so the panel is not taller than its rows.
            height = std::max(std::min(height, over->height() - rest), std::min(content, kMinPanelHeight));
        }
    }
    // The sheet's layout has a fixed size constraint, so this also resizes the sheet.
    m_scroll->setFixedHeight(height);
}

// Without a model there is nothing to render: the call returns before touching the token, and the
// frames stay as they are.
void VideoExportSheet::refreshPreview()
{
    if (!m_job.displayModelURL())
        return;
    // Raised even while a render is running, which is what marks that render as outdated. If it
    // started with token 3 and two changes follow, the token is 5 when it ends; 3 no longer
    // matches, and one new render starts for 5.
    ++m_renderToken;
    // One render at a time: a request made meanwhile is served when the running one ends,
    // with the settings as they are then, so a burst of changes costs two renders, not many.
    if (!m_rendering)
        startRender();
}

// Must be called only when no render is running. It gathers the inputs on the calling thread and
// gives the worker copies, so later changes to the settings, or the end of the sheet, do not reach
// a render under way.
void VideoExportSheet::startRender()
{
    const int token = m_renderToken;
    m_rendering = true;
    const QString model = m_job.displayModelURL().value_or(QString());
    const bool clockwise = m_settings.clockwise;
    // With the source photo off, the renderer gets an empty list, while m_badges keeps the images
    // for when it is switched on again.
    const QList<QImage> badges = m_settings.sourceBadge ? m_badges : QList<QImage>();
    const QString caption = ExportCaption::text(m_job, m_settings.caption).value_or(QString());
    const VideoOptions options = m_settings.exporterOptions(badges, caption);
    auto* watcher = new QFutureWatcher<QList<QImage>>(this);
    connect(watcher, &QFutureWatcher<QList<QImage>>::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        // Cleared before the token check, as both ways out need it: a restart sets it again, and
        // otherwise the next request must find it false.
        m_rendering = false;
        if (token != m_renderToken) {
            startRender(); // a newer request owns the preview
            return;
        }
        // Reached only when no newer request came in. Outdated frames are dropped above, and the
        // previous ones keep playing until a current set arrives.
        m_frames = watcher->result();
        // Restarting the clock makes the new frames play from the start of the turn instead of
        // from wherever the old ones had got to.
        m_spinClock.restart();
        m_previewBox->update();
        emit framesChanged();
    });
    // Set after the handler is connected, so a quick finish is not missed. Renders use the long
    // work pool, while the badge images are read on Qt's global one.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [model, options, clockwise] {
        return TurntableVideoExporter::previewFrames(model, options, clockwise, kPreviewFrames, kPreviewSide, true);
    }));
}

// Checks the exporter again although the button is disabled during a render, because this method
// is public. If a render is running, the sheet stays open and nothing is exported.
void VideoExportSheet::exportNow()
{
    if (m_exporter.isRenderingVideo())
        return;
    // The sheet goes at once; the export and its error report outlive it.
    const std::function<void(const core::AppError&)> onError = m_onError;
    // The copies are taken before accept() closes the sheet. The callback captures only the copied
    // error handler and nothing of the sheet, so it can run after the sheet is gone.
    const core::GenerationJob job = m_job;
    const VideoExportSettings settings = m_settings;
    accept();
    m_exporter.exportVideo(job, settings, [onError](core::Result<std::optional<QString>> outcome) {
        // Only a failure is passed on, and only if a handler was given. A success is not reported
        // here, whether or not it holds a string.
        if (!outcome && onError)
            onError(outcome.error());
    });
}

} // namespace sculptory::ui

#include "moc_VideoExportSheet.cpp"
