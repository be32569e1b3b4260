/*
 * Overwrites a window's two X11 title properties with zero-length text, over Qt's own connection
 * to the X server.
 */
#include "window/EmptyCaption.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Waits for the server's answer. The 0 asks it to create an atom that does not exist yet; without
// a reply the result is XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t& connection, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(&connection, 0, static_cast<uint16_t>(name.size()), name.data());
    // xcb allocates the reply with malloc and leaves freeing it to the caller.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(&connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

void showEmptyCaption(QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt gives no such interface when it runs on another platform plugin.
    if (!x11) return;
    xcb_connection_t& connection = *x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Both names a window manager may read: the UTF-8 one, and the older one in Latin-1.
    xcb_change_property(&connection, XCB_PROP_MODE_REPLACE, id, atomNamed(connection, "_NET_WM_NAME"),
                        atomNamed(connection, "UTF8_STRING"), 8, 0, nullptr);
    xcb_change_property(&connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    // xcb queues requests, so without this the changes could wait in its buffer.
    xcb_flush(&connection);
}
