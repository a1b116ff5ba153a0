#pragma once

#include <QObject>

class QListView;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::program {

// With SCULPTORY_STARTUP_PROBE set, reports on standard error the first frame of the window
// (the first time the project list was painted and the painted window handed to the screen)
// and the first frame that shows the library's projects, each in milliseconds since the
// process started, the first also with the processor time used by then, which a busy
// machine inflates far less than the wall time (the start-up benchmarks read them); when the value is "quit", the
// program ends after the second, or after the first when the library is empty.
class StartupProbe : public QObject {
public:
    StartupProbe(QListView* list, const app::AppModel& model, bool quit);

    // With SCULPTORY_STARTUP_PROBE set, reports on standard error that the start reached
    // `milestone` ("window built after 312 ms"), to show where the time before the first
    // frame goes; otherwise does nothing.
    static void mark(const char* milestone);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    QListView* m_list;
    const app::AppModel& m_model;
    bool m_quit;
    bool m_firstFrameSeen = false;
    // The frame painted and not yet reported: whether it is the first, whether it shows the
    // library (the last to report), and its project rows.
    bool m_reportFirst = false;
    bool m_reportLast = false;
    int m_reportRows = 0;
};

} // namespace sculptory::program
