#pragma once
// Asks a window to close as a window manager does (Alt+F4): WM_PROTOCOLS/WM_DELETE_WINDOW, sent
// from a connection of its own to the X server at `display`. For tests and benchmarks.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace xclose {

// True when the server took the request.
inline bool sendCloseRequest(const char* display, unsigned long window)
{
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = static_cast<xcb_window_t>(window);
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A round trip before the hang-up: a busy X server that sees the hang-up first drops the
    // connection's unread requests, and with them the close.
    xcb_generic_error_t* error = xcb_request_check(c, sent);
    const bool ok = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    return ok;
}

} // namespace xclose
