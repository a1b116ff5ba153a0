/*
 * Lets a test act on the windows of another process through a direct X11 connection. The
 * constructor opens the connection and picks the root window, which the other methods share; if
 * either step fails, the object stays without a connection. A caller first gets a window id by
 * process and title, then passes it on to close the window, focus it or send it a key. Lookups
 * wait for the server's reply, while the actions are only sent and flushed, so the caller has to
 * wait for their effect itself.
 */
#include "X11Desktop.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace sculptory::testing {

namespace {

// Replies of xcb are allocated with malloc and freed by the caller.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Deduces the reply type, so callers can write auto. A failed request gives a null reply and thus
// an empty pointer, which callers test before reading.
template <typename Reply>
ReplyPtr<Reply> own(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

X11Desktop::X11Desktop()
{
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and that
    // object still needs a disconnect.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name picks the screen: ":0.1" gives number 1, so the iterator moves one step. It
    // stops early if the server has fewer screens.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    // Set only once a screen is found, so a stored connection comes with a valid root.
    m_connection = connection;
    m_root = screens.data->root;
}

X11Desktop::~X11Desktop()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::uint32_t X11Desktop::atom(const char* name) const
{
    // The 0 asks the server to create the atom if it does not exist yet. The name is sent with its
    // length, without the closing zero.
    auto reply = own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

bool X11Desktop::isShown(std::uint32_t window) const
{
    if (!m_connection)
        return false;
    // Viewable means that the window and all its ancestors are mapped. A window destroyed since it
    // was listed gives no reply and counts as not shown.
    auto attributes = own(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<std::uint32_t> X11Desktop::findWindow(qint64 pid, const QString& title) const
{
    if (!m_connection)
        return std::nullopt;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        if (!isShown(window))
            continue;
        // Asks for one 32-bit unit. A window without the property gives a length of 0, so the
        // length must be checked before the value is read.
        auto owner = own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) != 4
            || *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) != std::uint32_t(pid))
            continue;
        // The length counts 32-bit units, so at most 4096 bytes of title are read.
        auto name = own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, nameAtom, utf8, 0, 1024), nullptr));
        if (!name)
            continue;
        const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                               xcb_get_property_value_length(name.get()));
        // A title may have a prefix: "Mug — Sculptory" matches "Sculptory", but "MySculptory" does
        // not, as the dash and its spaces are required.
        if (text == title || text.endsWith(QStringLiteral(" \u2014 ") + title))
            return window;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> X11Desktop::waitForWindow(qint64 pid, const QString& title, int milliseconds) const
{
    std::optional<std::uint32_t> window;
    // None found in time: the caller gets nothing.
    static_cast<void>(QTest::qWaitFor([&] { return (window = findWindow(pid, title)).has_value(); }, milliseconds));
    return window;
}

// Asks as a window manager's close button does, so the program runs its own close handling and may
// refuse. Its connection is not cut.
void X11Desktop::requestClose(std::uint32_t window) const
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
}

void X11Desktop::focus(std::uint32_t window) const
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

std::optional<std::uint8_t> X11Desktop::keycodeOf(std::uint32_t keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // Both ends are included: key codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = own(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return std::nullopt;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        // The table is flat, with perKeycode entries for each key, and only the first, the one
        // without modifiers, is compared. A symbol that needs Shift is therefore not found.
        if (keysyms[code * perKeycode] == keysym)
            return std::uint8_t(setup->min_keycode + code);
    }
    return std::nullopt;
}

// Sends a press and then a release, with no modifiers set. True means that both were sent, not
// that the program acted on them.
bool X11Desktop::pressKey(std::uint32_t window, std::uint32_t keysym) const
{
    const std::optional<std::uint8_t> keycode = keycodeOf(keysym);
    if (!m_connection || !keycode)
        return false;
    for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = *keycode;
        key.time = XCB_CURRENT_TIME;
        key.root = m_root;
        key.event = window;
        key.child = XCB_WINDOW_NONE;
        key.same_screen = 1;
        const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        xcb_send_event(m_connection, 0, window, mask, reinterpret_cast<const char*>(&key));
    }
    xcb_flush(m_connection);
    return true;
}

} // namespace sculptory::testing
