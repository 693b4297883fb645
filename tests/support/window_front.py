"""What the desktop tests share to check that a later start brings the running window to the
front: the window manager's active window, the top of its stacking order, and what a toolkit
does to a window when the user works in it."""

import ctypes
import re
import struct
import subprocess

from desktop import Failed, poll, poll_acting


def mark_user_time(d, window):
    """Does to window what a toolkit does when the user types into it: sets its
    _NET_WM_USER_TIME to the X server's present time, which the window manager takes as the
    latest user action (what a focus-stealing check compares a request's time with)."""
    c = ctypes.c_void_p
    u8, u16, u32 = ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint32
    xcb = ctypes.CDLL("libxcb.so.1")
    for name, result, arguments in [
            ("xcb_connect", c, [ctypes.c_char_p, c]),
            ("xcb_connection_has_error", ctypes.c_int, [c]),
            ("xcb_intern_atom", ctypes.c_uint, [c, u8, u16, ctypes.c_char_p]),
            ("xcb_intern_atom_reply", ctypes.POINTER(u32 * 3), [c, ctypes.c_uint, c]),
            ("xcb_change_window_attributes", ctypes.c_uint, [c, u32, u32, c]),
            ("xcb_change_property", ctypes.c_uint, [c, u8, u32, u32, u32, u8, u32, c]),
            ("xcb_wait_for_event", ctypes.POINTER(u8 * 32), [c]),
            ("xcb_flush", ctypes.c_int, [c]),
            ("xcb_disconnect", None, [c])]:
        getattr(xcb, name).restype = result
        getattr(xcb, name).argtypes = arguments
    free = ctypes.CDLL(None).free
    free.argtypes = [c]
    connection = xcb.xcb_connect(d.display.encode(), None)
    try:
        if xcb.xcb_connection_has_error(connection):
            raise Failed("no X connection to mark the user time with")
        name = b"_NET_WM_USER_TIME"
        reply = xcb.xcb_intern_atom_reply(
            connection, xcb.xcb_intern_atom(connection, 0, len(name), name), None)
        atom = reply.contents[2]
        free(reply)
        # A property change reports the server's time: append nothing and read it back.
        property_change, event_mask, append, replace, cardinal = 1 << 22, 1 << 11, 2, 0, 6
        xcb.xcb_change_window_attributes(connection, window, event_mask,
                                         ctypes.byref(u32(property_change)))
        xcb.xcb_change_property(connection, append, window, atom, cardinal, 32, 0, None)
        xcb.xcb_flush(connection)
        while True:
            event = xcb.xcb_wait_for_event(connection)
            if not event:
                raise Failed("the X connection broke before the property change came back")
            kind, = struct.unpack_from("B", bytes(event.contents))
            now, = struct.unpack_from("I", bytes(event.contents), 12)
            free(event)
            if kind & 0x7f == 28:  # PropertyNotify
                break
        xcb.xcb_change_property(connection, replace, window, atom, cardinal, 32, 1,
                                ctypes.byref(u32(now)))
        xcb.xcb_flush(connection)
    finally:
        xcb.xcb_disconnect(connection)


def cover(d):
    """Maps another application's window over the screen and works in it as a user does: it is
    clicked until it is the active window (a window manager may leave a window that asks for
    nothing behind the one the user works in, as mutter 48 does, or drop the first clicks), and
    then its user time is the present."""
    before = set(d.windows_titled("xmessage"))
    other = subprocess.Popen(["xmessage", "-geometry", "1200x1000+0+0", "covering"],
                             env=d.environment(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    d.services.append(other)
    # Its own window, among those the window manager manages: mutter 48's frame window of it
    # has its title too.
    covering = poll("the covering window", lambda: next(
        (int(w) for w in d.windows_titled("xmessage") if w not in before and int(w) in clients(d)),
        None))
    poll_acting("the covering window to be the active one", lambda: active(d) == covering,
                lambda: d.xdotool("mousemove", "--window", str(covering), "600", "500", "click",
                                  "1"))
    mark_user_time(d, covering)


def clients(d):
    """The windows the window manager manages (the applications' own, not its frames)."""
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST"))]


def active(d):
    return int(re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_ACTIVE_WINDOW"))[0], 16)


def on_top(d, ours):
    """Whether, of the windows the window manager stacks, ours is above every other one."""
    stacking = [int(w, 16) for w in re.findall(
        r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST_STACKING"))]
    return stacking and stacking[-1] == ours


def bring_back(d, manager, first, main, hide, front=None):
    """Hides the window as hide(main) does, starts the program again and waits for that window
    to come to the front: the window front (the main window when None), which is the active
    one on top of the others."""
    front = front or main
    hide(main)
    poll(f"{manager}: the window to be out of sight", lambda: active(d) != main and (
        not on_top(d, main) or "_NET_WM_STATE_HIDDEN" in d.xprop("-id", hex(main),
                                                                 "_NET_WM_STATE")))
    second = d.start_program()
    status, output = d.wait_program_ended(second)
    if status != 0:
        raise Failed(f"{manager}: the second start ended with status {status}:\n{output}")
    poll(f"{manager}: the running window to come to the front",
         lambda: active(d) == front and on_top(d, front) and "_NET_WM_STATE_HIDDEN" not in
         d.xprop("-id", hex(main), "_NET_WM_STATE"))
    if len(d.windows_titled("Zarvik.", first.pid)) != 1 or first.poll() is not None:
        raise Failed(f"{manager}: not one window of the first copy")
    if "_NET_WM_STATE_SKIP_TASKBAR" not in d.xprop("-id", hex(main), "_NET_WM_STATE"):
        raise Failed(f"{manager}: the window came into the taskbar")
