#include "ui/cutout/SourceKeyCommands.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace sculptory::ui::cutout {

bool editsText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

SourceKeyCommands::SourceKeyCommands(QWidget* scope, Handler onKeyDown, Handler onKeyUp, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_onKeyDown(std::move(onKeyDown))
    , m_onKeyUp(std::move(onKeyUp))
{
}

SourceKeyCommands::~SourceKeyCommands()
{
    remove();
}

void SourceKeyCommands::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void SourceKeyCommands::remove()
{
    if (!m_installed)
        return;
    qApp->removeEventFilter(this);
    m_installed = false;
}

bool SourceKeyCommands::offers(const QObject* receiver, const QKeyEvent& event) const
{
    // Only the key's first delivery: to the focus widget, which must be the scope or inside
    // it, in the scope's own window with nothing modal or popped up over it.
    const auto* target = qobject_cast<const QWidget*>(receiver);
    QWidget* focus = QApplication::focusWidget();
    if (!m_scope || !target || target != focus || !m_scope->isVisible())
        return false;
    if (focus != m_scope && !m_scope->isAncestorOf(focus))
        return false;
    if (focus->window() != m_scope->window() || !m_scope->window()->isActiveWindow())
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A text field being edited gets its keys first.
    if (editsText(focus))
        return false;
    // A modifier key on its own is no command.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false;
    default:
        break;
    }
    // Keys held with Ctrl, Alt or Meta belong to the menus and shortcuts.
    return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool SourceKeyCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    if (!offers(watched, key))
        return false;
    const Handler& handler = type == QEvent::KeyPress ? m_onKeyDown : m_onKeyUp;
    if (handler && handler(key)) {
        key.accept();
        return true;
    }
    return false;
}

} // namespace sculptory::ui::cutout

#include "moc_SourceKeyCommands.cpp"
