#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// What the main window does when the application's work moves, from the moment its content
// first appears: a generation that starts opens the Activity window and starts sampling the
// engine's processes, and one that ends stops the sampling; a weights download or a
// retopology run that starts opens the Activity window; every new memory reading lets an
// engine waiting for room take over. Only changes count: what is already under way when the
// reactions begin opens nothing. (A waiting update installs itself when the work ends: the
// application model sees to that.)
class WindowReactions : public QObject {
    Q_OBJECT

public:
    WindowReactions(app::AppModel& model, std::function<void()> openActivity, QObject* parent = nullptr);

private:
    void phaseMoved();
    void downloadsMoved();
    void retopologyMoved();
    void memoryMoved();

    app::AppModel& m_model;
    std::function<void()> m_openActivity;
    bool m_generating;
    bool m_downloading;
    bool m_retopologising;
    std::optional<int> m_memoryPercent;
};

} // namespace sculptory::ui
