"""The built program under a real EWMH window manager (openbox) on a virtual display, as a
taskbar and the user's mouse and keys meet it:

- no window of it is in the taskbar (a window listed by the window manager whose _NET_WM_STATE
  lacks _NET_WM_STATE_SKIP_TASKBAR), the main window, the settings dialog, the countdown and the
  About window alike, and a second copy adds no entry;
- the windows have a fixed size and no maximise; the dialogs are modal and transient for the
  main window; the settings dialog and the About window are centred on it;
- the close box (Alt+F4, which the window manager turns into a close request) acts as Cancel;
  Esc does nothing in the countdown, which then runs out and ends the processes;
- started where no session bus runs, once the program has ended nothing it started is left (no
  session bus autolaunched for it).

Where a step needs to know what the program shows (a listing done, a row selected), a private
session bus with the accessibility bus tells; the rest is the X clients'.

Usage: test_window_manager.py PROGRAM TEST_CHILD
"""

import os
import re
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, poll, running_named  # noqa: E402

SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"


def px(twips):
    return (twips + 7) // 15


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


def check_window(d, window, title, size, modal_for=None):
    """Out of the taskbar (and kept so by the window manager), a fixed size, no maximise; a
    dialog is modal and transient for its owner."""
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
                   "_NET_WM_ACTION_RESIZE"):
        if action in actions:
            raise Failed(f"{title} allows {action}")
    if modal_for:
        if "_NET_WM_STATE_MODAL" not in state:
            raise Failed(f"{title} is not modal: {state.strip()}")
        transient = d.xprop("-id", window, "WM_TRANSIENT_FOR")
        if int(re.search(r"0x[0-9a-f]+", transient).group(0), 16) != int(modal_for):
            raise Failed(f"{title} is not transient for the main window: {transient.strip()}")
    print(f"{title}: not in the taskbar, fixed at {width} x {height}, no maximise"
          + (", modal for the main window" if modal_for else ""))


def check_centred(d, window, owner, title):
    x, y, w, h = geometry(d, window)
    ox, oy, ow, oh = geometry(d, owner)
    extents = [int(v) for v in re.findall(r"\d+", d.xprop("-id", owner, "_NET_FRAME_EXTENTS")
                                          .split("=")[-1])]
    left, right, top, bottom = extents
    # The dialog's frame is placed around the centre of the owner's frame.
    dx = (x + w / 2) - (ox + ow / 2)
    dy = (y + h / 2) - (oy + oh / 2)
    if abs(dx) > left + right or abs(dy) > top + bottom:
        raise Failed(f"{title} is not centred on the main window ({dx:+.0f}, {dy:+.0f} px)")
    print(f"{title}: centred on the main window ({dx:+.0f}, {dy:+.0f} px)")


def click(d, window, left, top, width, height):
    d.xdotool("mousemove", "--window", window, str(px(left + width // 2)),
              str(px(top + height // 2)), "click", "1")


def close_box(d, window, title):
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


def check_windows():
    """The windows under openbox, watched through the accessibility bus."""
    program, child = sys.argv[1], sys.argv[2]
    name = "zkwm-" + uuid.uuid4().hex[:8]
    settings = "[Main]\nNacinStartovanja=after\nSecondsInterval={}\nTekuciPathPrograma=/\n"
    on = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"

    with desktop.Desktop(program, child, window_manager=True, session_bus=True) as d:
        d.start_children(name, 1)
        first = d.start_program(settings=settings.format(32), **{on: "1"})
        main = d.window_titled("Zarvik.", first.pid)
        check_window(d, main, "the main window", (438, 453))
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
        click(d, main, 2328, 6288, 1800, 324)  # Settings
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
        click(d, main, 4464, 6288, 1800, 324)  # About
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
        click(d, main, 288, 6310, 1800, 324)  # Exit
        d.wait_program_ended(first)


def check_nothing_left():
    """Where no session bus runs, the program starts none, nor anything else that stays."""
    program, child = sys.argv[1], sys.argv[2]
    with desktop.Desktop(program, child, window_manager=True, session_bus=False) as d:
        for close in ("Exit", "close box"):
            app = d.start_program()
            main = d.window_titled("Zarvik.", app.pid)
            check_window(d, main, "the main window without a session bus", (438, 453))
            # The About window shows the program's own dialogs and message box machinery too.
            click(d, main, 4464, 6288, 1800, 324)  # About
            about = d.window_titled("About.", app.pid)
            close_box(d, about, "the About window")
            d.window_gone("About.", app.pid)
            if close == "Exit":
                click(d, main, 288, 6310, 1800, 324)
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
    check_windows()
    check_nothing_left()


if __name__ == "__main__":
    desktop.main(test)
