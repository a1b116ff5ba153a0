#include "StartupProbe.h"

#include "app/AppModel.h"
#include "generation/GenerationHistoryStore.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QListView>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace sculptory::program {

namespace {

// Milliseconds since this process started, from the kernel's record of its start.
long long millisecondsSinceProcessStart()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char text[1024] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The start time is field 22, counted after the command name's closing parenthesis.
    const char* at = std::strrchr(text, ')');
    unsigned long long startTicks = 0;
    if (!read || !at
        || std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &startTicks)
               != 1)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return static_cast<long long>((double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(startTicks) / ticks) * 1000.0);
}

// Tenths of a millisecond of processor time this process (all its threads) has used so far:
// a start takes about a hundred milliseconds, and whole ones would blur a difference of a
// few percent between two starts.
long long processorTenthsOfMilliseconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 10'000 + used.tv_nsec / 100'000;
}

} // namespace

void StartupProbe::mark(const char* milestone)
{
    static const bool enabled = qEnvironmentVariableIsSet("SCULPTORY_STARTUP_PROBE");
    if (!enabled)
        return;
    std::fprintf(stderr, "sculptory: %s after %lld ms\n", milestone, millisecondsSinceProcessStart());
    std::fflush(stderr);
}

StartupProbe::StartupProbe(QListView* list, const app::AppModel& model, bool quit)
    : m_list(list)
    , m_model(model)
    , m_quit(quit)
{
    list->viewport()->installEventFilter(this);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport() || event->type() != QEvent::Paint || !m_list->viewport()->isVisible())
        return false;
    // The window's painting goes on after this widget's and is then flushed to the screen,
    // all before the event loop runs again: the report waits for that.
    const bool libraryIn = m_model.isLibraryLoaded();
    const int rows = m_list->model() ? m_list->model()->rowCount() : 0;
    const bool last = libraryIn && (rows > 0 || m_model.history().jobs().isEmpty());
    const bool first = !m_firstFrameSeen;
    m_firstFrameSeen = true;
    if (last)
        m_list->viewport()->removeEventFilter(this);
    if (!first && !last)
        return false;
    m_reportFirst = m_reportFirst || first;
    m_reportLast = last;
    m_reportRows = rows;
    // Reported as soon as the frame is handed to the screen: at a high priority, before the
    // work the program starts once its first frame is shown (posted at the window's exposure,
    // earlier), which is no part of the frame.
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    return false;
}

void StartupProbe::customEvent(QEvent* event)
{
    if (event->type() != QEvent::User || (!m_reportFirst && !m_reportLast))
        return;
    const long long elapsed = millisecondsSinceProcessStart();
    if (m_reportFirst) {
        // Printed digit by digit: the decimal point must not follow the locale.
        const long long processor = processorTenthsOfMilliseconds();
        std::fprintf(stderr, "sculptory: first frame after %lld ms (processor %lld.%lld ms)\n", elapsed, processor / 10,
                     processor % 10);
    }
    if (m_reportLast && m_reportRows > 0)
        std::fprintf(stderr, "sculptory: first frame with %d project rows after %lld ms\n", m_reportRows, elapsed);
    std::fflush(stderr);
    const bool quit = m_reportLast && m_quit;
    m_reportFirst = m_reportLast = false;
    if (quit)
        QApplication::exit(0);
}

} // namespace sculptory::program
