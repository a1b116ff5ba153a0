/*
 * Builds three modal dialogs on a shared base that lets at most one outcome run. A choice button
 * calls finishWith with its action, while Escape, Cancel and the window's close button arrive at
 * reject, which runs the cancel action. Both set m_done first, so whichever comes first silences
 * the other. The sheet constructors fix the width, fill one column from top to bottom and call
 * fitHeight last, because the height depends on everything placed before it. The option cards and
 * the subject picture paint themselves in theme colours.
 */
#include "ui/editor/IntakeSheets.h"

#include "ui/editor/EditorWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sculptory::ui::editor {

EditorSheet::EditorSheet(std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , m_onCancel(std::move(onCancel))
{
    // Modality has to be set before the window is shown; Qt ignores a change made while it is
    // visible.
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so a plain pointer kept by the caller dangles
    // afterwards; a QPointer becomes null instead.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
}

// Closes through QDialog::accept, which does not pass through reject, so the cancel action stays
// out of it. A second call, such as a double click on a button, returns at once. An empty action
// is allowed and just closes the sheet.
void EditorSheet::finishWith(const std::function<void()>& action)
{
    if (m_done)
        return;
    // Set before the action runs: if the action itself dismisses this sheet, reject then finds the
    // flag set and does not also report a cancel.
    m_done = true;
    if (action)
        action();
    QDialog::accept();
}

// Call this after setFixedWidth and after the last item is in the layout; anything added later is
// not counted in the height. A layout whose height does not depend on its width is left to size
// itself.
void EditorSheet::fitHeight()
{
    // Wrapped texts need the sheet's fixed width to know their height.
    if (layout() && layout()->hasHeightForWidth())
        setFixedHeight(layout()->totalHeightForWidth(width()));
}

void EditorSheet::closeQuietly()
{
    // Marking the sheet as done and calling the base class directly both keep the cancel action
    // from running. QDialog still emits its rejected and finished signals.
    m_done = true;
    QDialog::reject();
}

void EditorSheet::reject()
{
    // The cancel action runs while the sheet is still open, and the flag is set beforehand so that
    // an action which dismisses the sheet again cannot run it twice. Later calls only close the
    // dialog.
    if (!m_done) {
        m_done = true;
        if (m_onCancel)
            m_onCancel();
    }
    QDialog::reject();
}

// --- Option card ------------------------------------------------------------------------------

OptionCard::OptionCard(const QString& symbol, const QString& title, const QString& subtitle, bool prominent,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_prominent(prominent)
{
    setCursor(Qt::PointingHandCursor);
    // Only the Tab key gives a card the focus; clicking one leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // 150 for the card and a margin around it for the hover growth.
    setFixedHeight(168);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is painted by hand and never set as the button's text, so assistive tools need it
    // given to them here.
    setAccessibleName(title);
    repaintWithTheme(this);
}

void OptionCard::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OptionCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OptionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hovering grows the card about its centre; the widget keeps a margin for it.
    const qreal scale = m_hovering ? 1.12 : 1.0;
    // The margins are sized for the 1.12 growth. Vertically 168 - 18 = 150, and 150 × 1.12 = 168
    // fills the widget exactly. In the 480 wide chooser a card gets (480 - 48) / 2 = 216, its base
    // is 192 wide, and 192 × 1.12 = 215.04 still fits. A card wider than 224 would be cut off at
    // its sides while hovered.
    const QRectF base = QRectF(rect()).adjusted(12, 9, -12, -9);
    const QPointF centre = base.center();
    // Moving the centre to the origin, scaling and moving back keeps the centre fixed. The
    // transform stays on for the rest of the painting, so icon, text and border grow together with
    // the card.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath shape;
    shape.addRoundedRect(base, 12, 12);
    QColor fill = Theme::color(ThemeColor::card);
    // The factor multiplies the colour's brightness, by 1.4 in the dark theme and 1.02 in the
    // light one, where a pale card has little room left to brighten.
    if (m_hovering)
        fill = fill.lighter(Theme::instance().isDark() ? 140 : 102);
    painter.fillPath(shape, fill);
    QColor border = Theme::color(m_prominent ? ThemeColor::accent : ThemeColor::hairlineStrong);
    if (m_prominent)
        border.setAlphaF(0.5);
    painter.setPen(QPen(border, m_prominent ? 1.5 : 1));
    painter.drawPath(shape);

    // Positions below are in unscaled card coordinates, counted from the content's top: the icon
    // takes 0 to 36, the title 46 to 68, and the wrapped subtitle starts at 72.
    const QRectF content = base.adjusted(12, 16, -12, -12);
    Icons::icon(m_symbol, m_prominent ? ThemeColor::accent : ThemeColor::inkSecondary)
        .paint(&painter, QRectF(content.center().x() - 18, content.top(), 36, 36).toRect());
    QFont titleFont = font();
    setTextSize(titleFont, 13.5);
    titleFont.setWeight(QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(Theme::color(ThemeColor::ink));
    const QRectF titleRect(content.left(), content.top() + 46, content.width(), 22);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, m_title);
    QFont subtitleFont = font();
    setTextSize(subtitleFont, 11);
    painter.setFont(subtitleFont);
    painter.setPen(Theme::color(ThemeColor::inkSecondary));
    painter.drawText(QRectF(content.left(), titleRect.bottom() + 4, content.width(), content.bottom() - titleRect.bottom()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

// --- Multi-drop chooser --------------------------------------------------------------------------

MultiDropChooserSheet::MultiDropChooserSheet(int count, std::function<void()> onCombine, std::function<void()> onQueue,
                                             std::function<void()> onCancel, QWidget* parent)
    : EditorSheet(std::move(onCancel), parent)
{
    setObjectName(QStringLiteral("multiDropChooser"));
    setWindowTitle(QStringLiteral("%1 images dropped").arg(count));
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* title = new ThemedLabel(QStringLiteral("%1 images dropped").arg(count), 16, ThemeColor::ink, QFont::DemiBold, this);
    title->setAlignment(Qt::AlignCenter);
    auto* question = new ThemedLabel(
        QStringLiteral("Different sides of one object, or separate objects to generate one by one?"), 12,
        ThemeColor::inkSecondary, QFont::Normal, this);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(title);
    header->addWidget(question);
    column->addLayout(header);

    auto* combine = new OptionCard(QStringLiteral("square.3.layers.3d.down.right"), QStringLiteral("One object"),
                                   QStringLiteral("Combine as %1 views into a single, truer model").arg(count), true, this);
    combine->setObjectName(QStringLiteral("combineCard"));
    auto* queue = new OptionCard(QStringLiteral("rectangle.stack"), QStringLiteral("Separate objects"),
                                 QStringLiteral("Queue %1 generations, one per image").arg(count), false, this);
    queue->setObjectName(QStringLiteral("queueCard"));
    auto* cards = new QHBoxLayout;
    // Each card already keeps 12 pixels free at its sides, which leaves a visible gap of 24
    // between the two.
    cards->setSpacing(0);
    cards->addWidget(combine, 1);
    cards->addWidget(queue, 1);
    column->addLayout(cards);
    // The action is captured by value because the constructor's parameters are gone by the time of
    // the click.
    connect(combine, &QAbstractButton::clicked, this, [this, onCombine] { finishWith(onCombine); });
    connect(queue, &QAbstractButton::clicked, this, [this, onQueue] { finishWith(onQueue); });

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFlat(true);
    // Buttons in a dialog are auto-default unless told otherwise, and such a button answers Return
    // itself while focused, before keyPressEvent below could swallow the key.
    cancel->setAutoDefault(false);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    fitHeight();
}

void MultiDropChooserSheet::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event here keeps QDialog from looking for a default button to click. Other
    // keys go on to QDialog, where Escape leads to reject and so to the cancel action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- Licence agreement -----------------------------------------------------------------------------

bool LicenseAgreementSheet::openLicenseLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

LicenseAgreementSheet::LicenseAgreementSheet(const storage::ModelManifest& manifest, std::function<void()> onAgree,
                                             std::function<void()> onCancel, QWidget* parent)
    : EditorSheet(std::move(onCancel), parent)
{
    setObjectName(QStringLiteral("licenseAgreement"));
    setWindowTitle(QStringLiteral("Agree to %1's license").arg(manifest.name));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* seal = new QLabel(this);
    seal->setPixmap(Icons::icon(QStringLiteral("checkmark.seal"), ThemeColor::accent).pixmap(26, 26));
    heading->addWidget(seal);
    auto* title = new ThemedLabel(QStringLiteral("Agree to %1's license").arg(manifest.name), 15, ThemeColor::ink,
                                  QFont::DemiBold, this);
    title->setWordWrap(true);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto* license = new ThemedLabel(manifest.license, 12, ThemeColor::inkSecondary, QFont::Medium, this);
    license->setWordWrap(true);
    column->addWidget(license);
    auto* note = new ThemedLabel(manifest.licenseNote, 12.5, ThemeColor::inkSecondary, QFont::Normal, this);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("licenseNote"));
    column->addWidget(note);

    // Strict parsing makes malformed text invalid instead of repairing it. A relative path such as
    // "LICENSE.txt" parses as valid but has no scheme, so it gets no button either.
    // openLicenseLink applies its narrower test on the click.
    const QUrl link(manifest.licenseURL, QUrl::StrictMode);
    if (!manifest.licenseURL.isEmpty() && link.isValid() && !link.scheme().isEmpty()) {
        auto* read = new QPushButton(QStringLiteral("Read the full license"), this);
        read->setObjectName(QStringLiteral("licenseLink"));
        read->setFlat(true);
        read->setAutoDefault(false);
        read->setCursor(Qt::PointingHandCursor);
        QFont font = read->font();
        setTextSize(font, 12);
        font.setUnderline(true);
        read->setFont(font);
        read->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0; border: none; }"));
        QPalette palette = read->palette();
        palette.setColor(QPalette::ButtonText, Theme::color(ThemeColor::accent));
        read->setPalette(palette);
        connect(read, &QPushButton::clicked, this, [link] { openLicenseLink(link); });
        column->addWidget(read, 0, Qt::AlignLeft);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 12.5, this, ClickFocus::tabOnly);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* agree = accentButton(QStringLiteral("I agree"), {}, 12.5, this, ClickFocus::tabOnly);
    agree->setObjectName(QStringLiteral("agreeButton"));
    // Return agrees while the focus is elsewhere in the sheet. Cancel has auto-default turned off,
    // so it does not take over this role when it gets the focus.
    agree->setDefault(true);
    connect(agree, &QPushButton::clicked, this, [this, onAgree] { finishWith(onAgree); });
    buttons->addWidget(cancel);
    buttons->addWidget(agree);
    column->addLayout(buttons);
    fitHeight();
}

// --- Subject preview --------------------------------------------------------------------------------

namespace {

// The subject scaled to fit its square on the transparency checkerboard, never cropped.
class SubjectPicture : public QWidget {
public:
    SubjectPicture(const QImage& image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        // The sheet is 360 wide with margins of 20, which leaves 320 for this square.
        setFixedSize(300, 300);
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCheckerPicture(painter, rect(), &m_image,
                            {.radius = 12, .square = 8, .inset = 10, .outline = ThemeColor::hairline});
    }

private:
    // QImage shares its pixels between copies, so keeping one here does not duplicate the picture.
    QImage m_image;
};

} // namespace

SubjectPreviewSheet::SubjectPreviewSheet(const QImage& subject, std::function<void()> onGenerate,
                                         std::function<void()> onAdjust, std::function<void()> onCancel, QWidget* parent)
    : EditorSheet(std::move(onCancel), parent)
{
    setObjectName(QStringLiteral("subjectPreview"));
    setWindowTitle(QStringLiteral("This is what will be reconstructed"));
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new ThemedLabel(QStringLiteral("This is what will be reconstructed"), 15, ThemeColor::ink,
                                  QFont::DemiBold, this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* explanation = new ThemedLabel(QStringLiteral("Sculptory removed the background and will build a 3D model of "
                                                       "this subject only. The rest of the photo isn't used."),
                                        12, ThemeColor::inkSecondary, QFont::Normal, this);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    column->addWidget(new SubjectPicture(subject, this), 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 11.5, this, ClickFocus::tabOnly);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* adjust = quietButton(QStringLiteral("Adjust cutout"), {}, 11.5, this, ClickFocus::tabOnly);
    adjust->setObjectName(QStringLiteral("adjustButton"));
    adjust->setAutoDefault(false);
    // Going back to adjust counts as a finished choice, so the cancel action does not run when the
    // sheet closes.
    connect(adjust, &QPushButton::clicked, this, [this, onAdjust] { finishWith(onAdjust); });
    auto* generate = accentButton(QStringLiteral("Generate"), {}, 11.5, this, ClickFocus::tabOnly);
    generate->setObjectName(QStringLiteral("generateButton"));
    generate->setDefault(true);
    connect(generate, &QPushButton::clicked, this, [this, onGenerate] { finishWith(onGenerate); });
    // The row has only 320 pixels; the minimum widths stop the layout from squeezing a button
    // below the size its label needs.
    for (QPushButton* button : {cancel, adjust, generate})
        button->setMinimumWidth(button->sizeHint().width());
    buttons->addWidget(cancel);
    // The stretch takes the spare width, holding Cancel at the left and the other two together at
    // the right.
    buttons->addStretch(1);
    buttons->addWidget(adjust);
    buttons->addWidget(generate);
    column->addLayout(buttons);
    fitHeight();
}

} // namespace sculptory::ui::editor

#include "moc_IntakeSheets.cpp"
