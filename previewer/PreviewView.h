#pragma once

#include <QString>
#include <QWebEngineView>

namespace sculptory::preview {

// A web view that shows one model file through the bundled preview page (viewer.html and
// the three.js scripts beside it). `prepare` reads the file, loads the page and, once the
// page has finished loading, hands it the file as Base64 text with its extension; `prepared`
// then reports the outcome exactly once (an empty error on success).
//
// The page can reach nothing but its own folder: every other request (another file, any
// network address) is refused before it is made, besides the page's own content policy.
class PreviewView : public QWebEngineView {
    Q_OBJECT
public:
    // Files larger than this are not previewed: the page holds the whole model in memory,
    // twice over as text, and Chromium's message limits are not far above.
    static constexpr qint64 kMaximumFileBytes = qint64(256) << 20;
    // A page that neither finishes nor fails within this time ends the wait.
    static constexpr int kTimeoutMilliseconds = 60'000;

    explicit PreviewView(const QString& pageFolder, QWidget* parent = nullptr);
    ~PreviewView() override;

    void prepare(const QString& filePath);

    // Asks Chromium to draw WebGL with whatever OpenGL the machine has, software renderers
    // such as llvmpipe included (Chromium refuses them by default, and the page then shows
    // nothing). Call before the application object is made.
    static void allowSoftwareWebGl();

    // Chromium refuses to start its sandbox as root and ends the whole program (a file
    // manager run as root opens files with us): as root only, the sandbox is switched off
    // through Qt's documented QTWEBENGINE_DISABLE_SANDBOX. Call before the application
    // object is made.
    static void allowRunningAsRoot();

    // Where the preview page is installed beside the program (or in its build tree); empty
    // when it is missing.
    static QString installedPageFolder();

signals:
    void prepared(const QString& error);

private:
    // Loads the page and, once it has loaded, runs `script` (the load statement) in it.
    void loadPage(const QString& script);
    void pageLoaded(bool ok);
    void finish(const QString& error);

    QWebEnginePage* m_page = nullptr;
    QString m_pageFolder;
    QString m_pendingScript; // the load statement while it waits for the page
    bool m_hasPending = false;
    bool m_waiting = false;
};

} // namespace sculptory::preview
