/*
 * Writes window manager hints straight into a window's X11 properties: one function marks it to be
 * skipped by the taskbar, the other types it as a dialog unless the running window manager is one
 * of those it excludes. Both get the connection and window id from nativeWindow first, and leave
 * the window unchanged when that fails or a needed atom is missing. Reading a property waits for
 * the server's reply, while writes are only queued until the flush.
 */
#include "platform/toolkit/taskbar.h"

#include "platform/toolkit/x11_window.h"

#include <string>

namespace zarvik::toolkit {
namespace {

using x11::internAtoms;
using x11::nativeWindow;
using x11::ReplyPointer;

bool holdsAtom(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
               xcb_atom_t wanted) {
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    // A property that is not set comes back with type none, so it counts as not holding the atom.
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 8 bytes make two 4-byte atoms.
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
    // The property must hold exactly one window id before it is dereferenced below.
    if (!checkReply || checkReply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(checkReply.get()) != int(sizeof(xcb_window_t)))
        return {};
    const auto manager =
        *static_cast<const xcb_window_t*>(xcb_get_property_value(checkReply.get()));
    // The limit counts 4-byte units, so at most 256 bytes of the name are read.
    const ReplyPointer<xcb_get_property_reply_t> nameReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, manager, name, utf8, 0, 64), nullptr));
    if (!nameReply || nameReply->type != utf8)
        return {};
    // The value has no terminating zero, so the string is built from its length.
    return {static_cast<const char*>(xcb_get_property_value(nameReply.get())),
            std::size_t(xcb_get_property_value_length(nameReply.get()))};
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
    // Appending keeps the states already in the list, and the check avoids a second entry when
    // this is called again.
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
    // The prefix also matches names with more text after it. An empty name, from a missing screen
    // or an unanswered query, matches neither test, so the dialog type is still set.
    if (manager.starts_with("Mutter") || manager == "GNOME Shell")
        return;
    // The normal type after it for window managers that know no dialogs, as Qt writes it.
    const xcb_atom_t types[] = {dialog, normal};
    if (type == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE || types[1] == XCB_ATOM_NONE)
        return;
    // Types are listed in order of preference, so the old list is replaced: appended after an
    // existing normal type, the dialog type would come second.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(connection);
}

}  // namespace zarvik::toolkit
