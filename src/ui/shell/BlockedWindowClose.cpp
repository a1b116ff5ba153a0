/*
 * Listens to the application's native X11 events for a close request aimed at one window, and acts
 * only while another modal window blocks it. The constructor installs the filter only once it has
 * an X11 connection and both atoms; otherwise the object stays idle. Events that do not match go
 * on to Qt, so an unblocked window closes in the usual way.
 */
#include "ui/shell/BlockedWindowClose.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace sculptory::ui {

namespace {

// Returns 0, which is no valid atom, when the request fails. The reply belongs to the caller,
// hence the free.
std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Whether a modal window other than `window` keeps input from it.
bool isBlocked(const QWidget& window)
{
    const QWindow* modal = QGuiApplication::modalWindow();
    return modal && modal != window.windowHandle();
}

} // namespace

BlockedWindowClose::BlockedWindowClose(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_protocols = internAtom(x11->connection(), "WM_PROTOCOLS");
    m_deleteWindow = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (!m_protocols || !m_deleteWindow)
        return;
    qGuiApp->installNativeEventFilter(this);
    m_installed = true;
}

BlockedWindowClose::~BlockedWindowClose()
{
    // The application object may already be gone, and then there is nothing to remove the filter
    // from.
    if (m_installed && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window || !m_window->windowHandle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off before comparing: 0xa1
    // becomes 0x21, the client message type.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // The 32-bit words are meaningful only in format 32, and the first one names the protocol, so
    // the format is checked before it is read.
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow
        || client->window != m_window->windowHandle()->winId() || !isBlocked(*m_window))
        return false;
    // Out of the native event's delivery: closing may ask a question.
    QTimer::singleShot(0, m_window, [window = m_window] {
        if (window)
            window->close();
    });
    // Keeps the event from Qt, as the close is already queued.
    return true;
}

} // namespace sculptory::ui
