#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace sculptory::app {

// Receives what the desktop hands the application (files and links to open, the request to
// quit) and reaches the application model only through hooks that the main window installs
// when it first appears. Files arriving earlier wait in `buffered`.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The quit question for a running job; returns true when the user keeps generating.
    using QuitPrompt = std::function<bool(const QString& title, const QString& message)>;

    explicit AppDelegate(QObject* parent = nullptr);

    // Hooks, installed once the main window shows; they stay for the life of the process.
    std::function<void(const QList<QUrl>&)> onOpen;
    // Saves the composer; false when it could not and the person, asked (only when `mayAsk`),
    // chose not to quit.
    std::function<bool(bool mayAsk)> autosave;
    std::function<std::optional<QString>()> runningJobName;
    // Stops a running engine with its whole process group, so that none outlives the
    // application (the next start would otherwise find a half-written model).
    std::function<void()> stopEngines;

    bool isHostingTests = false;
    QuitPrompt prompt;

    // Files and links to open: straight to `onOpen`, or kept until it exists.
    void open(const QList<QUrl>& urls);
    const QList<QUrl>& buffered() const { return m_buffered; }
    // Installs `onOpen` and hands it what was buffered, in arrival order.
    void installOpenHook(std::function<void(const QList<QUrl>&)> hook);

    // The quit request from the window or the menu: saves the composer, asks when a job is
    // generating, and answers whether the application may quit. When it may, the running
    // engine is stopped.
    bool shouldTerminate();
    // A quit that asks nothing (SIGTERM from the session): save and stop the engine.
    void terminateWithoutAsking();

    static QString quitTitle() { return QStringLiteral("Quit and stop 1 job?"); }
    static QString quitMessage(const QString& jobName);

private:
    QList<QUrl> m_buffered;
};

} // namespace sculptory::app
