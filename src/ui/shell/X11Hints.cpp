/*
 * Talks to the X server and window manager about a window's stacking, desktop and focus. Each
 * public call starts at connectionFor() and does nothing when that yields no X11 connection. State
 * and desktop changes of a visible window go as client messages to the root window, with atoms
 * looked up by name on each call.
 */
#include "ui/shell/X11Hints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t stateRemove = 0;
constexpr uint32_t stateAdd = 1;
// The source indication of EWMH client messages: a normal application.
constexpr uint32_t sourceApplication = 1;

// Waits for the server's reply, so each lookup costs a round trip. The 0 lets the server create an
// unknown name; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Takes the first screen of the setup, whichever screen the window is on.
xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Falls back to desktop 0 when the property is missing or holds less than one 32-bit value.
uint32_t currentDesktop(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t atom = intern(connection, "_NET_CURRENT_DESKTOP");
    const auto cookie = xcb_get_property(connection, 0, root, atom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) >= 4) {
        return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
    }
    return 0;
}

// A client message has room for five 32-bit values, so data must not be longer; those not given
// stay zero.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const uint32_t value : data) {
        event.data.data32[i++] = value;
    }
    // The window manager listens on the root with these masks; that is how the request reaches it
    // rather than the window.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

struct Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
};

std::optional<Connection> connectionFor(QWindow* window) {
    // Only the xcb platform's windows are X windows (the offscreen one also
    // answers to the X11 interface, without a connection).
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (window == nullptr || x11 == nullptr || x11->connection() == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return std::nullopt;
    }
    // winId() creates the native window if there is none yet, so a window never shown also gets an
    // id.
    return Connection{x11->connection(), rootOf(x11->connection()), xcb_window_t(window->winId())};
}

} // namespace

namespace X11Hints {

void setAbove(QWindow* window, bool above) {
    const auto c = connectionFor(window);
    if (!c || !window->isVisible()) {
        // Qt writes the state of an unmapped window from its flags.
        return;
    }
    // Raising sends {1, the ABOVE atom, 0, 1}; the third value is 0 because no second state
    // changes with it.
    sendToRoot(c->xcb, c->root, c->window, intern(c->xcb, "_NET_WM_STATE"),
               {above ? stateAdd : stateRemove, intern(c->xcb, "_NET_WM_STATE_ABOVE"), 0, sourceApplication});
    xcb_flush(c->xcb);
}

void setOnAllDesktops(QWindow* window, bool all) {
    const auto c = connectionFor(window);
    if (!c) {
        return;
    }
    const xcb_atom_t desktopAtom = intern(c->xcb, "_NET_WM_DESKTOP");
    // Leaving all desktops needs a concrete one, so the window lands on the desktop in view.
    const uint32_t desktop = all ? allDesktops : currentDesktop(c->xcb, c->root);
    if (window->isVisible()) {
        sendToRoot(c->xcb, c->root, c->window, desktopAtom, {desktop, sourceApplication});
    } else {
        // No request is needed before the window is mapped: the window manager reads the property
        // when it appears.
        xcb_change_property(c->xcb, XCB_PROP_MODE_REPLACE, c->window, desktopAtom, XCB_ATOM_CARDINAL, 32, 1,
                            &desktop);
    }
    // xcb buffers requests; without the flush this one could wait until something else is sent.
    xcb_flush(c->xcb);
}

void takeInputFocus(QWindow* window) {
    const auto c = connectionFor(window);
    if (!c || !window->isVisible()) {
        return;
    }
    // The server rejects focus for a window that isn't viewable, hence the visibility check above.
    // If the window later goes away, focus reverts to the pointer root.
    xcb_set_input_focus(c->xcb, XCB_INPUT_FOCUS_POINTER_ROOT, c->window, XCB_CURRENT_TIME);
    xcb_flush(c->xcb);
}

} // namespace X11Hints
