#include "PreviewView.h"

#include "PreviewSource.h"
#include "PreviewScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <unistd.h>

namespace sculptory::preview {

namespace {

constexpr auto kPageName = "viewer.html";

// Lets the page read files inside its own folder and the data it made itself (data: and
// blob: URLs); everything else, every network address included, is refused.
class PageFolderOnly : public QWebEngineUrlRequestInterceptor {
public:
    PageFolderOnly(const QString& folder, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_folder(QDir(folder).canonicalPath() + QLatin1Char('/'))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return;
        if (url.isLocalFile()) {
            const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
            if (!path.isEmpty() && path.startsWith(m_folder))
                return;
        }
        info.block(true);
    }

private:
    QString m_folder;
};

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1e6, 'f', 0); }

} // namespace

PreviewView::PreviewView(const QString& pageFolder, QWidget* parent)
    : QWebEngineView(parent)
    , m_pageFolder(pageFolder)
{
    // A profile of its own, kept in memory only, so the preview leaves no cache or cookies.
    auto* profile = new QWebEngineProfile(this);
    profile->setUrlRequestInterceptor(new PageFolderOnly(pageFolder, profile));
    m_page = new QWebEnginePage(profile, this);
    setPage(m_page);

    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page()->setBackgroundColor(Qt::transparent);

    connect(this, &QWebEngineView::loadFinished, this, &PreviewView::pageLoaded);
}

PreviewView::~PreviewView()
{
    // A page must go before its profile, which was made (and would be deleted) first.
    delete m_page;
}

void PreviewView::allowSoftwareWebGl()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --ignore-gpu-blocklist");
}

void PreviewView::allowRunningAsRoot()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString PreviewView::installedPageFolder()
{
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {program + QStringLiteral("/../share/sculptory/preview"),
                                     program + QStringLiteral("/share/sculptory/preview")}) {
        if (QFileInfo::exists(candidate + QLatin1Char('/') + QLatin1String(kPageName)))
            return QDir(candidate).canonicalPath();
    }
    return {};
}

void PreviewView::prepare(const QString& filePath)
{
    const QString page = m_pageFolder + QLatin1Char('/') + QLatin1String(kPageName);
    if (m_pageFolder.isEmpty() || !QFileInfo::exists(page)) {
        emit prepared(tr("Preview viewer missing."));
        return;
    }

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        emit prepared(tr("The file “%1” could not be read: %2.").arg(QFileInfo(filePath).fileName(), file.errorString()));
        return;
    }
    if (file.size() > kMaximumFileBytes) {
        emit prepared(tr("This model is too large to preview (%1 MB; previews open files up to %2 MB).")
                          .arg(megabytes(file.size()), megabytes(kMaximumFileBytes)));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        emit prepared(tr("The file “%1” could not be read: %2.").arg(QFileInfo(filePath).fileName(), file.errorString()));
        return;
    }
    if (bytes.isEmpty()) {
        emit prepared(tr("The file “%1” is empty: it holds no model to preview.").arg(QFileInfo(filePath).fileName()));
        return;
    }

    const QString extension = pageExtension(filePath);
    if (!needsProgramReader(extension)) {
        loadPage(loadStatement(bytes, extension));
        return;
    }
    // Read with the parts beside it, off the GUI thread, and shown as one GLB.
    QPointer<PreviewView> self(this);
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, bytes, extension] {
        watcher->deleteLater();
        if (!self)
            return;
        // A file the program cannot read goes to the page as it is: the page says in its own
        // words what is wrong with it.
        const std::optional<QByteArray> glb = watcher->result();
        self->loadPage(glb ? loadStatement(*glb, QStringLiteral("glb")) : loadStatement(bytes, extension));
    });
    watcher->setFuture(QtConcurrent::run([filePath] { return asGlb(filePath); }));
}

void PreviewView::loadPage(const QString& script)
{
    const QString page = m_pageFolder + QLatin1Char('/') + QLatin1String(kPageName);
    m_pendingScript = script;
    m_hasPending = true;
    m_waiting = true;
    QPointer<PreviewView> self(this);
    QTimer::singleShot(kTimeoutMilliseconds, this, [self] {
        if (self && self->m_waiting)
            self->finish(tr("The preview did not finish loading within %1 seconds.").arg(kTimeoutMilliseconds / 1000));
    });
    load(QUrl::fromLocalFile(page));
}

void PreviewView::pageLoaded(bool ok)
{
    if (!ok) {
        // The data stays pending: a later finished load of the page still receives it.
        finish(tr("The preview page could not be loaded."));
        return;
    }
    if (!m_hasPending) {
        finish({});
        return;
    }
    const QString script = std::exchange(m_pendingScript, QString());
    m_hasPending = false;
    QPointer<PreviewView> self(this);
    page()->runJavaScript(script, [self](const QVariant&) {
        if (self)
            self->finish({});
    });
}

void PreviewView::finish(const QString& error)
{
    if (!m_waiting)
        return; // the preparation has already been answered
    m_waiting = false;
    emit prepared(error);
}

} // namespace sculptory::preview

#include "moc_PreviewView.cpp"
