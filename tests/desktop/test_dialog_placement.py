"""Where the settings dialog and the About window open under each real window manager installed
(openbox, IceWM, xfwm4, KWin, mutter; their title bars differ in height):
the frame of each, title bar and borders included, is centred on the frame of the main window,
to the pixel (less the odd pixel of halving), as read from the X server (xwininfo) and the
window manager's frame extents (_NET_FRAME_EXTENTS).

Usage: test_dialog_placement.py PROGRAM TEST_CHILD
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, click, click_until_open, poll  # noqa: E402

# (button, its place in twips, the window it opens)
DIALOGS = [
    ("Settings", desktop.SETTINGS_BUTTON, "Settings."),
    ("About", desktop.ABOUT_BUTTON, "About."),
]


def frame(d, window):
    """(left, top, width, height) of the window's frame on the screen."""
    extents = poll("the window's frame extents", lambda: re.findall(
        r"\d+", d.xprop("-id", window, "_NET_FRAME_EXTENTS").partition("=")[2]))
    left, right, top, bottom = (int(v) for v in extents)
    out = d.run("xwininfo", "-id", window)
    value = {key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return (value["Absolute upper-left X"] - left, value["Absolute upper-left Y"] - top,
            value["Width"] + left + right, value["Height"] + top + bottom)


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def check(manager, program, child):
    with desktop.Desktop(program, child, window_manager=manager) as d:
        app = d.start_program()
        main = d.window_titled("Zarvik.", app.pid)
        # Away from where the window manager put it, so that the dialogs follow the main window.
        before = frame(d, main)
        d.xdotool("windowmove", main, str(before[0] + 97), str(before[1] + 61))
        poll("the main window to move", lambda: frame(d, main)[:2] != before[:2])
        for _button, place, title in DIALOGS:
            dialog = click_until_open(d, main, place, title, app.pid)
            owner = frame(d, main)
            placed = poll(f"{title} to be placed", lambda: frame(d, dialog))
            dx, dy = (a - b for a, b in zip(centre(placed), centre(owner)))
            if abs(dx) > 1 or abs(dy) > 1:
                raise Failed(f"{manager}: {title}'s frame {placed} is not centred on the main "
                             f"window's {owner}: {dx:+.1f}, {dy:+.1f} px")
            print(f"{manager}: {title}: frame {placed} centred on {owner} "
                  f"({dx:+.1f}, {dy:+.1f} px)")
            d.close_window(dialog, title)
            d.window_gone(title, app.pid)
        # Clicked once the main window has the keyboard back: before that, a window manager
        # may still be handing it back (mutter takes the click to activate the window).
        poll("the main window to have the keyboard",
             lambda: d.xdotool("getwindowfocus").strip() == main)
        click(d, main, *desktop.EXIT_BUTTON)
        status, output = d.wait_program_ended(app)
        if status != 0:
            raise Failed(f"{manager}: the program ended with status {status}:\n{output}")



def test():
    program, child = sys.argv[1], sys.argv[2]
    desktop.under_each_window_manager(lambda manager: check(manager, program, child))


if __name__ == "__main__":
    desktop.main(test)
