/*
 * Filters the events of the whole application and follows a widget through two of them. A Show
 * event as a window puts it into a set; a later ParentChange takes it out and, if it is now a
 * child, adds its name to the list.
 */
#include "support/StrayWindowWatch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace sculptory::testing {

StrayWindowWatch::StrayWindowWatch()
{
    qApp->installEventFilter(this);
}

StrayWindowWatch::~StrayWindowWatch()
{
    qApp->removeEventFilter(this);
}

bool StrayWindowWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && !m_shownAsWindow.contains(watched)) {
            m_shownAsWindow.insert(watched);
            // A later widget may be given the same address.
            connect(widget, &QObject::destroyed, this, [this, watched] { m_shownAsWindow.remove(watched); });
        }
        break;
    case QEvent::ParentChange:
        // Only a widget already shown as a window passes, so one parented before its first Show is
        // not listed.
        if (m_shownAsWindow.remove(watched))
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->parentWidget() && !widget->isWindow())
                m_strays << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(watched->metaObject()->className()),
                                                          watched->objectName());
        break;
    default:
        break;
    }
    return false;
}

} // namespace sculptory::testing
