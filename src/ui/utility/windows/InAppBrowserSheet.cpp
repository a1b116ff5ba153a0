/*
 * Shows one web page in a fixed-size modal sheet, with a stack that displays either the page or a
 * failure message. The constructor builds the header, wires the page's callbacks and starts the
 * load. A load ends once, by finishing, failing, timing out or being turned down at the start, and
 * m_finished makes whichever comes first the one that counts. Navigations are checked on the way:
 * some stay in the sheet, some go to the external browser and the rest are refused with a signal.
 */
#include "ui/utility/windows/InAppBrowserSheet.h"

#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"
#include "ui/utility/windows/WebPage.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

// Accepts http and https only. An empty address, or one such as "mailto:" or "file:", fails the
// test. Loading, navigation and opening externally all rely on it.
bool InAppBrowserSheet::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

InAppBrowserSheet::InAppBrowserSheet(const QString& title, const QUrl& url, QWidget* parent)
    : QDialog(parent)
    , m_url(url)
    , m_stack(new QStackedWidget(this))
    , m_failure(new QLabel(this))
    , m_timeout(new QTimer(this))
{
    setObjectName(QStringLiteral("inAppBrowser"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 680);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new FilledPanel(ThemeColor::panelRaised, this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    auto* heading = new ThemedLabel(title, pixelFont(13, QFont::DemiBold), ThemeColor::ink, header);
    heading->setObjectName(QStringLiteral("title"));
    row->addWidget(heading);
    row->addStretch(1);
    auto* open = new HoverIconButton(QStringLiteral("safari"), ThemeColor::inkSecondary, 14, 1.12, header);
    open->setObjectName(QStringLiteral("openInBrowser"));
    open->setToolTip(QStringLiteral("Open in your browser"));
    open->setAccessibleName(QStringLiteral("Open in your browser"));
    connect(open, &QAbstractButton::clicked, this, [this] { openInBrowser(m_url); });
    row->addWidget(open);
    auto* done = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Done"), 13, header);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    column->addWidget(header);
    column->addWidget(new HairlineRule(this));

    QString why;
    // Without a page the sheet still works as a message with a way out to the browser. The reason
    // goes to the log, and startLoading() shows the user a general text.
    m_page = makeWebPage(this, &why);
    if (m_page) {
        m_page->acceptNavigation = [this](const WebPage::Navigation& navigation) {
            return acceptNavigation(navigation.url, navigation.linkClicked, navigation.mainFrame);
        };
        // Links that ask for a new window open in the browser instead.
        m_page->newWindowRequested = [this](const QUrl& address) {
            if (isWebAddress(address))
                openInBrowser(address);
            else
                emit navigationRefused(address);
        };
        m_page->loadFinished = [this](bool ok) {
            // After a timeout, stopping the page may report a failed load. The flag is already set
            // by then, so that report cannot replace the timeout message.
            if (m_finished)
                return;
            m_finished = true;
            m_timeout->stop();
            if (!ok)
                showFailure(QStringLiteral("The page could not be loaded. Check your connection, or open it in your browser."));
        };
        m_stack->addWidget(m_page->view());
    } else {
        qWarning("The in-app browser cannot show pages: %s", qPrintable(why));
    }
    m_failure->setObjectName(QStringLiteral("loadFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setMargin(32);
    m_failure->setFont(pixelFont(12.5));
    m_stack->addWidget(m_failure);
    column->addWidget(m_stack, 1);

    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kLoadTimeout);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_finished)
            return;
        m_finished = true; // the stop below ends the load as failed; this message stays
        // The page exists here, because startLoading() starts this timer only after checking for
        // it.
        m_page->stop();
        showFailure(QStringLiteral("The page took too long to load. Open it in your browser, or try again later."));
    });
    m_done = done;
    startLoading();
}

InAppBrowserSheet::~InAppBrowserSheet() = default;

// Null when no page could be made, so callers have to check.
QWidget* InAppBrowserSheet::webView() const
{
    return m_page ? m_page->view() : nullptr;
}

// Where each navigation goes: the sheet's own site stays in the sheet, other web addresses
// go to the browser, anything else goes nowhere.
bool InAppBrowserSheet::acceptNavigation(const QUrl& url, bool linkClicked, bool mainFrame)
{
    if (!isWebAddress(url)) {
        emit navigationRefused(url);
        return false;
    }
    // Links the user follows to another site leave the sheet: the sheet is branded as the
    // maker's and shows no address bar.
    if (mainFrame && linkClicked && url.host() != m_url.host()) {
        openInBrowser(url);
        return false;
    }
    // What remains loads here: links within the same host, and web navigations that are not a
    // followed link in the main frame, such as redirects and embedded frames.
    return true;
}

void InAppBrowserSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Return presses Done until the user clicks into the page.
    m_done->setFocus();
}

// The stack decides, not the label: a message left from an earlier attempt is not reported while
// the page is showing.
QString InAppBrowserSheet::failureText() const
{
    return m_stack->currentWidget() == m_failure ? m_failure->text() : QString();
}

void InAppBrowserSheet::setLoadTimeout(std::chrono::milliseconds timeout)
{
    // The new interval takes effect by loading the page again from the start, which also clears
    // the result of the attempt before.
    m_timeout->setInterval(timeout);
    startLoading();
}

void InAppBrowserSheet::startLoading()
{
    // Reopens the load for a new attempt. The two early exits below set the flag again, since no
    // page result or timeout is to follow them.
    m_finished = false;
    if (!isWebAddress(m_url)) {
        m_finished = true;
        emit navigationRefused(m_url);
        showFailure(QStringLiteral("This address cannot be shown here."));
        return;
    }
    if (!m_page) {
        m_finished = true;
        showFailure(QStringLiteral("Pages can't be shown here on this computer. Open it in your browser."));
        return;
    }
    m_stack->setCurrentWidget(m_page->view());
    m_page->load(m_url);
    m_timeout->start();
}

void InAppBrowserSheet::showFailure(const QString& text)
{
    m_failure->setText(text);
    // The colour is taken from the theme each time a failure is shown.
    QPalette palette = m_failure->palette();
    palette.setColor(QPalette::WindowText, Theme::color(ThemeColor::inkSecondary));
    m_failure->setPalette(palette);
    m_stack->setCurrentWidget(m_failure);
}

void InAppBrowserSheet::openInBrowser(const QUrl& url)
{
    // Tested again here because the header button passes the sheet's own address without a check.
    // A handler in openExternally, when set, takes the place of the desktop's browser.
    if (!isWebAddress(url))
        return;
    if (openExternally)
        openExternally(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace sculptory::ui::windows

#include "moc_InAppBrowserSheet.cpp"
