"""The built program under each real EWMH window manager installed (openbox, IceWM, xfwm4, KWin,
mutter) on a virtual display, as a taskbar and the user's mouse and keys meet it:

- no window of it is in the taskbar (a window listed by the window manager whose _NET_WM_STATE
  lacks _NET_WM_STATE_SKIP_TASKBAR), the main window, the settings dialog, the countdown and the
  About window alike, and a second copy adds no entry;
- the windows have a fixed size and no maximise, nor minimise where the window manager lets a
  window say so (openbox and KWin offer it all the same); the main window
  keeps its size when asked to go fullscreen or maximised; the dialogs are modal and transient
  for the main window; the settings dialog and the About window are centred on it;
- the close box (the window manager's close request) acts as Cancel;
  Esc does nothing in the countdown, which then runs out and ends the processes;
- started where no session bus runs, once the program has ended nothing it started is left (no
  session bus autolaunched for it).

Where a step needs to know what the program shows (a listing done, a row selected), a private
session bus with the accessibility bus tells; the rest is the X clients'.

The accessibility bus of one desktop is the only one a test process can read (pyatspi keeps its
first connection), so CTest runs this once per window manager, naming it in
ZARVIK_WINDOW_MANAGERS.

Usage: test_window_manager.py PROGRAM TEST_CHILD
"""

import os
import re
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, click, click_until_open, poll, running_named  # noqa: E402

SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"


def taskbar_entries(d):
    """The windows a taskbar would show: those the window manager lists, less the ones that ask
    to be left out."""
    listed = re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST"))
    return [(w, d.xdotool("getwindowname", w).strip()) for w in listed
            if SKIP_TASKBAR not in d.xprop("-id", w, "_NET_WM_STATE")]


def clients(d):
    return re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST"))


def geometry(d, window):
    """(x, y, width, height) of the window's client area on the screen."""
    out = d.run("xwininfo", "-id", window)
    value = {key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"],
            value["Height"])


# What a window manager lists for the main window whatever it asks: openbox and KWin offer to
# minimise it (KWin every window that takes the keyboard) in spite of its Motif hints; IceWM
# lists resizing, which the size hints (minimum = maximum) hold at the one size.
LISTED_ALWAYS = {"openbox": ("_NET_WM_ACTION_MINIMIZE",), "kwin_x11": ("_NET_WM_ACTION_MINIMIZE",),
                 "icewm": ("_NET_WM_ACTION_RESIZE",)}


def check_window(d, window, title, size, modal_for=None):
    """Out of the taskbar (and kept so by the window manager), a fixed size, no maximise nor
    minimise; a dialog is modal and transient for its owner."""
    poll(f"{title} to be managed", lambda: "_NET_WM_ALLOWED_ACTIONS" in
         d.xprop("-id", window, "_NET_WM_ALLOWED_ACTIONS")
         and "not found" not in d.xprop("-id", window, "_NET_WM_ALLOWED_ACTIONS"))
    state = d.xprop("-id", window, "_NET_WM_STATE")
    if SKIP_TASKBAR not in state:
        raise Failed(f"{title} is in the taskbar: {state.strip()}")
    hints = d.xprop("-id", window, "WM_NORMAL_HINTS")
    width, height = size
    for bound in ("minimum", "maximum"):
        if f"program specified {bound} size: {width} by {height}" not in hints:
            raise Failed(f"{title} is not fixed at {width} x {height}:\n{hints}")
    actions = d.xprop("-id", window, "_NET_WM_ALLOWED_ACTIONS")
    for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                   "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE"):
        if action in actions and action not in LISTED_ALWAYS.get(d.window_manager, ()):
            raise Failed(f"{title} allows {action}")
    if modal_for:
        if "_NET_WM_STATE_MODAL" not in state:
            raise Failed(f"{title} is not modal: {state.strip()}")
        transient = d.xprop("-id", window, "WM_TRANSIENT_FOR")
        if int(re.search(r"0x[0-9a-f]+", transient).group(0), 16) != int(modal_for):
            raise Failed(f"{title} is not transient for the main window: {transient.strip()}")
    print(f"{title}: not in the taskbar, fixed at {width} x {height}, no maximise"
          + (", modal for the main window" if modal_for else ""))


def check_not_stretched(d, window, title, size):
    """Asked to go fullscreen, then maximised, through _NET_WM_STATE as a pager or wmctrl asks,
    the window stays at its size. Each request is followed by one to keep it above, which every
    window manager here grants: once that shows, the first has been handled too."""
    stretched = ("_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                 "_NET_WM_STATE_MAXIMIZED_HORZ")
    for request in ("fullscreen", "maximized_vert,maximized_horz"):
        d.run("wmctrl", "-i", "-r", window, "-b", f"add,{request}")
        d.run("wmctrl", "-i", "-r", window, "-b", "add,above")
        poll(f"the request for {request} to be handled", lambda: "_NET_WM_STATE_ABOVE" in
             d.xprop("-id", window, "_NET_WM_STATE"))
        poll(f"{title} to stay at its size when asked for {request}", lambda: geometry(
            d, window)[2:] == size and not any(s in d.xprop("-id", window, "_NET_WM_STATE")
                                               for s in stretched))
        d.run("wmctrl", "-i", "-r", window, "-b", "remove,above")
        poll("the window to be no longer above the others", lambda: "_NET_WM_STATE_ABOVE" not in
             d.xprop("-id", window, "_NET_WM_STATE"))
    print(f"{title}: stays at its size when asked to go fullscreen or maximised")


def check_centred(d, window, owner, title):
    x, y, w, h = geometry(d, window)
    ox, oy, ow, oh = geometry(d, owner)
    extents = [int(v) for v in re.findall(r"\d+", d.xprop("-id", owner, "_NET_FRAME_EXTENTS")
                                          .split("=")[-1])]
    left, right, top, bottom = extents
    # The dialog's frame is placed around the centre of the owner's frame (less the odd pixel
    # of halving, where a window manager draws no side borders).
    dx = (x + w / 2) - (ox + ow / 2)
    dy = (y + h / 2) - (oy + oh / 2)
    if abs(dx) > left + right + 1 or abs(dy) > top + bottom + 1:
        raise Failed(f"{title} is not centred on the main window ({dx:+.0f}, {dy:+.0f} px)")
    print(f"{title}: centred on the main window ({dx:+.0f}, {dy:+.0f} px)")


def close_box(d, window, title):
    """Closes the window as its close box does: the window manager's close request, which
    needs no keyboard focus."""
    d.close_window(window, title)


def select_by_typing(d, reader, window, main, name):
    """Lists, then selects the row of that name by typing it into the list."""
    tree = reader.find(window, "tree", "Current Processes")
    # Half a second after start the host name fills the box; an empty box lists nothing.
    poll("the host name in the box", lambda: reader.text(
        reader.find(window, "text", "Computer Name")))
    click(d, main, 2460, 312, 1935, 324)  # Get Processes
    poll("the listing", lambda: name in reader.rows(tree) and not reader.has(
        reader.find(window, "push button", "Kill Process"), "enabled"))
    # Into the list from the name box, which selects no row, so that only the typed name does.
    click(d, main, 288, 288, 2100, 312)  # the computer-name box
    d.key("Tab")
    d.type(name)
    table = tree.queryTable()
    poll(f"the row {name!r} alone to be selected", lambda: [
        r for r in range(table.nRows) if table.isRowSelected(r)] == [reader.rows(tree).index(name)])
    poll("Kill Process to be enabled", lambda: reader.has(
        reader.find(window, "push button", "Kill Process"), "enabled"))


def lights(reader, window):
    return [n for r, n, _ in reader.controls(window) if r == "image"]


def check_windows(manager, program, child):
    """The windows under that window manager, watched through the accessibility bus."""
    name = "zkwm-" + uuid.uuid4().hex[:8]
    settings = "[Main]\nNacinStartovanja=after\nSecondsInterval={}\nTekuciPathPrograma=/\n"
    on = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"

    with desktop.Desktop(program, child, window_manager=manager, session_bus=True) as d:
        d.start_children(name, 1)
        first = d.start_program(settings=settings.format(32), **{on: "1"})
        main = d.window_titled("Zarvik.", first.pid)
        check_window(d, main, "the main window", (438, 453))
        check_not_stretched(d, main, "the main window", (438, 453))
        # Away from the screen's edges, where a dialog wider than the window would be kept
        # on the screen rather than centred (IceWM places the window in the corner).
        d.xdotool("windowmove", main, "400", "300")
        poll("the main window to move", lambda: geometry(d, main)[0] >= 300)
        if taskbar_entries(d):
            raise Failed(f"the taskbar lists {taskbar_entries(d)}")
        reader = desktop.ScreenReader(d, first)
        frame = reader.window("Zarvik.")

        # The countdown: its close box cancels, and the flow goes back to idle.
        select_by_typing(d, reader, frame, main, name)
        click(d, main, 312, 5832, 6000, 324)  # Kill Process
        countdown = d.window_titled("Dialog Box.", first.pid)
        check_window(d, countdown, "the countdown", (380, 103), modal_for=main)
        close_box(d, countdown, "the countdown")
        d.window_gone("Dialog Box.", first.pid)
        poll("the lights back at idle", lambda: lights(reader, frame)
             == ["Red light on", "Yellow light off", "Green light off"])
        if len(running_named(name)) != 1:
            raise Failed("closing the countdown with its close box did not cancel it")
        print("the countdown's close box cancelled it")

        # Settings: centred; its close box stores nothing.
        stored = d.settings_text()
        click(d, main, *desktop.SETTINGS_BUTTON)
        dialog = d.window_titled("Settings.", first.pid)
        check_window(d, dialog, "the settings dialog", (352, 197), modal_for=main)
        check_centred(d, dialog, main, "the settings dialog")
        box = reader.find(reader.window("Settings."), "text", "Countdown seconds")
        poll("the dialog's fill", lambda: reader.text(box) == "32")
        click(d, dialog, 264, 792, 3924, 348)  # Prompt before Kill process.
        close_box(d, dialog, "the settings dialog")
        d.window_gone("Settings.", first.pid)
        if d.settings_text() != stored:
            raise Failed("the settings dialog's close box stored something")
        print("the settings dialog's close box stored nothing")

        # About: centred; its close box closes it.
        click(d, main, *desktop.ABOUT_BUTTON)
        about = d.window_titled("About.", first.pid)
        check_window(d, about, "the About window", (536, 428), modal_for=main)
        check_centred(d, about, main, "the About window")
        close_box(d, about, "the About window")
        d.window_gone("About.", first.pid)

        # A second copy, with a countdown of 2 s: no entry in the taskbar either, and Esc does
        # not cancel its countdown, which runs out and ends the processes.
        # (A start in the same session brings the first copy's window to the front instead,
        # test_running_copy.py; this copy is another session's, with a runtime folder of its own.)
        other_session = os.path.join(d.tmp, "other-runtime")
        os.mkdir(other_session, 0o700)
        second = d.start_program(settings=settings.format(2), XDG_RUNTIME_DIR=other_session,
                                 **{on: "1"})
        second_main = d.window_titled("Zarvik.", second.pid)
        check_window(d, second_main, "the second copy's main window", (438, 453))
        poll("both copies to be managed", lambda: len(clients(d)) == 2)
        if taskbar_entries(d):
            raise Failed(f"with two copies, the taskbar lists {taskbar_entries(d)}")
        print(f"two copies, {len(clients(d))} windows managed, no taskbar entry")
        second_reader = desktop.ScreenReader(d, second)
        select_by_typing(d, second_reader, second_reader.window("Zarvik."), second_main, name)
        click(d, second_main, 312, 5832, 6000, 324)  # Kill Process
        countdown = d.window_titled("Dialog Box.", second.pid)
        poll("the countdown to have the keyboard",
             lambda: d.xdotool("getwindowfocus").strip() == countdown)
        d.key("Escape")
        poll(f"the countdown to run out and end {name}", lambda: not running_named(name))
        d.reap_children()
        d.window_gone("Dialog Box.", second.pid)
        print("Esc left the countdown running; it ran out and ended the processes")

        # The main window's close box ends the program.
        close_box(d, second_main, "the second copy's main window")
        status, output = d.wait_program_ended(second)
        if status != 0:
            raise Failed(f"the second copy ended with status {status}:\n{output}")
        if SKIP_TASKBAR not in d.xprop("-id", main, "_NET_WM_STATE"):
            raise Failed("the main window did not stay out of the taskbar")
        click(d, main, *desktop.EXIT_BUTTON)
        d.wait_program_ended(first)


def check_nothing_left(manager, program, child):
    """Where no session bus runs, the program starts none, nor anything else that stays."""
    with desktop.Desktop(program, child, window_manager=manager, session_bus=False) as d:
        for close in ("Exit", "close box"):
            app = d.start_program()
            main = d.window_titled("Zarvik.", app.pid)
            check_window(d, main, "the main window without a session bus", (438, 453))
            # The About window shows the program's own dialogs and message box machinery too.
            # Clicked again until it opens: a mutter just started (48) drops the clicks of its
            # first seconds, and the About window, modal, takes the main window's clicks then.
            about = click_until_open(d, main, desktop.ABOUT_BUTTON, "About.", app.pid)
            close_box(d, about, "the About window")
            d.window_gone("About.", app.pid)
            if close == "Exit":
                # Once the main window has the keyboard back from the About window: mutter
                # takes a click while it hands it back to activate the window.
                poll("the main window to have the keyboard",
                     lambda: d.xdotool("getwindowfocus").strip() == main)
                click(d, main, *desktop.EXIT_BUTTON)
            else:
                close_box(d, main, "the main window")
            status, output = d.wait_program_ended(app)
            if status != 0:
                raise Failed(f"the program ended with status {status}:\n{output}")
            for line in output.splitlines():
                print(f"program said: {line}")
            left = d.leftovers()
            if left:
                raise Failed(f"after {close}, the program left behind: " + "; ".join(left))
            print(f"ended by {close}: nothing the program started is left")


def test():
    program, child = sys.argv[1], sys.argv[2]

    def check(manager):
        check_windows(manager, program, child)
        check_nothing_left(manager, program, child)

    desktop.under_each_window_manager(check)


if __name__ == "__main__":
    desktop.main(test)
