#include "StartupProbe.h"

#include "app/AppModel.h"
#include "generation/GenerationHistoryStore.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QTimer>

#include <cstdio>

namespace sculptory::program {

StartupProbe::StartupProbe(QListView* list, const app::AppModel& model, bool quit)
    : m_list(list)
    , m_model(model)
    , m_quit(quit)
{
    m_clock.start();
    list->viewport()->installEventFilter(this);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport() || event->type() != QEvent::Paint || !m_list->viewport()->isVisible())
        return false;
    const long long elapsed = static_cast<long long>(m_clock.elapsed());
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        std::fprintf(stderr, "sculptory: first frame after %lld ms\n", elapsed);
    }
    const bool libraryIn = m_model.isLibraryLoaded();
    const int rows = m_list->model() ? m_list->model()->rowCount() : 0;
    if (libraryIn && (rows > 0 || m_model.history().jobs().isEmpty())) {
        if (rows > 0)
            std::fprintf(stderr, "sculptory: first frame with %d project rows after %lld ms\n", rows, elapsed);
        m_list->viewport()->removeEventFilter(this);
        if (m_quit)
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }
    std::fflush(stderr);
    return false;
}

} // namespace sculptory::program
