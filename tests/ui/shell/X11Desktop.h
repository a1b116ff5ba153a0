#pragma once

// What the desktop does to another program's windows on the test's X server: finds a window
// by its owner and title, gives it the keyboard, asks it to close as a window manager's close
// button does (WM_DELETE_WINDOW), and types keys into it.

#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace sculptory::testing {

class X11Desktop {
public:
    // Connects to $DISPLAY; isConnected() says whether that worked.
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // The shown top-level window of process `pid` titled `title`, alone or after a document's
    // name ("Teapot — Sculptory"), if there is one now.
    std::optional<std::uint32_t> findWindow(qint64 pid, const QString& title) const;
    // Whether `window` is mapped and viewable.
    bool isShown(std::uint32_t window) const;
    // Waits up to `milliseconds` for that window (the test's event loop keeps running).
    std::optional<std::uint32_t> waitForWindow(qint64 pid, const QString& title, int milliseconds) const;

    // The window's close button.
    void requestClose(std::uint32_t window) const;
    // Gives the window the keyboard focus, as a window manager does for a new dialog.
    void focus(std::uint32_t window) const;
    // Presses and releases the key that types `keysym` (X keysym, e.g. 0xff09 for Tab).
    bool pressKey(std::uint32_t window, std::uint32_t keysym) const;

private:
    std::uint32_t atom(const char* name) const;
    std::optional<std::uint8_t> keycodeOf(std::uint32_t keysym) const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace sculptory::testing
