// The web page plug-in: the one piece of the program that links Qt WebEngine. The program
// loads it when it first shows a page (ui/utility/windows/WebPage.h), so that starting the
// program loads neither Chromium's libraries nor the OpenGL context WebEngine shares.

#include "ui/utility/windows/WebPage.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace QtWebEngineCore {
// Sets up what WebEngine needs of the application (the OpenGL context its views share);
// run here because the program started without WebEngine.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

namespace sculptory::ui::windows {

namespace {

class EngineWebPage : public WebPage {
public:
    explicit EngineWebPage(QWidget* parent)
        // Off the record: each page starts afresh and leaves nothing on disk.
        : m_profile(new QWebEngineProfile)
        , m_view(new QWebEngineView(parent))
    {
        m_view->setPage(new Page(m_profile, *this, m_view));
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (loadFinished)
                loadFinished(ok);
        });
    }

    ~EngineWebPage() override
    {
        // The view and its page must go before the profile they were made with.
        delete m_view;
        delete m_profile;
    }

    QWidget* view() override { return m_view; }
    void load(const QUrl& url) override { m_view->load(url); }
    void stop() override { m_view->stop(); }

private:
    class Page : public QWebEnginePage {
    public:
        Page(QWebEngineProfile* profile, EngineWebPage& owner, QObject* parent)
            : QWebEnginePage(profile, parent)
            , m_owner(owner)
        {
        }

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
        {
            return !m_owner.acceptNavigation || m_owner.acceptNavigation({url, type == NavigationTypeLinkClicked, isMainFrame});
        }

        // A link that asks for a new window: its address goes to the owner once known.
        QWebEnginePage* createWindow(WebWindowType) override
        {
            auto* handoff = new QWebEnginePage(profile(), this);
            connect(handoff, &QWebEnginePage::urlChanged, this, [this, handoff](const QUrl& url) {
                if (m_owner.newWindowRequested)
                    m_owner.newWindowRequested(url);
                handoff->deleteLater();
            });
            return handoff;
        }

    private:
        EngineWebPage& m_owner;
    };

    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
};

} // namespace

} // namespace sculptory::ui::windows

extern "C" Q_DECL_EXPORT sculptory::ui::windows::WebPage* sculptoryMakeWebPage(QWidget* parent)
{
    static const bool initialized = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    (void)initialized;
    return new sculptory::ui::windows::EngineWebPage(parent);
}
