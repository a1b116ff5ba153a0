#pragma once

// One web page of the maker's site in a sheet: a header with the title, "Open in your browser"
// and Done over a web view (made by the web page plug-in, see WebPage.h). Only http and https pages load inside the sheet; a link to another
// site opens in the user's browser, and a link of any other kind (file:, javascript:, …) is
// refused. A page that has not finished loading after a minute is stopped and the sheet says
// so; the header stays usable throughout.

#include <QDialog>
#include <QUrl>

#include <chrono>
#include <functional>

#include <memory>

class QLabel;
class QStackedWidget;
class QTimer;

namespace sculptory::ui::windows {

class WebPage;

class InAppBrowserSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadTimeout{60'000};

    InAppBrowserSheet(const QString& title, const QUrl& url, QWidget* parent = nullptr);
    ~InAppBrowserSheet() override;

    // Whether a page may be shown inside the sheet at all.
    static bool isWebAddress(const QUrl& url);

    const QUrl& url() const { return m_url; }
    // The page's view (a QWebEngineView), or null when the web page plug-in could not be
    // loaded and the sheet says so instead.
    QWidget* webView() const;
    // The message shown in place of a page that could not be loaded; empty while none is.
    QString failureText() const;

    // Hands an address to the user's browser; the desktop's opener unless a test sets one.
    std::function<void(const QUrl&)> openExternally;
    // Starts the load over with another time limit (tests).
    void setLoadTimeout(std::chrono::milliseconds timeout);

signals:
    // A link the sheet would not follow: not http or https.
    void navigationRefused(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool acceptNavigation(const QUrl& url, bool linkClicked, bool mainFrame);
    void startLoading();
    void showFailure(const QString& text);
    void openInBrowser(const QUrl& url);

    QUrl m_url;
    std::unique_ptr<WebPage> m_page;
    QStackedWidget* m_stack;
    QLabel* m_failure;
    QWidget* m_done = nullptr;
    QTimer* m_timeout;
    bool m_finished = false;
};

} // namespace sculptory::ui::windows
