/*
 * Shows one model as a clickable row with its name, badges, status line, progress bar and an
 * optional example underneath. The constructor builds the widgets once and fixes whatever depends
 * on the options, such as the selection; refresh() then fills in what can change. Signals from the
 * downloads, settings, engine installers, model and theme all lead to refresh(), which asks for
 * the availability afresh instead of keeping a copy. The free functions turn that availability
 * into symbols, colours and words, both for the screen and for screen readers.
 */
#include "ui/settings/engines/ModelRow.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/showcase/ModelShowcaseTurntable.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

using Kind = app::ModelAvailability::Kind;

namespace {

// The clickable part of the row: its children only show, the button takes every click.
class RowButton : public QAbstractButton {
public:
    // The pointing hand tells the user that the whole area can be clicked, since the button draws
    // no frame of its own.
    explicit RowButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }
    // The size comes from the layout placed inside; before there is one, the result is an invalid
    // QSize, which Qt reads as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    // Wrapped taglines and status lines take the height the row's width gives them.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    // QAbstractButton leaves this pure virtual, so it has to exist. It draws nothing: the child
    // labels paint themselves and the row's background shows through.
    void paintEvent(QPaintEvent*) override {}
};

// A small capsule: text in a colour on that colour at 14 %.
class Badge : public QLabel {
public:
    Badge(const QString& text, ThemeColor color, QWidget* parent)
        : QLabel(text, parent)
        , m_color(color)
    {
        setFont(pixelFont(9, QFont::DemiBold));
        setContentsMargins(4, 1, 4, 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::color(color));
        setPalette(palette);
    }

protected:
    // The capsule goes down first and the label's text on top. The painter is ended before QLabel
    // paints, because two painters may not be active on one widget. A radius of half the height
    // gives round ends, for example 7 for a badge 14 high.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(m_color, 0.14));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    ThemeColor m_color;
};

struct StatusLook {
    QString symbol; // empty: no icon
    ThemeColor color;
};

// There is no default label, so a compiler that checks switches can point out a newly added kind.
// The kinds that break have no icon and use the quiet ink colour; their status text, if they have
// one, is still shown.
StatusLook statusLook(Kind kind)
{
    switch (kind) {
    case Kind::downloading:
    case Kind::settingUpEngine: return {QStringLiteral("arrow.down.circle"), ThemeColor::inkTertiary};
    case Kind::failed:
    case Kind::engineCheckFailed: return {QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::danger};
    case Kind::insufficientMemory:
    case Kind::notOffered:
    case Kind::unsupported: return {QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::warning};
    case Kind::notOnLinux: return {QStringLiteral("nosign"), ThemeColor::inkTertiary};
    case Kind::restrictedHere: return {QStringLiteral("exclamationmark.shield"), ThemeColor::warning};
    case Kind::needsEngine: return {QStringLiteral("arrow.down.circle"), ThemeColor::warning};
    case Kind::notDownloaded:
    case Kind::comingSoon:
    case Kind::ready: break;
    }
    return {QString(), ThemeColor::inkTertiary};
}

QString textureSymbol(TextureState state)
{
    return state == TextureState::textured ? QStringLiteral("paintpalette.fill") : QStringLiteral("cube.transparent");
}

ThemeColor textureColor(TextureState state)
{
    return state == TextureState::textured ? ThemeColor::accent : ThemeColor::inkSecondary;
}

QString textureCaption(TextureState state)
{
    return state == TextureState::textured ? QStringLiteral("Textured") : QStringLiteral("Geometry only");
}

} // namespace

TextureState textureState(core::EngineKind kind)
{
    return isGeometryOnly(kind) ? TextureState::geometryOnly : TextureState::textured;
}

// Adds the disk size only while the model is not downloaded, and only when a size is known (above
// zero). With 7.6 the suffix reads "about 8 GB on disk", rounded to whole gigabytes.
QString sizeSuffixed(const QString& status, const app::ModelAvailability& availability, double approxSizeGB)
{
    if (availability.kind() == Kind::notDownloaded && approxSizeGB > 0)
        return status + QStringLiteral(" \u00B7 about ") + QString::asprintf("%.0f", approxSizeGB)
               + QStringLiteral(" GB on disk");
    return status;
}

// Joins name, tagline, status and "selected" with commas, leaving out the status when there is
// none. The size suffix goes through sizeSuffixed(), as on the visible line, so both say the same.
QString rowAccessibilityText(const storage::ModelManifest& manifest, const app::ModelAvailability& availability,
                             bool selected)
{
    QStringList parts{shortName(manifest.name), manifest.tagline()};
    if (const std::optional<QString> status = availability.statusText())
        parts << sizeSuffixed(*status, availability, manifest.approxSizeGB);
    if (selected)
        parts << QStringLiteral("selected");
    return parts.join(QStringLiteral(", "));
}

TextureCapabilityIcon::TextureCapabilityIcon(TextureState state, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("textureIcon"));
    setFixedWidth(16);
    setAlignment(Qt::AlignCenter);
    setPixmap(Icons::icon(textureSymbol(state), textureColor(state)).pixmap(11, 11));
    // The icon alone carries the meaning on screen, so the tooltip spells it out and the
    // accessible name gives the short caption.
    setToolTip(state == TextureState::textured
                   ? QStringLiteral("Textured. This model paints full color onto the shape from your photo.")
                   : QStringLiteral("Geometry only. This model makes the shape with no texture, for 3D printing or sculpting."));
    setAccessibleName(textureCaption(state));
}

TextureBadge::TextureBadge(TextureState state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setAccessibleName(textureCaption(state));
    repaintWithTheme(this);
}

// The width is a left margin of 4, the icon's 8, a gap of 3, the caption and a right margin of 4:
// a caption 40 wide gives 59. paintEvent() uses the same numbers and font, so change them together
// or the caption will be cut off.
QSize TextureBadge::sizeHint() const
{
    const QFontMetrics metrics(pixelFont(9, QFont::DemiBold));
    return {4 + 8 + 3 + metrics.horizontalAdvance(textureCaption(m_state)) + 4, metrics.height() + 2};
}

void TextureBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(textureColor(m_state), 0.14));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // Centred vertically: in a badge 14 high the 8-high icon starts at 3.
    Icons::icon(textureSymbol(m_state), textureColor(m_state)).paint(&painter, QRect(4, (height() - 8) / 2, 8, 8));
    painter.setFont(pixelFont(9, QFont::DemiBold));
    painter.setPen(Theme::color(textureColor(m_state)));
    // 15 is where the caption starts: margin 4, icon 8 and gap 3, as counted in sizeHint().
    painter.drawText(rect().adjusted(15, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, textureCaption(m_state));
}

// Builds the widgets from top to bottom and calls refresh() last, once the members it writes to
// exist. The selection is read from the options and not followed afterwards, so a row whose
// selection changes needs to be built again.
ModelRow::ModelRow(app::AppModel& model, storage::ModelManifest manifest, Options options, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_manifest(std::move(manifest))
    , m_options(options)
{
    setObjectName(QStringLiteral("modelRow-") + m_manifest.id);
    setAutoFillBackground(true);
    // The row may not grow taller than its hint, so spare height in a list does not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_button = new RowButton(this);
    m_button->setObjectName(QStringLiteral("row"));
    connect(m_button, &QAbstractButton::clicked, this, &ModelRow::tapped);
    auto* row = new QHBoxLayout(m_button);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);

    m_icon = new QLabel(m_button);
    m_icon->setFixedWidth(18);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_icon->setContentsMargins(0, 1, 0, 0);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* title = new QHBoxLayout;
    title->setSpacing(5);
    auto* name = new ThemedLabel(shortName(m_manifest.name),
                                 pixelFont(12.5, options.selected ? QFont::DemiBold : QFont::Normal), ThemeColor::ink,
                                 m_button);
    name->setObjectName(QStringLiteral("name"));
    title->addWidget(name);
    // Every engine kind except these two carries the Alpha badge, so a newly added kind gets it
    // unless it is listed here.
    if (m_manifest.engineKind != core::EngineKind::trellis2MLX && m_manifest.engineKind != core::EngineKind::objectCapture) {
        auto* alpha = new Badge(QStringLiteral("Alpha"), ThemeColor::warning, m_button);
        alpha->setObjectName(QStringLiteral("alphaBadge"));
        title->addWidget(alpha);
    }
    if (options.selected && options.showsDefaultBadge) {
        auto* badge = new Badge(QStringLiteral("DEFAULT"), ThemeColor::accent, m_button);
        badge->setObjectName(QStringLiteral("defaultBadge"));
        title->addWidget(badge);
    }
    title->addStretch(1);
    text->addLayout(title);
    auto* tagline = new ThemedLabel(m_manifest.tagline(), pixelFont(10), ThemeColor::inkTertiary, m_button);
    tagline->setWordWrap(true);
    text->addWidget(tagline);

    m_statusLine = new QWidget(m_button);
    auto* statusRow = new QHBoxLayout(m_statusLine);
    statusRow->setContentsMargins(0, 1, 0, 0);
    statusRow->setSpacing(4);
    m_statusIcon = new QLabel(m_statusLine);
    m_statusIcon->setFixedSize(10, 10);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_status = new QLabel(m_statusLine);
    m_status->setObjectName(QStringLiteral("status"));
    // Status text can include failure messages from elsewhere; as plain text, characters such as <
    // are shown and not read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(pixelFont(10));
    statusRow->addWidget(m_status, 1);
    text->addWidget(m_statusLine);
    m_progress = new QProgressBar(m_button);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A thousand steps, so the bar moves in tenths of a percent; refresh() scales the fraction to
    // match.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    text->addSpacing(3);
    text->addWidget(m_progress);
    text->addStretch(1); // lines stay together at the top
    row->addLayout(text, 1);
    row->addSpacing(4);

    auto* texture = new TextureCapabilityIcon(textureState(m_manifest.engineKind), m_button);
    texture->setContentsMargins(0, 2, 0, 0);
    row->addWidget(texture, 0, Qt::AlignTop);
    // A trailing widget takes the place of the checkmark. It is given the button as parent, which
    // from then on owns and deletes it.
    if (options.trailing) {
        options.trailing->setParent(m_button);
        row->addWidget(options.trailing, 0, Qt::AlignTop);
    } else {
        auto* check = new QLabel(m_button);
        check->setObjectName(QStringLiteral("checkmark"));
        check->setFixedSize(12, 14);
        // Transparent, not hidden, when not selected: it keeps its place.
        if (options.selected)
            check->setPixmap(Icons::icon(QStringLiteral("checkmark"), ThemeColor::accent).pixmap(10, 10));
        row->addWidget(check, 0, Qt::AlignTop);
    }
    // Runs after the button's contents are complete, because a child added later would keep its
    // mouse events and the row would not react there. The trailing widget and everything inside it
    // are left out so that they can take their own clicks. The example below is not a child of the
    // button, so this loop does not reach it.
    for (QWidget* child : m_button->findChildren<QWidget*>()) {
        if (!options.trailing || (child != options.trailing && !options.trailing->isAncestorOf(child)))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    column->addWidget(m_button);

    if (options.showsExample) {
        // Lined up under the row's text, at most 320 points wide.
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("examples"));
        auto* holderRow = new QHBoxLayout(holder);
        // The left margin of 40 is the button's margin of 12, the icon column's 18 and the spacing
        // of 10, so a change to any of those has to be repeated here.
        holderRow->setContentsMargins(40, 0, 12, 10);
        // A model without examples gets a card in the same place instead of an empty gap.
        if (auto examples = showcase::ShowcaseExample::examples(m_manifest.id); !examples.empty()) {
            auto* turntable = new showcase::ModelShowcaseTurntable(std::move(examples), 118, true, holder);
            turntable->setObjectName(QStringLiteral("exampleTurntable"));
            turntable->setMaximumWidth(320);
            holderRow->addWidget(turntable, 1);
        } else {
            holderRow->addWidget(makeExamplePlaceholder(holder), 1);
        }
        holderRow->addStretch(0);
        column->addWidget(holder);
    }

    storage::ModelDownloadManager& downloads = model.modelDownloads();
    connect(&downloads, &storage::ModelDownloadManager::statesChanged, this, &ModelRow::refresh);
    connect(&downloads, &storage::ModelDownloadManager::stateChanged, this, &ModelRow::refresh);
    connect(&downloads, &storage::ModelDownloadManager::etaChanged, this, &ModelRow::refresh);
    connect(&model.settings(), &core::AppSettings::territoriesConfirmedOutsideChanged, this, &ModelRow::refresh);
    // All installers are followed, not just the one for this row's engine kind; an extra refresh
    // only works out the same state again.
    for (engines::EngineInstaller* installer : model.engineInstallers())
        connect(installer, &engines::EngineInstaller::stateChanged, this, &ModelRow::refresh);
    connect(&model, &app::AppModel::engineReadinessChanged, this, &ModelRow::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &ModelRow::refresh);
    // The icon, status line and progress bar have no content until this first call.
    refresh();
}

// Stands in for the turntable when the model has no examples, with the same maximum width of 320
// so the rows line up.
QWidget* ModelRow::makeExamplePlaceholder(QWidget* parent) const
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("examplePlaceholder"));
    card->setMaximumWidth(320);
    card->setFixedHeight(72);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 0, 14, 0);
    cardRow->setSpacing(10);
    auto* cardIcon = new QLabel(card);
    cardIcon->setPixmap(Icons::icon(m_manifest.pickerIcon(), ThemeColor::inkTertiary).pixmap(20, 20));
    cardRow->addWidget(cardIcon);
    auto* cardText = new QVBoxLayout;
    cardText->setSpacing(2);
    cardText->addWidget(
        new ThemedLabel(shortName(m_manifest.name), pixelFont(11, QFont::Medium), ThemeColor::inkSecondary, card));
    cardText->addWidget(
        new ThemedLabel(QStringLiteral("Sample preview coming soon."), pixelFont(10), ThemeColor::inkTertiary, card));
    cardRow->addLayout(cardText);
    cardRow->addStretch(1);
    // The style sheet holds fixed colour values, so it is written anew on each theme change. The
    // selector uses the object name set above, which keeps the border off the labels inside;
    // rename both together. HexArgb keeps any transparency of the theme colours. With the card as
    // context, the connection ends when the card is deleted.
    const auto paintCard = [card] {
        card->setStyleSheet(QStringLiteral("#examplePlaceholder { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(Theme::color(ThemeColor::card).name(QColor::HexArgb),
                                     Theme::color(ThemeColor::hairline).name(QColor::HexArgb)));
    };
    paintCard();
    connect(&Theme::instance(), &Theme::changed, card, paintCard);
    return card;
}

app::ModelAvailability ModelRow::availability() const
{
    return app::availability(m_model, m_manifest);
}

// isVisibleTo() asks whether the line is hidden within the button, so the answer is also right
// while the row itself is not on screen. The test is needed because refresh() hides the line
// without clearing its old text.
QString ModelRow::statusText() const
{
    return m_statusLine->isVisibleTo(m_button) ? m_status->text() : QString();
}

// Can be called at any time and as often as wanted: it reads everything anew and sets the parts
// that depend on the state or the theme.
void ModelRow::refresh()
{
    const app::ModelAvailability now = availability();
    QPalette palette = this->palette();
    // Without a selection the fill is transparent, so the surface behind the row shows through.
    palette.setColor(QPalette::Window, m_options.selected ? Theme::color(ThemeColor::accentSoft) : QColor(Qt::transparent));
    setPalette(palette);

    const ThemeColor iconColor = m_options.selected ? ThemeColor::accent : ThemeColor::inkTertiary;
    QPixmap icon = Icons::icon(m_manifest.pickerIcon(), iconColor).pixmap(12, 12);
    // Models that are not ready get a fainter icon, but a selected row keeps full strength. The
    // copy has the icon's pixel size and device ratio, so on a 2x screen 24 pixels are still drawn
    // as 12 points and stay sharp. The painter is ended before the result is used.
    if (!m_options.selected && !now.isReady()) {
        QPixmap faded(icon.size());
        faded.setDevicePixelRatio(icon.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.7);
        painter.drawPixmap(0, 0, icon);
        painter.end();
        icon = faded;
    }
    m_icon->setPixmap(icon);

    const std::optional<QString> status = now.statusText();
    // Without a status the whole line disappears, icon included, and takes no height in the row.
    m_statusLine->setVisible(status.has_value());
    if (status) {
        const StatusLook look = statusLook(now.kind());
        m_status->setText(sizeSuffixed(*status, now, m_manifest.approxSizeGB));
        QPalette statusPalette = m_status->palette();
        statusPalette.setColor(QPalette::WindowText, Theme::color(look.color));
        m_status->setPalette(statusPalette);
        // The text may have no symbol to go with it; hiding the icon also keeps one from an
        // earlier state from staying there.
        m_statusIcon->setVisible(!look.symbol.isEmpty());
        if (!look.symbol.isEmpty())
            m_statusIcon->setPixmap(Icons::icon(look.symbol, look.color).pixmap(10, 10));
    }
    m_progress->setVisible(now.kind() == Kind::downloading);
    // A fraction of 0.4567 becomes 457 of 1000. The bounds hold the value inside the bar's range,
    // since QProgressBar ignores one outside it: 1.2 would give 1200 and is set as 1000.
    if (now.kind() == Kind::downloading)
        m_progress->setValue(qBound(0, qRound(now.fraction() * 1000), 1000));
    // The name goes on the button because that is the control a screen reader lands on, and it is
    // renewed here so that it follows the status.
    m_button->setAccessibleName(rowAccessibilityText(m_manifest, now, m_options.selected));
}

} // namespace sculptory::ui::settings

#include "moc_ModelRow.cpp"
