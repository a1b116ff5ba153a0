#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace sculptory::ui::cutout {

// Single-key commands of a screen without menu shortcuts. While installed, the key presses
// and releases meant for `scope` (the focused canvas of the screen, or a widget inside it)
// are offered first to the screen's two handlers, and a key a handler takes goes no
// further. Keys never come from another window, from a dialog or popup over the window,
// from a text field being edited, or with Ctrl, Alt or Meta held (those belong to menus and
// shortcuts); Shift alone does not count. Auto-repeated presses are offered each time.
class SourceKeyCommands : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<bool(QKeyEvent& event)>;

    SourceKeyCommands(QWidget* scope, Handler onKeyDown, Handler onKeyUp, QObject* parent = nullptr);
    ~SourceKeyCommands() override;

    // Starts and stops listening; installing twice installs one filter.
    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

    // Whether a key meant for `receiver` may be offered to the handlers now.
    bool offers(const QObject* receiver, const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_scope;
    Handler m_onKeyDown;
    Handler m_onKeyUp;
    bool m_installed = false;
};

// True while `widget` takes typed text itself (a line or text edit, a spin box, an editable
// combo box).
bool editsText(const QWidget* widget);

} // namespace sculptory::ui::cutout
