/*
 * Builds the page on which a model's video clip is set up, previewed and rendered. The controls
 * call setters that write the choice into the page's state and then push that state back out to
 * the widgets, to the viewer as a scrub state, and to the preview as a numbered request for
 * frames. Rendering copies the state into settings of its own and hands them to the exporter,
 * whose signals bring progress and finished frames back to the page. Loading the source photos and
 * asking for the first preview wait until the page is first shown.
 */
#include "ui/exportpanels/VideoExportSection.h"

#include "ui/exportpanels/Background.h"
#include "ui/exportpanels/ClipPreview.h"
#include "ui/exportpanels/MotionCard.h"
#include "ui/exportpanels/PanelWidgets.h"
#include "ui/exportpanels/SectionBlock.h"
#include "ui/exportpanels/SharedExporter.h"
#include "ui/shell/ExportSectionHost.h"
#include "ui/theme/DropdownField.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SwitchRow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "export/ExportManager.h"
#include "export/TurntableVideoExporter.h"
#include "viewer/ModelPreviewController.h"
#include "viewer/VideoScrubState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace sculptory::ui {

using exporting::VideoBackgroundStyle;
using exporting::VideoEasing;
using exporting::VideoLighting;
using exporting::VideoMotion;
using exporting::VideoResolution;

namespace {

// A format pill: the accent with white text while chosen, the card colour otherwise.
class FormatPill : public QAbstractButton {
public:
    // The pill is checkable so that the checked flag can carry the chosen state that font and
    // colours are read from. It grows sideways to share the row with its neighbours and keeps a
    // fixed height.
    FormatPill(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setToolTip(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCheckable(true);
        repaintWithTheme(this);
    }
    // The height follows the label font, so larger text makes a taller pill: a font 14 pixels high
    // gives 26. The width of 60 is a starting point that the expanding size policy stretches.
    QSize sizeHint() const override { return {60, QFontMetrics(labelFont()).height() + 12}; }

protected:
    QFont labelFont() const
    {
        QFont font;
        setTextSize(font, 11);
        // The weight depends on the checked flag, so both measuring and painting must fetch the
        // font anew instead of keeping a copy.
        font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        return font;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        painter.setBrush(Theme::color(on ? ThemeColor::accent : ThemeColor::card));
        painter.setPen(on ? QPen(Qt::NoPen) : QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        // The half-pixel inset puts the centre of the one-pixel outline on pixel centres. Without
        // it, half of the line would fall outside the widget and be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setFont(labelFont());
        painter.setPen(on ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    // Clicking still emits clicked(), which leads to chooseFormat(); the checked flag then changes
    // through setChecked() in refreshControls(). With the default behaviour, a click on the chosen
    // pill would uncheck it, and chooseFormat() would return early without restoring it.
    void nextCheckState() override {} // the page decides which pill is chosen
};

// The layout comes back without a parent, so the caller has to add it to another layout, which
// then takes ownership.
QGridLayout* grid(int spacing = 6)
{
    auto* layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(spacing);
    layout->setVerticalSpacing(6);
    return layout;
}

} // namespace

// The model and the host are kept as references and must outlive the page; the destructor still
// calls the host.
VideoExportSection::VideoExportSection(app::AppModel& model, ExportSectionHost& host, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_host(host)
    , m_exporter(sharedExporter(model))
{
    setObjectName(QStringLiteral("videoExportSection"));
    // One timeout per start: each preview request starts the timer again, and nothing should fire
    // while the page is idle.
    m_previewPause.setSingleShot(true);
    m_previewPause.setInterval(ClipPreviewRules::kDebounceMs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new ExportPage(host.livePreview(), parent, true, this);
    layout->addWidget(m_page);

    auto* clip = new SectionBlock(QStringLiteral("Clip"));
    m_preview = new ClipPreview(clip);
    clip->content()->addWidget(m_preview);
    QLabel* caption = themedLabel(QStringLiteral("Plays the real camera path, looping."), 10.5, ThemeColor::inkTertiary,
                                  QFont::Normal, clip);
    clip->content()->addWidget(caption);
    m_page->previewContent()->addWidget(clip);

    m_page->options()->addWidget(buildOptions());
    m_page->options()->addStretch(1);
    m_footer = new PageFooter(QStringLiteral("square.and.arrow.up"), [this] { m_host.close(); }, m_page);
    m_page->setFooter(m_footer);
    connect(m_footer, &PageFooter::triggered, this, &VideoExportSection::render);

    connect(m_footer, &PageFooter::stopRequested, &m_exporter, &exporting::ExportManager::cancelVideoRender);
    connect(&m_exporter, &exporting::ExportManager::isRenderingVideoChanged, this, &VideoExportSection::refreshControls);
    // A render shows how far it is in the footer and its frames, as written, in the preview.
    connect(&m_exporter, &exporting::ExportManager::videoProgressChanged, this, &VideoExportSection::refreshControls);
    // This bypasses refreshControls(), which does the opposite job of clearing the rendered frame
    // once there is no progress left.
    connect(&m_exporter, &exporting::ExportManager::videoFrameRendered, m_preview, &ClipPreview::setRenderedFrame);
    core::AppSettings& settings = model.settings();
    // The switch for the source photo only writes the preference. This signal brings the change
    // back to the row and the preview, and does so too when the preference is changed somewhere
    // else.
    connect(&settings, &core::AppSettings::sourceBadgeExportsChanged, this, [this] {
        refreshControls();
        refreshPreview();
    });
    // The preview shows the watermark the file will carry, so it follows the preference too.
    connect(&settings, &core::AppSettings::watermarkExportsChanged, this, [this] {
        refreshControls();
        refreshPreview();
    });
    // This has to come last, because it touches the preview, the footer and every control made by
    // buildOptions(). The badge list is still empty here, so the photo row starts disabled until
    // the first show fills it.
    refreshControls();
}

VideoExportSection::~VideoExportSection()
{
    // The viewer stops previewing the clip the page set up.
    m_host.controller().stopPreview();
    m_host.setVideoScrub(std::nullopt);
}

// Creates the column of controls and records them in the members and maps that refreshControls()
// walks. No control is given its initial state here, so refreshControls() must run before the page
// can show the right choices.
QWidget* VideoExportSection::buildOptions()
{
    auto* options = new QWidget;
    auto* column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* motionBlock = new SectionBlock(QStringLiteral("Motion"), options);
    auto* motions = grid();
    for (std::size_t i = 0; i < kOfferedMotions.size(); ++i) {
        const VideoMotion motion = kOfferedMotions[i];
        auto* card = new MotionCard(motionTitle(motion), motionSymbol(motion), motionBlock);
        // The motion is captured by value since the loop variable is gone by the time a card is
        // clicked.
        connect(card, &QAbstractButton::clicked, this, [this, motion] { chooseMotion(motion); });
        m_motionCards[motion] = card;
        motions->addWidget(card, 0, int(i));
    }
    motionBlock->content()->addLayout(motions);
    column->addWidget(motionBlock);

    auto* directionBlock = new SectionBlock(QStringLiteral("Direction"), options);
    // Kept so that refreshControls() can hide the whole block, heading included, for the motion
    // that has no direction.
    m_directionBlock = directionBlock;
    auto* directions = new QHBoxLayout;
    directions->setSpacing(8);
    m_clockwise = new MotionCard(QStringLiteral("Clockwise"), QStringLiteral("arrow.clockwise"), directionBlock);
    m_reverse = new MotionCard(QStringLiteral("Reverse"), QStringLiteral("arrow.counterclockwise"), directionBlock);
    for (MotionCard* card : {m_clockwise, m_reverse}) {
        // 74 points, or what the title needs where the system font runs wider.
        card->setMinimumWidth(std::max(74, card->sizeHint().width()));
        card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        directions->addWidget(card);
    }
    directions->addStretch(1);
    connect(m_clockwise, &QAbstractButton::clicked, this, [this] { setClockwise(true); });
    connect(m_reverse, &QAbstractButton::clicked, this, [this] { setClockwise(false); });
    directionBlock->content()->addLayout(directions);
    column->addWidget(directionBlock);

    auto* timing = new QHBoxLayout;
    timing->setSpacing(10);
    // The options carry whole seconds as integers. refreshControls() converts the stored double to
    // int before selecting, so that the value has the same type as the option it should match.
    std::vector<DropdownField::Option> lengths;
    for (const int seconds : kClipLengths)
        lengths.push_back({seconds, QStringLiteral("%1 s").arg(seconds)});
    m_duration = new DropdownField(lengths);
    m_duration->setAccessibleName(QStringLiteral("Duration"));
    connect(m_duration, &DropdownField::activated, this, [this](const QVariant& value) { setSeconds(value.toInt()); });
    // Enum values travel through the field as integers: they are cast to int here and in
    // refreshControls(), and back to the enum when an option is activated.
    m_easing = new DropdownField({{int(VideoEasing::smooth), easingTitle(VideoEasing::smooth)},
                                  {int(VideoEasing::linear), easingTitle(VideoEasing::linear)}});
    m_easing->setAccessibleName(QStringLiteral("Easing"));
    connect(m_easing, &DropdownField::activated, this,
            [this](const QVariant& value) { setEasing(VideoEasing(value.toInt())); });
    timing->addWidget(fieldColumn(QStringLiteral("DURATION"), m_duration, options), 1, Qt::AlignTop);
    timing->addWidget(fieldColumn(QStringLiteral("EASING"), m_easing, options), 1, Qt::AlignTop);
    column->addLayout(timing);

    auto* startBlock = new SectionBlock(QStringLiteral("Start"), options);
    auto* starts = new QHBoxLayout;
    starts->setSpacing(8);
    for (const StartPreset& preset : kStartPresets) {
        auto* card = new CardButton(QString::fromUtf8(preset.title), QString::fromUtf8(preset.subtitle), startBlock);
        // Only the angle is copied out of the preset, which gives setStartAngle() the exact float
        // that is later stored and compared.
        connect(card, &QAbstractButton::clicked, this, [this, radians = preset.radians] { setStartAngle(radians); });
        // The cards must stay in the order of kStartPresets, because refreshControls() pairs card
        // i with preset i.
        m_startCards.push_back(card);
        starts->addWidget(card);
    }
    startBlock->content()->addLayout(starts);
    column->addWidget(startBlock);

    auto* formatBlock = new SectionBlock(QStringLiteral("Format"), options);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    for (const ClipFileFormat format : kAllClipFileFormats) {
        auto* pill = new FormatPill(pillText(format), formatBlock);
        connect(pill, &QAbstractButton::clicked, this, [this, format] { chooseFormat(format); });
        m_pills[format] = pill;
        pills->addWidget(pill);
    }
    formatBlock->content()->addLayout(pills);
    m_gifNote = themedLabel(QStringLiteral("GIF is smaller and loops everywhere, at lower colour depth. No transparency."), 10,
                            ThemeColor::inkTertiary, QFont::Normal, formatBlock);
    m_gifNote->setWordWrap(true);
    formatBlock->content()->addWidget(m_gifNote);
    column->addWidget(formatBlock);

    auto* resolutionBlock = new SectionBlock(QStringLiteral("Resolution"), options);
    auto* resolutions = grid();
    // Counts the columns, as the loop runs over values and not positions: square720 lands in
    // column 0 and portrait1080 in column 4, all in row 0.
    int index = 0;
    for (const VideoResolution resolution : {VideoResolution::square720, VideoResolution::square1080, VideoResolution::square1440,
                                             VideoResolution::landscape1080, VideoResolution::portrait1080}) {
        auto* card = new CardButton(resolutionTitle(resolution), resolutionSubtitle(resolution), resolutionBlock);
        connect(card, &QAbstractButton::clicked, this, [this, resolution] { setResolution(resolution); });
        m_resolutionCards[resolution] = card;
        resolutions->addWidget(card, 0, index++);
    }
    resolutionBlock->content()->addLayout(resolutions);
    column->addWidget(resolutionBlock);

    auto* lightingBlock = new SectionBlock(QStringLiteral("Lighting"), options);
    m_lighting = new DropdownField({{int(VideoLighting::soft), lightingTitle(VideoLighting::soft)},
                                    {int(VideoLighting::studio), lightingTitle(VideoLighting::studio)},
                                    {int(VideoLighting::bright), lightingTitle(VideoLighting::bright)}},
                                   lightingBlock);
    m_lighting->setAccessibleName(QStringLiteral("Lighting"));
    connect(m_lighting, &DropdownField::activated, this,
            [this](const QVariant& value) { setLighting(VideoLighting(value.toInt())); });
    lightingBlock->content()->addWidget(m_lighting);
    column->addWidget(lightingBlock);

    auto* backgroundBlock = new SectionBlock(QStringLiteral("Background"), options);
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(7);
    swatches->addStretch(1);
    for (const VideoBackgroundStyle style : {VideoBackgroundStyle::studioDark, VideoBackgroundStyle::black,
                                             VideoBackgroundStyle::white, VideoBackgroundStyle::custom,
                                             VideoBackgroundStyle::transparent}) {
        SwatchButton::Fill fill;
        // Every style in the list above needs a case here; one added without it would hand its
        // swatch an empty fill function.
        switch (style) {
        case VideoBackgroundStyle::studioDark:
            fill = [](QPainter& painter, const QRectF& rect) {
                QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
                gradient.setColorAt(0, QColor::fromRgbF(0.32f, 0.32f, 0.32f));
                gradient.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
                painter.fillRect(rect, gradient);
            };
            break;
        case VideoBackgroundStyle::black:
            fill = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::black); };
            break;
        case VideoBackgroundStyle::white:
            fill = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::white); };
            break;
        case VideoBackgroundStyle::custom:
            // The colour is read through the page each time the swatch paints, not copied when it
            // is built. That is why refreshControls() asks the swatches to repaint. The page must
            // outlive the swatch's last paint, which holds as the swatch is its descendant.
            fill = [this](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, m_settings.customColor); };
            break;
        case VideoBackgroundStyle::transparent:
            fill = [](QPainter& painter, const QRectF& rect) { Checkerboard::paint(painter, rect, 5); };
            break;
        }
        auto* swatch = new SwatchButton(backgroundName(style), fill, backgroundBlock);
        connect(swatch, &QAbstractButton::clicked, this, [this, style] { setBackground(style); });
        m_swatches[style] = swatch;
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    backgroundBlock->content()->addLayout(swatches);
    column->addWidget(backgroundBlock);

    auto* switches = new QWidget(options);
    auto* stack = new QVBoxLayout(switches);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The three rows differ in where they keep their value: this one changes the page's own
    // settings, while the two below write application preferences and keep nothing in the page.
    m_seamlessRow = new SwitchRow(QStringLiteral("Seamless loop"), QStringLiteral("No jump where the clip repeats"), switches);
    connect(m_seamlessRow, &SwitchRow::toggled, this, &VideoExportSection::setSeamlessLoop);
    m_badgeRow = new SwitchRow(QStringLiteral("Include original photo"), QString(), switches);
    connect(m_badgeRow, &SwitchRow::toggled, this, [this](bool on) { m_model.settings().setSourceBadgeExports(on); });
    m_watermarkRow = new SwitchRow(QStringLiteral("Sculptory watermark"), QStringLiteral("Default set in Settings"), switches);
    connect(m_watermarkRow, &SwitchRow::toggled, this, [this](bool on) { m_model.settings().setWatermarkExports(on); });
    for (SwitchRow* row : {m_seamlessRow, m_badgeRow, m_watermarkRow})
        stack->addWidget(row);
    column->addWidget(switches);
    return options;
}

// Computed from the current choices on each call, so it needs no refreshing of its own. The footer
// shows it whenever there is no render progress to show.
QString VideoExportSection::summary() const
{
    return clipSummary(m_fileFormat, m_settings);
}

// Asks the exporter and not the page, so a video render that was started elsewhere on the same
// exporter blocks this page too.
bool VideoExportSection::canRender() const
{
    return !m_exporter.isRenderingVideo();
}

// The reference points into the preview widget: it lives no longer than that widget, and its
// contents change when new frames are set. Copy the list to keep a particular set.
const QList<QImage>& VideoExportSection::previewFrames() const
{
    return m_preview->frames();
}

// Copies the state to the widgets and never the other way, so it can be called at any time after
// construction and any number of times. It also runs on each progress signal during a render, so
// it should stay cheap and must not request a preview.
void VideoExportSection::refreshControls()
{
    for (const auto& [motion, card] : m_motionCards)
        card->setSelected(motion == m_motion);
    // Hiding the block leaves the stored direction alone, so the earlier choice is back when
    // another motion is picked.
    m_directionBlock->setVisible(m_motion != VideoMotion::dolly);
    m_clockwise->setSelected(m_settings.clockwise);
    m_reverse->setSelected(!m_settings.clockwise);
    m_duration->setSelection(int(m_settings.seconds));
    m_easing->setSelection(int(m_settings.easing));
    for (std::size_t i = 0; i < m_startCards.size(); ++i)
        m_startCards[i]->setSelected(isStartSelected(kStartPresets[i], m_settings.startAngle));
    for (const auto& [format, pill] : m_pills)
        pill->setChecked(format == m_fileFormat);
    m_gifNote->setVisible(m_fileFormat == ClipFileFormat::gif);
    for (const auto& [resolution, card] : m_resolutionCards)
        card->setSelected(resolution == m_settings.resolution);
    m_lighting->setSelection(int(m_settings.lighting));
    for (const auto& [style, swatch] : m_swatches) {
        swatch->setSelected(style == m_settings.background);
        swatch->update();
    }
    m_seamlessRow->setChecked(m_settings.seamlessLoop);
    // With no source photos the switch is disabled but still shows the preference, since the
    // preference belongs to the application and not to this model.
    const bool hasSources = !m_badges.isEmpty();
    m_badgeRow->setSubtitle(hasSources ? QStringLiteral("Small inset in the corner")
                                       : QStringLiteral("Imported, so there is no source photo"));
    m_badgeRow->setSwitchEnabled(hasSources);
    m_badgeRow->setChecked(m_model.settings().sourceBadgeExports());
    m_watermarkRow->setChecked(m_model.settings().watermarkExports());

    const QSize pixels = exporting::pixelSize(m_settings.resolution);
    // Both sides are converted to double before dividing. A size of 1920 by 1080 gives about 1.78,
    // where integer division would give 1.
    m_preview->setAspect(double(pixels.width()) / double(pixels.height()));
    m_preview->setSeconds(m_settings.seconds);
    m_preview->setTurns(m_settings.turns);
    m_preview->setTransparent(m_settings.background == VideoBackgroundStyle::transparent);

    // The progress is empty when there is nothing to report. Whether a render is running is asked
    // separately, so the footer can show work in hand without offering a stop until progress
    // exists.
    const std::optional<exporting::VideoRenderProgress>& progress = m_exporter.videoProgress();
    m_footer->setSummary(progress ? progress->text() : summary());
    m_footer->setTitle(renderTitle(m_fileFormat));
    m_footer->setWorking(m_exporter.isRenderingVideo());
    m_footer->setStoppable(progress.has_value());
    m_footer->setActionEnabled(canRender());
    // Clearing the rendered frame lets go of the last picture of a finished render; it must not
    // happen while progress exists, or each progress signal would wipe the frame just delivered.
    if (!progress)
        m_preview->setRenderedFrame({});
}

// MARK: Choices

void VideoExportSection::chooseMotion(VideoMotion motion)
{
    // Choosing the current value again does nothing. The other setters have the same guard, which
    // spares a preview render and stops a control that repeats its own value from causing another
    // round.
    if (motion == m_motion)
        return;
    // The motion is held twice, here and in the settings below, and both must change together. The
    // controls and the scrub read this member, and rendering and previewing copy it over the one
    // in the settings.
    m_motion = motion;
    m_host.setPathEditing(false);
    m_settings.motion = motion;
    clipChanged();
}

void VideoExportSection::setClockwise(bool clockwise)
{
    if (clockwise == m_settings.clockwise)
        return;
    m_settings.clockwise = clockwise;
    clipChanged();
}

void VideoExportSection::setSeconds(double seconds)
{
    // Exact comparison of doubles is enough for the dropdown, whose values are whole seconds:
    // picking 6 while 6.0 is stored compares equal.
    if (seconds == m_settings.seconds)
        return;
    m_settings.seconds = seconds;
    clipChanged();
}

void VideoExportSection::setEasing(VideoEasing easing)
{
    if (easing == m_settings.easing)
        return;
    m_settings.easing = easing;
    clipChanged();
}

void VideoExportSection::setStartAngle(float radians)
{
    if (radians == m_settings.startAngle)
        return;
    m_settings.startAngle = radians;
    clipChanged();
}

void VideoExportSection::chooseFormat(ClipFileFormat format)
{
    if (format == m_fileFormat)
        return;
    m_fileFormat = format;
    // The format decides the note, the summary and the button title but is not part of the preview
    // options, so the frames already shown stay valid and no new ones are requested.
    refreshControls();
}

void VideoExportSection::setResolution(VideoResolution resolution)
{
    if (resolution == m_settings.resolution)
        return;
    m_settings.resolution = resolution;
    clipChanged();
}

void VideoExportSection::setLighting(VideoLighting lighting)
{
    if (lighting == m_settings.lighting)
        return;
    m_settings.lighting = lighting;
    clipChanged();
}

void VideoExportSection::setBackground(VideoBackgroundStyle style)
{
    if (style == m_settings.background)
        return;
    m_settings.background = style;
    clipChanged();
}

void VideoExportSection::setSeamlessLoop(bool on)
{
    if (on == m_settings.seamlessLoop)
        return;
    m_settings.seamlessLoop = on;
    refreshControls();
    refreshPreview();
}

// MARK: Preview

void VideoExportSection::showEvent(QShowEvent* event)
{
    // The set-up below runs once per page object. Hiding the page and showing it again keeps the
    // choices and the frames it had.
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_host.setPathEditing(false);
    // The photos must be there before the two refreshes: refreshControls() enables the photo row
    // by them, and refreshPreview() passes them to the renderer.
    m_badges = exporting::ExportManager::sourceBadgeImages(m_host.job());
    refreshControls();
    updateScrub();
    refreshPreview();
}

// Shared ending of the setters whose choice is part of the clip. It must be called after the new
// value is stored, as all three steps read the members.
void VideoExportSection::clipChanged()
{
    refreshControls();
    updateScrub();
    refreshPreview();
}

// The host gets the full state each time, not a difference. Without a displayable model the scrub
// is cleared, so the viewer does not keep one made for a model that is no longer there.
void VideoExportSection::updateScrub()
{
    const std::optional<QString> modelPath = m_host.job().displayModelURL();
    if (!modelPath) {
        m_host.setVideoScrub(std::nullopt);
        return;
    }
    m_host.setVideoScrub(scrubState(m_motion, m_settings, *modelPath));
}

// Asks for new preview frames in three stages: number the request, wait out the pause, then render
// in the background. Two changes in quick succession take tokens 5 and 6; the second replaces the
// first's timeout handler and restarts the pause, so one render starts, for 6. If 5 was already
// rendering, its frames are thrown away on arrival.
void VideoExportSection::refreshPreview()
{
    const std::optional<QString> modelPath = m_host.job().displayModelURL();
    if (!modelPath) {
        // With no model to render, the preview is emptied, and the signal is still sent so that
        // listeners learn of the change.
        m_preview->setFrames({});
        emit previewFramesChanged();
        return;
    }
    const int token = ++m_previewToken;
    // The preference is applied by leaving the photo list empty, so turning it off needs no change
    // to the stored photos.
    exporting::VideoOptions options = m_settings.exporterOptions(
        m_model.settings().sourceBadgeExports() ? m_badges : QList<QImage>(), QString());
    options.look = m_host.exportLook();
    options.motion = m_motion;
    options.watermark = m_model.settings().watermarkExports();
    const bool clockwise = m_settings.clockwise;
    // A burst of changes restarts the pause; only its last request renders.
    m_previewPause.disconnect(this);
    // The handler carries its own copies of the options and the path, taken when the request was
    // made. The old handler has to be disconnected first; otherwise handlers would pile up and
    // each timeout would run them all.
    connect(&m_previewPause, &QTimer::timeout, this, [this, token, options, clockwise, path = *modelPath] {
        if (token != m_previewToken)
            return;
        // Counts the requests that survived the pause, while the token counts all that were made.
        // The gap between the two shows how many were merged.
        ++m_previewRendersStarted;
        // The first function captures values and not the page, so the rendering shares no state
        // with the widgets. The second one touches the page and the preview.
        runInBackground(
            this,
            [path, options, clockwise, count = m_previewFrameCount, side = m_previewLongSide] {
                return exporting::TurntableVideoExporter::previewFrames(path, options, clockwise, count, side, true);
            },
            [this, token](QList<QImage> frames) {
                // A render that has started is not stopped by a newer request, so its result can
                // arrive late. Frames of token 5 arriving when the token is 6 would show settings
                // that are no longer chosen.
                if (token != m_previewToken)
                    return; // overtaken by a newer request
                m_preview->setFrames(frames);
                emit previewFramesChanged();
            });
    });
    // Starting a timer that is already running begins its interval again, which is how a burst of
    // changes keeps pushing the render back.
    m_previewPause.start();
}

// Stores the values without requesting a preview; they are read when the next pause ends.
// Out-of-range input is raised to the minimum: a count of 0 becomes 1 and a side of 0.5 becomes 2.
void VideoExportSection::setPreviewFrameSpec(int count, double longSide)
{
    m_previewFrameCount = std::max(count, 1);
    m_previewLongSide = std::max(longSide, 2.0);
}

// MARK: Render

void VideoExportSection::render()
{
    // The footer's button is disabled in this state as well, but render() is public and can be
    // called without it.
    if (!canRender())
        return;
    // The settings as they are now, completed with the preferences and the viewer's look;
    // later changes on the page do not reach the file being written.
    exporting::VideoExportSettings settings = m_settings;
    settings.watermark = m_model.settings().watermarkExports();
    settings.sourceBadge = m_model.settings().sourceBadgeExports();
    settings.look = m_host.exportLook();
    settings.motion = m_motion;
    // A GIF also ends up with the mp4 value here; the branch at the end sends it to exportGIF()
    // instead.
    settings.container = m_fileFormat == ClipFileFormat::mov ? exporting::MovieContainer::mov : exporting::MovieContainer::mp4;
    const core::GenerationJob job = m_host.job();
    // The render can outlast the page, so the callback holds a pointer that turns null when the
    // page is destroyed. The host is a plain pointer and may be used only after that check has
    // passed.
    QPointer<VideoExportSection> self(this);
    ExportSectionHost* host = &m_host;
    auto done = [self, host](core::Result<std::optional<QString>> result) {
        if (!self)
            return; // the sheet has gone; the manager has recorded what it wrote
        // Only an error is shown. A result without a path is not an error and passes silently, yet
        // renderFinished() is emitted in either case so that listeners can rely on it.
        if (!result)
            host->showError(result.error());
        emit self->renderFinished();
    };
    if (m_fileFormat == ClipFileFormat::gif)
        m_exporter.exportGIF(job, settings, std::move(done));
    else
        m_exporter.exportVideo(job, settings, std::move(done));
}

} // namespace sculptory::ui

#include "moc_VideoExportSection.cpp"
