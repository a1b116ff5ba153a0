#pragma once

#include <QObject>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

// Announces, once per turn of the event loop, that something the engine manager shows may have
// changed: install states, pack installers, the install failure, health, territory answers,
// the default engine, developer mode, the workspace, free space or the generation phase.
// The engine views recompute everything they show from the model when it fires.
class EngineWatch : public QObject {
    Q_OBJECT
public:
    explicit EngineWatch(app::AppModel& model, QObject* parent = nullptr);
signals:
    void changed();

private:
    void poke();
    bool m_pending = false;
};

} // namespace sculptory::ui::settings
