"""Starting the program again on a display where its window is open: the window that is there
comes to the front (the window manager's active window, on top of the stacking order), or the
dialog open in it when there is one, and the new start ends at once with status 0, so there is
still one window, which stays out of the taskbar. It comes forward also after the user has
worked in the window that covers it, which window managers that guard against focus stealing
(mutter, xfwm4, KWin) take as newer than any request the program makes with the time of the
last event it saw. Since no window of the program is in the taskbar, this is how the user gets
back to it once other windows cover it, or once it is minimised where the window manager offers
that all the same (KWin does, whatever the window asks). Run under each window manager installed of
openbox, IceWM, xfwm4, KWin and mutter (each on a display of its own).

Usage: test_running_copy.py PROGRAM TEST_CHILD
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import click_until_open  # noqa: E402
from window_front import bring_back, cover  # noqa: E402


def check(manager, program, child):
    with desktop.Desktop(program, child, window_manager=manager) as d:
        first = d.start_program()
        main = int(d.window_titled("Zarvik.", first.pid))

        bring_back(d, manager, first, main, lambda _: cover(d))
        print(f"{manager}: covered, the second start brought the window to the front and ended")
        if "_NET_WM_ACTION_MINIMIZE" in d.xprop("-id", hex(main), "_NET_WM_ALLOWED_ACTIONS"):
            bring_back(d, manager, first, main,
                       lambda window: d.xdotool("windowminimize", str(window)))
            print(f"{manager}: minimised, the second start brought the window back")
        # With Settings open, modal, the second start brings it to the front above its owner.
        settings = int(click_until_open(d, hex(main), desktop.SETTINGS_BUTTON, "Settings.",
                                        first.pid))
        bring_back(d, manager, first, main, lambda _: cover(d), front=settings)
        print(f"{manager}: covered with Settings open, the second start brought Settings to the "
              "front")


def test():
    program, child = sys.argv[1], sys.argv[2]
    desktop.under_each_window_manager(lambda manager: check(manager, program, child))


if __name__ == "__main__":
    desktop.main(test)
