/*
 * Builds the controls that set how a model is previewed and keeps them in step with the shared
 * ResultState. A control's handler writes its new value into the state, and the state's
 * lookChanged signal leads to refresh(), which sets the widgets from what the state then holds.
 * The state therefore decides what is shown, and a widget's own checked mark is only a picture of
 * it. build() has to run before the first refresh(), because refresh() uses the widgets and lookup
 * tables that build() fills. Two static functions judge from a job whether its model lacks a
 * texture, and that also governs the brightness slider.
 */
#include "ui/inspector/LookContent.h"

#include "core/UserDefaults.h"
#include "render/SavedLook.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/inspector/ModelStagePlan.h"
#include "ui/inspector/ResultState.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"
#include "ui/theme/ToggleSwitch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace sculptory::ui {

namespace {

using render::PreviewMode;
using render::ViewerBackground;
using render::ViewerEnvironment;

// Lets a fill or a clip use the same corner radius as the border that outline() draws over it.
QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Draws the border wholly inside rect. A stroke is centred on its path, so the path moves in by
// half the stroke width and the radius shrinks by the same amount. With radius 9 and a selected
// width of 2, the path is inset by 1 and has radius 8, which puts the outer edge of the stroke
// back on the radius 9 corner.
void outline(QPainter& painter, const QRectF& rect, qreal radius, bool selected)
{
    const qreal width = selected ? 2 : 1;
    painter.setPen(QPen(Theme::color(selected ? ThemeColor::accent : ThemeColor::hairlineStrong), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius - width / 2, radius - width / 2);
}

// A render-mode pill: accent fill with white text when selected, a card with a hairline otherwise.
class MaterialPill : public QAbstractButton {
public:
    MaterialPill(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        // The checked flag carries the selection into paintEvent(). A click flips it as Qt does
        // for any checkable button, and refresh() then sets it to what the state says.
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height follows the font, with 12 pixels to spare. The width is only a starting size,
    // since the Expanding policy lets the grid stretch the pill.
    QSize sizeHint() const override { return {60, QFontMetrics(pointFont(11.5)).height() + 12}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        painter.fillPath(roundedPath(rect(), 8), Theme::color(selected ? ThemeColor::accent : ThemeColor::card));
        if (!selected)
            outline(painter, rect(), 8, false);
        QFont font = pointFont(11.5, selected ? QFont::DemiBold : QFont::Normal);
        const int width = QFontMetrics(font).horizontalAdvance(text());
        // A title too wide for the pill is first shrunk, but to no less than 85 % of its size.
        // With 94 pixels of room, a title 100 wide is drawn at 94 %. With 56 pixels the ratio
        // would be 0.56, so it stops at 0.85 and the eliding below cuts the rest.
        if (width > rect().width() - 4)
            setTextSize(font, 11.5 * std::max(0.85, double(rect().width() - 4) / width));
        painter.setFont(font);
        painter.setPen(selected ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary));
        // The painter's metrics belong to the font just set, so the cut is measured at the shrunk
        // size and not at 11.5.
        painter.drawText(rect(), Qt::AlignCenter, painter.fontMetrics().elidedText(text(), Qt::ElideRight, rect().width() - 2));
    }
};

// The two ends of a card's sky. environmentGradient() fills it by position, so top has to stay the
// first field.
struct Gradient {
    QColor top;
    QColor bottom;
};

// Fixed colours that stand for an environment on its card; they do not follow the theme. A new
// environment needs a case here, or its card gets the empty result below.
Gradient environmentGradient(ViewerEnvironment environment)
{
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    switch (environment) {
    case ViewerEnvironment::studio:
        return {rgb(0.28, 0.28, 0.28), rgb(0.08, 0.08, 0.08)};
    case ViewerEnvironment::warm:
        return {rgb(0.40, 0.30, 0.18), rgb(0.14, 0.09, 0.05)};
    case ViewerEnvironment::cool:
        return {rgb(0.22, 0.30, 0.40), rgb(0.06, 0.10, 0.16)};
    case ViewerEnvironment::day:
        return {rgb(0.30, 0.42, 0.60), rgb(0.12, 0.18, 0.30)};
    case ViewerEnvironment::city:
        return {rgb(0.34, 0.36, 0.40), rgb(0.12, 0.13, 0.16)};
    case ViewerEnvironment::outdoor:
        return {rgb(0.34, 0.44, 0.24), rgb(0.12, 0.18, 0.10)};
    case ViewerEnvironment::sunset:
        return {rgb(0.55, 0.32, 0.20), rgb(0.22, 0.12, 0.16)};
    case ViewerEnvironment::night:
        return {rgb(0.16, 0.20, 0.30), rgb(0.04, 0.05, 0.09)};
    }
    // Reached only for a value outside the listed cases; both colours are then invalid QColors.
    return {};
}

// An environment card: its sky as a gradient over its title.
class EnvironmentCard : public QAbstractButton {
public:
    EnvironmentCard(ViewerEnvironment environment, QWidget* parent) : QAbstractButton(parent), m_environment(environment)
    {
        setText(render::toRaw(environment));
        setAccessibleName(text());
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // 34 is the height of the sky strip and is repeated in paintEvent(). The title gets the rest,
    // its font height plus 10 pixels, so a change to the strip must be made in both places.
    QSize sizeHint() const override { return {56, 34 + QFontMetrics(pointFont(10.5)).height() + 10}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath clip = roundedPath(rect(), 9);
        // The sky and the title's ground are plain rectangles; the clip is what rounds their outer
        // corners.
        painter.setClipPath(clip);
        const Gradient colours = environmentGradient(m_environment);
        // The gradient runs from y = 0 to y = 34, the same span as the rectangle it fills, so both
        // end colours are reached inside the strip.
        QLinearGradient sky(0, 0, 0, 34);
        sky.setColorAt(0, colours.top);
        sky.setColorAt(1, colours.bottom);
        painter.fillRect(QRect(0, 0, width(), 34), sky);
        painter.fillRect(QRect(0, 34, width(), height() - 34), Theme::color(ThemeColor::card));
        const bool selected = isChecked();
        painter.setFont(pointFont(10.5, selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen(Theme::color(selected ? ThemeColor::ink : ThemeColor::inkSecondary));
        painter.drawText(QRect(0, 34, width(), height() - 34), Qt::AlignCenter, text());
        // The border comes last and without the clip, so that neither the fills nor the clip's
        // edge cut into it.
        painter.setClipping(false);
        outline(painter, rect(), 9, selected);
    }

private:
    ViewerEnvironment m_environment;
};

// The swatches show no text, so their tooltip and accessible name both come from here: the white
// tile is announced as "White background".
QString backgroundTitle(ViewerBackground background)
{
    switch (background) {
    case ViewerBackground::automatic:
        return QStringLiteral("Auto");
    case ViewerBackground::white:
        return QStringLiteral("White");
    case ViewerBackground::light:
        return QStringLiteral("Light");
    case ViewerBackground::grey:
        return QStringLiteral("Grey");
    case ViewerBackground::dark:
        return QStringLiteral("Dark");
    case ViewerBackground::black:
        return QStringLiteral("Black");
    }
    return {};
}

// A 26 × 22 background tile; "Auto" is split light over dark along its diagonal.
class BackgroundSwatch : public QAbstractButton {
public:
    BackgroundSwatch(ViewerBackground background, QWidget* parent) : QAbstractButton(parent), m_background(background)
    {
        setCheckable(true);
        setToolTip(backgroundTitle(background));
        setAccessibleName(backgroundTitle(background) + QStringLiteral(" background"));
        setFixedSize(26, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath clip = roundedPath(rect(), 6);
        // A background without a fixed colour takes the split tile instead.
        if (const std::optional<QColor> colour = render::color(m_background)) {
            painter.fillPath(clip, *colour);
        } else {
            QLinearGradient split(0, 0, width(), height());
            // Two stops almost on top of each other make a hard edge instead of a blend. The
            // gradient runs from corner to corner, so on the 26 × 22 tile the edge passes through
            // the centre at (13, 11), with light towards the top left and dark towards the bottom
            // right.
            split.setColorAt(0.5, QColor::fromRgbF(0.95f, 0.95f, 0.95f));
            split.setColorAt(0.5 + 1e-6, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
            painter.fillPath(clip, split);
        }
        outline(painter, rect(), 6, isChecked());
    }

private:
    ViewerBackground m_background;
};

// A collapsible group's header: a chevron that points down while open, and the title.
class GroupHeader : public QAbstractButton {
public:
    GroupHeader(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        // Checked means open. group() listens to toggled, so a click and a setChecked() from code
        // that changes the flag both move the body.
        setCheckable(true);
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {120, QFontMetrics(pointFont(11.5)).height() + 6}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chevron(0, (height() - 11) / 2.0, 11, 11);
        painter.save();
        // Turning about the chevron's own centre takes three steps: move the origin there, rotate,
        // and move it back. Without them the icon would swing around the header's top left corner.
        painter.translate(chevron.center());
        if (isChecked())
            painter.rotate(90);
        painter.translate(-chevron.center());
        Icons::icon(QStringLiteral("chevron.right"), ThemeColor::inkTertiary).paint(&painter, chevron.toRect());
        // Undoes the rotation, which would otherwise turn the title as well.
        painter.restore();
        painter.setFont(pointFont(11.5, QFont::Medium));
        painter.setPen(Theme::color(ThemeColor::inkSecondary));
        // The title starts at 17: the 11 pixel chevron and a gap of 6.
        painter.drawText(rect().adjusted(17, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// The signal is connected after build(), so refresh() cannot be reached while the widgets it uses
// are still null. The last refresh() shows the state as it is on opening, without waiting for a
// first change.
LookContent::LookContent(InspectorContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("lookContent"));
    build();
    connect(&m_context.state, &ResultState::lookChanged, this, [this] {
        // Cleared before refresh(), which picks the save button's caption from it. After a change
        // the look on screen may differ from the saved one, so the button offers saving again.
        m_savedForNew = false;
        refresh();
    });
    refresh();
}

// Rules out, one after another, the jobs for which a missing texture says nothing about the run's
// settings: no generator, an engine that makes only geometry, a photo scan and an imported file.
// Only what is left is judged by its mesh figures.
bool LookContent::runUntextured(const core::GenerationJob& job)
{
    if (!job.generatorID)
        return false;
    const ModelStagePlan::EngineFacts facts = ModelStagePlan::engineFacts(job);
    if (facts.geometryOnly)
        return false;
    // Photo Scan colours its surface point by point from the photos and has no texture
    // setting: a scan without a texture image is not geometry only.
    if (facts.photoScan)
        return false;
    if (job.imported.value_or(false))
        return false;
    // A job without mesh figures counts as untextured, the same as a texture size of 0. A size of
    // 2048 gives false.
    return !job.meshStats || job.meshStats->textureSize == 0;
}

// The two notes cannot both apply, since runUntextured() returns false for a geometry only engine.
// Such an engine gets the text that does not suggest generating again, because no setting would
// add a texture. The generatorID test keeps engineFacts() from being asked about a job that has
// none.
QString LookContent::textureNote(const core::GenerationJob& job)
{
    if (job.generatorID && ModelStagePlan::engineFacts(job).geometryOnly)
        return QStringLiteral("This engine is geometry only, so the model has no texture. Textured shows plain surface.");
    if (runUntextured(job))
        return QStringLiteral("This model was generated as geometry only (Texture set to Geometry only), so it has no "
                              "texture. Regenerate with Texture on to paint it.");
    return {};
}

// Makes a header with a body below it and returns the box without a parent; the caller's
// addWidget() gives it one. The key names the preference that holds the open state. The
// preferences pointer is used without a null check, so the context's services must already be
// filled in.
QWidget* LookContent::group(const QString& title, const char* key, const std::function<void(QWidget* body)>& fill)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* header = new GroupHeader(title, box);
    layout->addWidget(header);
    auto* body = new QWidget(box);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(8);
    // Runs at once, not when the group is first opened. The controls inside a closed group are
    // therefore registered in the tables and refreshers before the constructor calls refresh().
    // The body already has its QVBoxLayout here, which the fill functions rely on when they cast
    // body->layout().
    fill(body);
    layout->addWidget(body);
    const QString defaultsKey = QString::fromLatin1(key);
    // A group with no stored value starts closed.
    const bool open = m_context.services.defaults->boolValue(defaultsKey).value_or(false);
    header->setChecked(open);
    header->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    body->setVisible(open);
    // Connected after the stored state was applied, so that restoring a group does not write the
    // same value back to the preferences.
    connect(header, &QAbstractButton::toggled, this, [this, header, body, defaultsKey](bool isOpen) {
        body->setVisible(isOpen);
        header->setAccessibleDescription(isOpen ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        m_context.services.defaults->setValue(defaultsKey, isOpen);
    });
    m_groupHeaders.insert(title, header);
    return box;
}

// Adds a slider bound to one double of ViewerLighting. The member pointer says which one, so the
// same code serves all the sliders in both directions. The title is also the key in m_sliders and
// has to be unique within the tab, or the later row would replace the earlier one in the table.
SliderRow* LookContent::addSlider(QLayout* layout, const QString& title, double minimum, double maximum,
                                  const char* format, double scale, double render::ViewerLighting::* field)
{
    auto* row = new SliderRow(title, minimum, maximum, format, scale);
    layout->addWidget(row);
    m_sliders.insert(title, row);
    connect(row, &SliderRow::valueEdited, this, [this, field](double value) {
        // The state takes the lighting as a whole, so it is read afresh, changed in one field and
        // written back. Moving Warmth to 5000 thus leaves exposure and the rest as they are at
        // that moment. A copy kept from build() would bring old values back.
        render::ViewerLighting lighting = m_context.state.lighting();
        lighting.*field = value;
        m_context.state.setLighting(lighting);
    });
    // The other direction, run by refresh(). The stored function holds the row's plain pointer, so
    // a row must not be deleted while the tab can still refresh.
    m_refreshers.push_back([this, row, field] { row->setValue(m_context.state.lighting().*field); });
    return row;
}

// The counterpart of addSlider() for the bool fields, with m_toggles as its table. Titles must be
// unique here too.
ToggleSwitch* LookContent::addToggle(QLayout* layout, const QString& title, bool render::ViewerLighting::* field)
{
    auto* row = new ToggleRow(title);
    layout->addWidget(row);
    m_toggles.insert(title, row->toggle());
    // Uses clicked and not toggled: setChecked() in the refresher does not emit clicked, so
    // showing the state never writes it back.
    connect(row->toggle(), &QAbstractButton::clicked, this, [this, field](bool on) {
        render::ViewerLighting lighting = m_context.state.lighting();
        lighting.*field = on;
        m_context.state.setLighting(lighting);
    });
    m_refreshers.push_back([this, toggle = row->toggle(), field] { toggle->setChecked(m_context.state.lighting().*field); });
    return row->toggle();
}

// Runs once and creates the controls from top to bottom. Handlers capture this and read the state
// when they run, not the values present now.
void LookContent::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new InspectorPane(this);
    outer->addWidget(m_pane);
    QVBoxLayout* content = m_pane->content();
    ResultState& state = m_context.state;

    // Material.
    auto* material = new InspectorSection(QStringLiteral("Material"));
    auto* pills = new QGridLayout;
    pills->setSpacing(6);
    int index = 0;
    for (const PreviewMode mode : render::kAllPreviewModes) {
        auto* pill = new MaterialPill(render::toRaw(mode), material);
        // Three pills to a row: index 4 lands in row 1, column 1.
        pills->addWidget(pill, index / 3, index % 3);
        // Keyed by the enum's number, which refresh() casts back to PreviewMode to find the pill
        // to check.
        m_pills.insert(int(mode), pill);
        connect(pill, &QAbstractButton::clicked, this, [this, mode] { m_context.state.setMode(mode); });
        ++index;
    }
    material->content()->addLayout(pills);
    // The note is worked out here, from the job at the time of building. refresh() later only asks
    // whether its text is empty.
    m_note = themedLabel(textureNote(state.job()), 10.5, ThemeColor::inkSecondary);
    m_note->setWordWrap(true);
    // Parented before it is shown: a parentless widget made visible opens as a window of its
    // own for a moment, and that closes any menu the person has open.
    material->content()->addWidget(m_note);
    m_note->setVisible(!m_note->text().isEmpty());
    m_brightness = addSlider(material->content(), QStringLiteral("Texture brightness"), 0.5, 1.5, "%.0f%%", 100,
                             &render::ViewerLighting::textureBrightness);
    addToggle(material->content(), QStringLiteral("Show wireframe on top"), &render::ViewerLighting::wireframeOnTop);
    content->addWidget(material);

    // Lighting.
    auto* lighting = new InspectorSection(QStringLiteral("Lighting"));
    auto* cards = new QGridLayout;
    cards->setSpacing(6);
    index = 0;
    for (const ViewerEnvironment environment : render::kAllViewerEnvironments) {
        auto* card = new EnvironmentCard(environment, lighting);
        // Four cards to a row, so index 5 lands in row 1, column 1.
        cards->addWidget(card, index / 4, index % 4);
        m_cards.insert(int(environment), card);
        connect(card, &QAbstractButton::clicked, this, [this, environment] {
            render::ViewerLighting value = m_context.state.lighting();
            value.environment = environment;
            m_context.state.setLighting(value);
        });
        ++index;
    }
    lighting->content()->addLayout(cards);
    content->addWidget(lighting);

    addSlider(content, QStringLiteral("Rotate"), 0, 360, "%.0f\u00b0", 1, &render::ViewerLighting::azimuthDegrees);

    auto* shadowCard = new InspectorCard(nullptr, 0, 0);
    auto* shadowRow = new QHBoxLayout;
    shadowRow->setContentsMargins(12, 8, 12, 8);
    shadowRow->setSpacing(10);
    auto* shadowIcon = iconLabel(QStringLiteral("circle.lefthalf.filled"), ThemeColor::ink, 15, shadowCard);
    shadowRow->addWidget(shadowIcon);
    shadowRow->addWidget(themedLabel(QStringLiteral("Ground shadow"), 12.5, ThemeColor::ink, QFont::Normal, shadowCard));
    shadowRow->addStretch(1);
    m_groundShadow = new ToggleSwitch(shadowCard);
    m_groundShadow->setAccessibleName(QStringLiteral("Ground shadow"));
    shadowRow->addWidget(m_groundShadow);
    shadowCard->content()->addLayout(shadowRow);
    // The ground shadow is set by its own call and is not a field of ViewerLighting, which is why
    // addToggle() is not used for this switch.
    connect(m_groundShadow, &QAbstractButton::clicked, this, [this](bool on) { m_context.state.setGroundShadow(on); });
    content->addWidget(shadowCard);

    addSlider(content, QStringLiteral("Exposure"), -2, 2, "%+.1f EV", 1, &render::ViewerLighting::exposure);

    // The index into kGroupKeys ties a group to its stored open state. Groups and keys must stay
    // in matching order, or one group would open by another's preference.
    content->addWidget(group(QStringLiteral("Key light"), kGroupKeys[0], [this](QWidget* body) {
        addSlider(body->layout(), QStringLiteral("Intensity"), 100, 2000, "%.0f", 1, &render::ViewerLighting::intensity);
        addSlider(body->layout(), QStringLiteral("Height"), 5, 85, "%.0f\u00b0", 1, &render::ViewerLighting::elevationDegrees);
        addSlider(body->layout(), QStringLiteral("Warmth"), 2700, 9000, "%.0f K", 1, &render::ViewerLighting::warmth);
        addSlider(body->layout(), QStringLiteral("Fill light"), 0, 2, "%.1f", 1, &render::ViewerLighting::fill);
    }));
    content->addWidget(group(QStringLiteral("Environment"), kGroupKeys[1], [this](QWidget* body) {
        addSlider(body->layout(), QStringLiteral("Strength"), 0, 2, "%.1f", 1, &render::ViewerLighting::environmentStrength);
        addToggle(body->layout(), QStringLiteral("Show as background"), &render::ViewerLighting::environmentAsBackground);
        addToggle(body->layout(), QStringLiteral("Blur background"), &render::ViewerLighting::blurBackground);
    }));
    content->addWidget(group(QStringLiteral("Shadow"), kGroupKeys[2], [this](QWidget* body) {
        addSlider(body->layout(), QStringLiteral("Softness"), 0, 1, "%.0f%%", 100, &render::ViewerLighting::shadowSoftness);
        addSlider(body->layout(), QStringLiteral("Darkness"), 0.05, 0.8, "%.0f%%", 100, &render::ViewerLighting::shadowDarkness);
        // Kept as a member because refresh() shows it only while the ground shadow is off, when
        // the two sliders above it are disabled.
        m_shadowHint = themedLabel(QStringLiteral("Turn on Ground shadow above to adjust it."), 10.5, ThemeColor::inkTertiary);
        m_shadowHint->setWordWrap(true);
        body->layout()->addWidget(m_shadowHint);
        addToggle(body->layout(), QStringLiteral("Ground grid"), &render::ViewerLighting::groundGrid);
    }));
    content->addWidget(group(QStringLiteral("Background"), kGroupKeys[3], [this](QWidget* body) {
        auto* row = new QHBoxLayout;
        row->setSpacing(7);
        for (const ViewerBackground background : render::kAllViewerBackgrounds) {
            auto* swatch = new BackgroundSwatch(background, body);
            row->addWidget(swatch);
            m_swatches.insert(int(background), swatch);
            connect(swatch, &QAbstractButton::clicked, this, [this, background] {
                render::ViewerLighting value = m_context.state.lighting();
                value.background = background;
                m_context.state.setLighting(value);
            });
        }
        row->addStretch(1);
        // addLayout() belongs to the box layout and not to QLayout, hence the cast. It holds
        // because group() gives the body a QVBoxLayout.
        static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
    }));
    content->addWidget(group(QStringLiteral("Camera"), kGroupKeys[4], [this](QWidget* body) {
        auto* layout = static_cast<QVBoxLayout*>(body->layout());
        layout->addWidget(themedLabel(QStringLiteral("Lens"), 11, ThemeColor::inkSecondary));
        // The first value of a segment is what is stored in lighting.lens, and the text is only
        // its caption. Both must be changed together.
        m_lens = new SegmentedControl({{24.0, QStringLiteral("24"), {}}, {50.0, QStringLiteral("50"), {}},
                                       {85.0, QStringLiteral("85"), {}}, {135.0, QStringLiteral("135"), {}}},
                                      true, body);
        m_lens->setAccessibleName(QStringLiteral("Lens, millimetres"));
        layout->addWidget(m_lens);
        connect(m_lens, &SegmentedControl::activated, this, [this](const QVariant& value) {
            render::ViewerLighting lighting = m_context.state.lighting();
            lighting.lens = value.toDouble();
            m_context.state.setLighting(lighting);
        });
        addToggle(layout, QStringLiteral("Flat view (orthographic)"), &render::ViewerLighting::orthographic);
        layout->addWidget(themedLabel(QStringLiteral("Spin speed (S)"), 11, ThemeColor::inkSecondary));
        // The stored number is spinSeconds, so the faster choice has the smaller value: Slow
        // stores 16, Normal 8 and Fast 4.
        m_spin = new SegmentedControl({{16.0, QStringLiteral("Slow"), {}}, {8.0, QStringLiteral("Normal"), {}},
                                       {4.0, QStringLiteral("Fast"), {}}},
                                      true, body);
        m_spin->setAccessibleName(QStringLiteral("Spin speed"));
        layout->addWidget(m_spin);
        connect(m_spin, &SegmentedControl::activated, this, [this](const QVariant& value) {
            render::ViewerLighting lighting = m_context.state.lighting();
            lighting.spinSeconds = value.toDouble();
            m_context.state.setLighting(lighting);
        });
    }));

    auto* resets = new QHBoxLayout;
    resets->setSpacing(8);
    m_resetLook = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Reset Look"), 12);
    m_resetLook->setIcon(Icons::icon(QStringLiteral("arrow.uturn.backward"), ThemeColor::ink));
    m_resetLook->setToolTip(QStringLiteral("Back to the default material, lighting and shadow"));
    m_resetLook->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_resetView = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Reset View"), 12);
    m_resetView->setIcon(Icons::icon(QStringLiteral("arrow.counterclockwise"), ThemeColor::ink));
    m_resetView->setToolTip(QStringLiteral("Back to the default camera"));
    m_resetView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resets->addWidget(m_resetLook);
    resets->addWidget(m_resetView);
    content->addLayout(resets);
    connect(m_resetLook, &QPushButton::clicked, this, [this] { m_context.state.resetLook(); });
    connect(m_resetView, &QPushButton::clicked, this, [this] {
        // The camera reset is an optional callback of the context; calling an empty std::function
        // would throw.
        if (m_context.resetCamera)
            m_context.resetCamera();
    });

    m_save = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Use for New Models"), 12);
    m_save->setToolTip(QStringLiteral("Every model you open from now on starts with this look"));
    m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, &LookContent::saveForNewModels);

    QLabel* footer = themedLabel(QStringLiteral("Look changes preview only. Exports keep full quality."), 10,
                                 ThemeColor::inkTertiary);
    footer->setAlignment(Qt::AlignRight);
    footer->setWordWrap(true);
    m_pane->footer()->addWidget(footer);

    // A click on an already chosen (or not applicable) control writes nothing new: show the
    // state again so that the button does not stay toggled on its own.
    QList<QAbstractButton*> buttons = m_pills.values() + m_cards.values() + m_swatches.values();
    for (ToggleSwitch* toggle : m_toggles)
        buttons.append(toggle);
    // Added by hand, since this switch is not in m_toggles.
    buttons.append(m_groundShadow);
    // These connections are made after the controls' own handlers, and Qt runs slots in the order
    // they were connected. The new value is thus in the state before refresh() reads it.
    for (QAbstractButton* button : buttons)
        connect(button, &QAbstractButton::clicked, this, &LookContent::refresh);
}

// Gathers the three parts of the look, lighting, material and ground shadow, from the state and
// not from the widgets. The material is kept as its raw text, the same string that titles the
// pill.
void LookContent::saveForNewModels()
{
    render::SavedLook look;
    look.lighting = m_context.state.lighting();
    look.material = render::toRaw(m_context.state.mode());
    look.groundShadow = m_context.state.groundShadow();
    // A look that cannot be written (a value JSON cannot hold) is not reported as saved.
    if (!look.encoded())
        return;
    look.save(*m_context.services.defaults);
    // Set only after save() and shown by the refresh() below. The next lookChanged clears it
    // again.
    m_savedForNew = true;
    refresh();
}

// Sets the widgets from the state and writes nothing to it. It may run more than once for a click,
// through lookChanged and through the button's own connection, so it has to give the same result
// each time.
void LookContent::refresh()
{
    const ResultState& state = m_context.state;
    for (auto it = m_pills.cbegin(); it != m_pills.cend(); ++it)
        it.value()->setChecked(PreviewMode(it.key()) == state.mode());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setChecked(ViewerEnvironment(it.key()) == state.lighting().environment);
    for (auto it = m_swatches.cbegin(); it != m_swatches.cend(); ++it)
        it.value()->setChecked(ViewerBackground(it.key()) == state.lighting().background);
    // Covers the controls made by addSlider() and addToggle(). A new one made that way needs no
    // line here, while one made by hand does.
    for (const auto& refresher : m_refreshers)
        refresher();
    // The slider is of use only when a texture is on screen: the mode must be textured, and an
    // existing note means that the model has none.
    m_brightness->setVisible(state.mode() == PreviewMode::textured && m_note->text().isEmpty());
    m_groundShadow->setChecked(state.groundShadow());
    // These titles must match those given to addSlider() in build(). After a rename on one side
    // only, value() would return null and the call would go through a null pointer.
    for (const char* title : {"Softness", "Darkness"})
        m_sliders.value(QString::fromLatin1(title))->setEnabled(state.groundShadow());
    // In a closed group this does not bring the hint on screen, since a child of a hidden widget
    // stays hidden until its parent is shown.
    m_shadowHint->setVisible(!state.groundShadow());
    // Blurring matters only while the environment is drawn as the background. The toggle is
    // disabled but keeps its value for when that is turned on again.
    m_toggles.value(QStringLiteral("Blur background"))->setEnabled(state.lighting().environmentAsBackground);
    m_lens->setSelection(state.lighting().lens);
    m_spin->setSelection(state.lighting().spinSeconds);
    m_save->setText(m_savedForNew ? QStringLiteral("Saved for New Models") : QStringLiteral("Use for New Models"));
    m_save->setIcon(Icons::icon(m_savedForNew ? QStringLiteral("checkmark") : QStringLiteral("bookmark"), ThemeColor::ink));
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    m_save->updateGeometry();
    m_save->update();
}

// This lookup and the ones below return null for a key that build() did not register.
QAbstractButton* LookContent::materialPill(render::PreviewMode mode) const { return m_pills.value(int(mode)); }
QAbstractButton* LookContent::environmentCard(render::ViewerEnvironment environment) const { return m_cards.value(int(environment)); }
QAbstractButton* LookContent::backgroundSwatch(render::ViewerBackground background) const { return m_swatches.value(int(background)); }
QAbstractButton* LookContent::groupHeader(const QString& title) const { return m_groupHeaders.value(title); }
// The key is the title as shown, for example "Rotate".
SliderRow* LookContent::slider(const QString& title) const { return m_sliders.value(title); }
// Finds the toggles made by addToggle(). The ground shadow switch is not among them and has its
// own accessor.
ToggleSwitch* LookContent::toggle(const QString& title) const { return m_toggles.value(title); }

} // namespace sculptory::ui

#include "moc_LookContent.cpp"
