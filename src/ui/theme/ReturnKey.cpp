/*
 * Gives the button two window-wide shortcuts, one for the main Return key and one for the keypad's
 * Enter, both owned by the button.
 */
#include "ui/theme/ReturnKey.h"

#include <QAbstractButton>
#include <QShortcut>

namespace sculptory::ui {

void bindReturnKey(QAbstractButton* button)
{
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), button, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
}

} // namespace sculptory::ui
