#pragma once

#include <QElapsedTimer>
#include <QObject>

class QListView;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::program {

// With SCULPTORY_STARTUP_PROBE set, reports on standard error the first frame of the project
// list and the first frame that shows the library's projects (the start-up benchmark reads
// both); when the value is "quit", the program ends after the second, or after the first
// when the library is empty.
class StartupProbe : public QObject {
public:
    StartupProbe(QListView* list, const app::AppModel& model, bool quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* m_list;
    const app::AppModel& m_model;
    bool m_quit;
    bool m_firstFrameSeen = false;
    QElapsedTimer m_clock;
};

} // namespace sculptory::program
