/*
 * Builds a fixed-width window as one vertical column and reacts to what is clicked in it. The
 * version line has no click signal of its own, so an event filter and a single-shot timer tell a
 * short press, which opens the diagnostics popover, from a long one, which flips the developer
 * options. The link rows and footer links open sheets that delete themselves on close, and the
 * latest is remembered in a guarded pointer. The update status follows signals from the updater.
 * The text helpers split a version string into a plain version and a beta badge.
 */
#include "ui/utility/windows/AboutWindow.h"

#include "app/AppModel.h"
#include "app/UpdaterService.h"
#include "app/system/FileReveal.h"
#include "app/system/ModelDiagnostics.h"
#include "app/system/RunningBuild.h"
#include "app/system/SupportLinks.h"
#include "core/AppSettings.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/ThemedLabel.h"
#include "ui/utility/windows/InAppBrowserSheet.h"
#include "ui/utility/windows/LicensesSheet.h"
#include "ui/utility/windows/WebViewSupport.h"
#include "ui/utility/windows/WhatsNewSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

namespace {

// The trailing dot matters: betaLabel() needs it to find the number, while displayVersion() cuts
// at "-beta" without it. A version such as "1.0-beta" therefore loses its suffix on display and
// gets no badge.
const QString kBetaMarker = QStringLiteral("-beta.");

QString shortOrUnknown(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("?");
}

// One link of the card: icon, title, chevron; a faint fill while the pointer is over it.
class AboutRow : public QAbstractButton {
public:
    AboutRow(const QString& title, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        // The button's own text holds the title, and paintEvent() draws it from there. The
        // accessible name is set as well because the row paints itself.
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        repaintWithTheme(this);
    }
    // With the fixed vertical policy this hint decides the row height, 35 pixels. The width
    // matches the card, 340 - 48 = 292.
    QSize sizeHint() const override { return {292, 18 + 17}; }

protected:
    void enterEvent(QEnterEvent*) override { m_hovering = true, update(); }
    void leaveEvent(QEvent*) override { m_hovering = false, update(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeColor(ThemeColor::ink, m_hovering ? 0.05 : 0));
        // Everything is placed from this 12-pixel inset. In a 292-wide row the icon covers x 14 to
        // 29, the text starts at 42, just past the divider's 40-pixel inset, and the chevron
        // covers 268 to 279. The text area ends at 263, so a long title stops short of the
        // chevron.
        const QRect inner = rect().adjusted(12, 0, -12, 0);
        Icons::icon(m_symbol, ThemeColor::accent).paint(&painter, QRect(inner.left() + 2, inner.center().y() - 8, 16, 16));
        painter.setFont(pixelFont(13));
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(inner.adjusted(30, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        Icons::icon(QStringLiteral("chevron.right"), ThemeColor::inkTertiary)
            .paint(&painter, QRect(inner.right() - 11, inner.center().y() - 6, 12, 12));
    }

private:
    QString m_symbol;
    bool m_hovering = false;
};

// The rounded card that holds the link rows.
class LinkCard : public QWidget {
public:
    explicit LinkCard(QWidget* parent)
        : QWidget(parent)
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
        // pixels and keeps it inside the widget. Without it the antialiased line would blur and
        // its outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, Theme::color(ThemeColor::card));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(path);
    }
};

// The divider between rows, inset 40 points on its leading side.
QWidget* insetDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(40, 0, 0, 0);
    row->addWidget(new HairlineRule(holder));
    return holder;
}

// The beta badge: its text on a soft orange capsule.
class BetaBadge : public QLabel {
public:
    BetaBadge(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setObjectName(QStringLiteral("betaBadge"));
        setFont(pixelFont(10.5, QFont::DemiBold));
        setContentsMargins(6, 1, 6, 1);
        // Both badge colours are fixed values rather than theme colours, so the badge looks the
        // same in every theme and needs no repaint when the theme changes.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.62f, 0.38f, 0.0f));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.96f, 0.65f, 0.14f, 0.22f));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter must end before the label paints its text, because Qt allows only one active
        // painter on a widget at a time. The order also puts the capsule behind the text.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Keeps any pre-release suffix, which is why the clipboard copy uses it rather than
// displayVersion(). With neither part known it gives "Version ? (?)".
QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build)
{
    return QStringLiteral("Version ") + shortOrUnknown(shortVersion) + QStringLiteral(" (") + shortOrUnknown(build)
           + QLatin1Char(')');
}

QString displayVersion(const std::optional<QString>& shortVersion, const std::optional<QString>& build)
{
    // Works on a copy and leaves a missing version missing, so versionText() still turns it into
    // "?". In "0.9.326-beta.4" the suffix is found at 7 and the first seven characters, "0.9.326",
    // remain.
    std::optional<QString> shown = shortVersion;
    if (shown) {
        const qsizetype beta = shown->indexOf(QStringLiteral("-beta"));
        if (beta >= 0)
            shown = shown->left(beta);
    }
    return versionText(shown, build);
}

std::optional<QString> betaLabel(const std::optional<QString>& shortVersion)
{
    // A missing version becomes an empty string, in which the marker is not found, so it takes the
    // same way out as a release version. For "0.9.326-beta.4" the marker starts at 7 and is 6
    // long, so the text from 13 on, "4", gives "Beta 4".
    const QString text = shortVersion.value_or(QString());
    const qsizetype at = text.indexOf(kBetaMarker);
    if (at < 0)
        return std::nullopt;
    return QStringLiteral("Beta ") + text.mid(at + kBetaMarker.size());
}

std::optional<QString> AboutWindow::runningVersion()
{
    return app::runningVersion();
}

std::optional<QString> AboutWindow::runningBuild()
{
    return app::runningBuild();
}

AboutWindow::AboutWindow(app::AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_model(model)
{
    // No minimise or zoom: the window keeps only its close button.
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Sculptory"));
    setAutoFillBackground(true);
    // The palette holds a resolved colour and does not follow the theme by itself, so the same
    // step runs once now and again at every theme change.
    const auto applyPanel = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        setPalette(palette);
    };
    applyPanel();
    connect(&Theme::instance(), &Theme::changed, this, applyPanel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 18);
    column->setSpacing(0);
    // The window is held at the layout's size hint. It cannot be resized by hand, and it grows or
    // shrinks by itself when the update status or the toast appears or disappears.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(96, 96);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the label stays empty but keeps its 96 by 96 space, so the rest
    // of the column does not move up.
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(96, 96));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // In the interface's own face: the desktop's serif fallback reads as a different program.
    auto* name = new ThemedLabel(QStringLiteral("Sculptory"), pixelFont(26, QFont::DemiBold), ThemeColor::ink, this);
    name->setObjectName(QStringLiteral("productName"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    const std::optional<QString> version = runningVersion();
    const std::optional<QString> build = runningBuild();
    m_versionLine = new QWidget(this);
    m_versionLine->setObjectName(QStringLiteral("versionLine"));
    m_versionLine->setToolTip(QStringLiteral("Click for diagnostics"));
    m_versionLine->setCursor(Qt::PointingHandCursor);
    auto* versionRow = new QHBoxLayout(m_versionLine);
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->setSpacing(6);
    auto* versionLabel
        = new ThemedLabel(displayVersion(version, build), pixelFont(12), ThemeColor::inkSecondary, m_versionLine);
    versionLabel->setObjectName(QStringLiteral("version"));
    versionRow->addWidget(versionLabel);
    // The label beside it shows the version without its suffix; the badge brings the beta number
    // back. A release version adds no badge, and the label alone is centred.
    if (const std::optional<QString> beta = betaLabel(version))
        versionRow->addWidget(new BetaBadge(*beta, m_versionLine));
    // Mouse events must reach the line itself, since the filter below watches only that widget.
    // This runs after the label and badge have been added; a part added later would need the same
    // attribute, or presses on it would be delivered to that part first.
    for (QWidget* part : m_versionLine->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_versionLine->installEventFilter(this);
    column->addWidget(m_versionLine, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    auto* update = new LinkText(QStringLiteral("Check for Updates\u2026"), 11.5, ThemeColor::accent, this);
    update->setObjectName(QStringLiteral("checkForUpdates"));
    app::UpdaterService& updater = model.updater();
    update->setEnabled(updater.canCheckForUpdates());
    // The updater can change its readiness while the window is open, so the link is set once from
    // the current value and then kept in step. The link is the context object, so the connection
    // ends with it.
    connect(&updater, &app::UpdaterService::canCheckForUpdatesChanged, update,
            [update, &updater] { update->setEnabled(updater.canCheckForUpdates()); });
    connect(update, &QAbstractButton::clicked, &updater, &app::UpdaterService::checkForUpdates);
    column->addWidget(update, 0, Qt::AlignHCenter);
    // How the last check went ("Checking for updates…", "Sculptory is up to date.", why not).
    auto* updateStatus = new ThemedLabel(updater.statusText(), pixelFont(11), ThemeColor::inkSecondary, this);
    updateStatus->setObjectName(QStringLiteral("updateStatus"));
    updateStatus->setAlignment(Qt::AlignHCenter);
    updateStatus->setWordWrap(true);
    // Hidden rather than left blank, because a hidden widget takes no room in the layout while an
    // empty label would still hold a line open.
    updateStatus->setVisible(!updater.statusText().isEmpty());
    connect(&updater, &app::UpdaterService::outcomeChanged, updateStatus, [updateStatus, &updater] {
        updateStatus->setText(updater.statusText());
        updateStatus->setVisible(!updater.statusText().isEmpty());
    });
    // Across the whole column, so a sentence that wraps is given the height of all its lines.
    column->addWidget(updateStatus);

    m_toast = new ThemedLabel(QString(), pixelFont(11), ThemeColor::accent, this);
    m_toast->setObjectName(QStringLiteral("toast"));
    m_toast->setContentsMargins(0, 4, 0, 0);
    m_toast->hide();
    column->addWidget(m_toast, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* privacy = new QWidget(this);
    auto* privacyRow = new QHBoxLayout(privacy);
    privacyRow->setContentsMargins(0, 0, 0, 0);
    privacyRow->setSpacing(4);
    auto* lock = new QLabel(privacy);
    lock->setPixmap(Icons::icon(QStringLiteral("lock"), ThemeColor::inkTertiary).pixmap(12, 12));
    privacyRow->addWidget(lock);
    privacyRow->addWidget(new ThemedLabel(QStringLiteral("Runs entirely on your computer. Nothing is uploaded."),
                                          pixelFont(11), ThemeColor::inkTertiary, privacy));
    column->addWidget(privacy, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    const core::UserDefaults& defaults = model.defaults();
    struct Link {
        const char* title;
        const char* symbol;
        QString sheetTitle;
        QUrl url;
    };
    // The addresses are worked out from the defaults once, while the window is being built. The
    // rows keep those values for as long as this window exists.
    const Link links[] = {
        {"Help", "questionmark.circle", QStringLiteral("Sculptory Help"), app::SupportLinks::help(defaults)},
        {"Get Support", "bubble.left.and.bubble.right", QStringLiteral("Sculptory Support"), app::SupportLinks::contact(defaults)},
        {"Send Feedback", "envelope", QStringLiteral("Sculptory Feedback"), app::SupportLinks::feedback(defaults)},
        {"Suggest a Feature", "lightbulb", QStringLiteral("Sculptory Ideas"), app::SupportLinks::wishlist(defaults)},
    };
    auto* card = new LinkCard(this);
    card->setObjectName(QStringLiteral("links"));
    card->setFixedWidth(340 - 48);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    bool first = true;
    for (const Link& link : links) {
        // A divider goes before every row but the first, so the four rows get three dividers and
        // none touches the card's edge.
        if (!first)
            cardColumn->addWidget(insetDivider(card));
        first = false;
        auto* row = new AboutRow(QString::fromUtf8(link.title), QString::fromUtf8(link.symbol), card);
        // Copied out because the click handler runs long after the array has gone out of scope.
        // The handler captures these values, not the loop's reference.
        const QString sheetTitle = link.sheetTitle;
        const QUrl url = link.url;
        connect(row, &QAbstractButton::clicked, this, [this, sheetTitle, url] { openPage(sheetTitle, url); });
        cardColumn->addWidget(row);
    }
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    auto* history = new LinkText(QStringLiteral("Version History"), 11, ThemeColor::inkSecondary, this);
    history->setObjectName(QStringLiteral("versionHistoryLink"));
    connect(history, &QAbstractButton::clicked, this, &AboutWindow::openHistory);
    auto* licences = new LinkText(QStringLiteral("Licences & Attributions"), 11, ThemeColor::inkSecondary, this);
    licences->setObjectName(QStringLiteral("licencesLink"));
    connect(licences, &QAbstractButton::clicked, this, &AboutWindow::openLicences);
    footer->addStretch(1);
    footer->addWidget(history);
    footer->addWidget(new ThemedLabel(QStringLiteral("\u00B7"), pixelFont(11), ThemeColor::inkTertiary, this));
    footer->addWidget(licences);
    footer->addStretch(1);
    column->addLayout(footer);

    // 340 wide; the height follows the content.
    auto* strut = new QWidget(this);
    // The strut has no height and the column no spacing, so it sets a minimum width without adding
    // anything visible below the footer.
    strut->setFixedSize(340, 0);
    column->addWidget(strut);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldToToggle);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // Marked before the toggle so that the release which ends this press is not also taken for
        // a click.
        m_held = true;
        toggleDeveloperOptions();
    });
}

// Visibility here is the effective one: with the window itself hidden this gives an empty string,
// even if a message was set a moment ago.
QString AboutWindow::toast() const
{
    return m_toast->isVisible() ? m_toast->text() : QString();
}

// Follows a press on the version line. A left press starts the timer, too much movement stops it,
// and a release while it still runs counts as a click. Handled events return true and go no
// further; other buttons and event types fall through to the base class.
bool AboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_versionLine)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressAt = mouse->globalPosition().toPoint();
        m_held = false;
        m_hold.start();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the horizontal plus the vertical movement since the press: 6 across and
        // 5 down makes 11 and cancels, exactly 10 does not. Cancelling is final for this press.
        // Moving back does not restart the timer, and the release is then no click either.
        if (m_hold.isActive() && (mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() > 10)
            m_hold.stop();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Must be read before the timer is stopped on the next line. A running timer means that
        // neither the hold time has passed nor the pointer has strayed. The release must also fall
        // inside the line, so sliding off its edge by a few pixels opens nothing.
        const bool click = m_hold.isActive();
        m_hold.stop();
        // A hold already toggled; a short press is a click.
        if (click && !m_held && m_versionLine->rect().contains(mouse->position().toPoint()))
            openDiagnostics();
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void AboutWindow::toggleDeveloperOptions()
{
    core::AppSettings& settings = m_model.settings();
    // The message below reads the setting back after the change, so it reports the state that is
    // now in force rather than the one asked for.
    settings.setDebugMode(!settings.debugMode());
    showToast(settings.debugMode() ? QStringLiteral("Developer options on. See Settings, Advanced.")
                                   : QStringLiteral("Developer options hidden."));
}

void AboutWindow::showToast(const QString& text)
{
    // The label is set before it is shown, so the window grows once, to the height of the new
    // text. The timer below has the label as its context and is dropped if the window is destroyed
    // first.
    m_toast->setText(text);
    m_toast->show();
    // Every toggle clears the line three seconds later, whatever it shows by then.
    QTimer::singleShot(kToastDuration, m_toast, [toast = m_toast] { toast->hide(); });
}

// The popover deletes itself on closing, so the returned pointer is good only while it is open. It
// is not kept in m_sheet, unlike the sheets opened below.
QWidget* AboutWindow::openDiagnostics()
{
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("diagnosticsPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(220);
    popover->setAutoFillBackground(true);
    QPalette palette = popover->palette();
    palette.setColor(QPalette::Window, Theme::color(ThemeColor::panelRaised));
    popover->setPalette(palette);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(2);
    auto* heading = new ThemedLabel(QStringLiteral("DIAGNOSTICS"), pixelFont(10, QFont::DemiBold),
                                    ThemeColor::inkTertiary, popover);
    QFont tracked = heading->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(tracked);
    heading->setContentsMargins(10, 8, 10, 4);
    column->addWidget(heading);
    const auto item = [&](const QString& title, const QString& name, std::function<void()> action) {
        auto* button = new QPushButton(title, popover);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFont(pixelFont(12.5));
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
        // The popover and the action are captured by value because the click comes after this
        // function has returned, when the enclosing lambda's references are no longer valid. The
        // action runs before close(), which sets off the popover's deletion.
        connect(button, &QPushButton::clicked, popover, [popover, action = std::move(action)] {
            action();
            popover->close();
        });
        column->addWidget(button);
    };
    const auto copy = [](const QString& text) {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    item(QStringLiteral("Copy version"), QStringLiteral("copyVersion"),
         [copy] { copy(versionText(runningVersion(), runningBuild())); });
    item(QStringLiteral("Copy diagnostics"), QStringLiteral("copyDiagnostics"),
         [this, copy] { copy(app::diagnosticsSummary(m_model)); });
    item(QStringLiteral("Show logs in Folder"), QStringLiteral("revealLogs"), [this] {
        // The file manager is asked without waiting; the revealer lives with the window.
        auto* reveal = findChild<app::DesktopFileReveal*>();
        if (!reveal)
            reveal = new app::DesktopFileReveal(QDBusConnection::sessionBus(), {}, this);
        app::showLogs(*reveal, app::currentLogsLocation(m_model));
    });
    popover->adjustSize();
    popover->move(m_versionLine->mapToGlobal(QPoint(m_versionLine->width() / 2 - popover->width() / 2,
                                                    m_versionLine->height() + 4)));
    popover->show();
    return popover;
}

// Callers must expect null, which means the address was handed to the desktop. Otherwise the sheet
// belongs to this window and deletes itself on close; m_sheet is a QPointer and clears itself when
// that happens.
QWidget* AboutWindow::openPage(const QString& title, const QUrl& url)
{
    if (!WebViewSupport::available()) {
        QDesktopServices::openUrl(url);
        return nullptr;
    }
    auto* sheet = new InAppBrowserSheet(title, url, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    m_sheet = sheet;
    return sheet;
}

QWidget* AboutWindow::openHistory()
{
    auto* sheet = new ReleaseHistoryView(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    m_sheet = sheet;
    return sheet;
}

QWidget* AboutWindow::openLicences()
{
    // The licences sheet is given the application model as well as its parent, so the model must
    // outlive it. The window already depends on that through its own reference.
    auto* sheet = new LicensesSheet(m_model, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    m_sheet = sheet;
    return sheet;
}

} // namespace sculptory::ui::windows

#include "moc_AboutWindow.cpp"
