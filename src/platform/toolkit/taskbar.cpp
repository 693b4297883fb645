#include "platform/toolkit/taskbar.h"

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace zarvik::toolkit {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// The atoms of the names, in their order (XCB_ATOM_NONE for one the server did not give): all
// asked at once, so that they cost one round trip to the server, not one each.
template <std::size_t N>
std::array<xcb_atom_t, N> internAtoms(xcb_connection_t* connection,
                                      const std::array<const char*, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        const ReplyPointer<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

bool holdsAtom(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
               xcb_atom_t wanted) {
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == wanted)
            return true;
    }
    return false;
}

// The name the running window manager gives itself (_NET_WM_NAME of its check window), or "".
std::string windowManagerName(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t check,
                              xcb_atom_t name, xcb_atom_t utf8) {
    const ReplyPointer<xcb_get_property_reply_t> checkReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!checkReply || checkReply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(checkReply.get()) != int(sizeof(xcb_window_t)))
        return {};
    const auto manager =
        *static_cast<const xcb_window_t*>(xcb_get_property_value(checkReply.get()));
    const ReplyPointer<xcb_get_property_reply_t> nameReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, manager, name, utf8, 0, 64), nullptr));
    if (!nameReply || nameReply->type != utf8)
        return {};
    return {static_cast<const char*>(xcb_get_property_value(nameReply.get())),
            std::size_t(xcb_get_property_value_length(nameReply.get()))};
}

// The X connection and the native window of a top-level window, or nothing off X11.
bool nativeWindow(QWidget* window, xcb_connection_t*& connection, xcb_window_t& id) {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->isWindow())
        return false;
    connection = x11->connection();
    id = xcb_window_t(window->winId());
    return connection && id != 0;
}

}  // namespace

void keepOutOfTaskbar(QWidget* window) {
    xcb_connection_t* connection = nullptr;
    xcb_window_t id = 0;
    if (!nativeWindow(window, connection, id))
        return;
    const auto [state, skipTaskbar] =
        internAtoms<2>(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"});
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    if (!holdsAtom(connection, id, state, skipTaskbar))
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skipTaskbar);
    xcb_flush(connection);
}

void typeAsDialog(QWidget* window) {
    xcb_connection_t* connection = nullptr;
    xcb_window_t id = 0;
    if (!nativeWindow(window, connection, id))
        return;
    const auto [check, name, utf8, type, dialog, normal] =
        internAtoms<6>(connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING",
                                    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                                    "_NET_WM_WINDOW_TYPE_NORMAL"});
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::string manager =
        screen ? windowManagerName(connection, screen->root, check, name, utf8) : "";
    if (manager.starts_with("Mutter") || manager == "GNOME Shell")
        return;
    // The normal type after it for window managers that know no dialogs, as Qt writes it.
    const xcb_atom_t types[] = {dialog, normal};
    if (type == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE || types[1] == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(connection);
}

}  // namespace zarvik::toolkit
