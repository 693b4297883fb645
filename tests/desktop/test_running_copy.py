"""Starting the program again on a display where its window is open: the window that is there
comes to the front (the window manager's active window, on top of the stacking order) and the
new start ends at once with status 0, so there is still one window, which stays out of the
taskbar. Since no window of the program is in the taskbar, this is how the user gets back to
it once other windows cover it, or once it is minimised where the window manager offers that all
the same (KWin does, whatever the window asks). Run under each window manager installed of
openbox, IceWM, xfwm4, KWin and mutter (each on a display of its own).

Usage: test_running_copy.py PROGRAM TEST_CHILD
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, poll  # noqa: E402

def active(d):
    return int(re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_ACTIVE_WINDOW"))[0], 16)


def on_top(d, ours):
    """Whether, of the windows the window manager stacks, ours is above every other one."""
    stacking = [int(w, 16) for w in re.findall(
        r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST_STACKING"))]
    return stacking and stacking[-1] == ours


def bring_back(d, manager, first, main, hide):
    """Hides the window as hide(main) does, starts the program again and waits for that window
    to come to the front."""
    hide(main)
    poll(f"{manager}: the window to be out of sight", lambda: active(d) != main and (
        not on_top(d, main) or "_NET_WM_STATE_HIDDEN" in d.xprop("-id", hex(main),
                                                                 "_NET_WM_STATE")))
    second = d.start_program()
    status, output = d.wait_program_ended(second)
    if status != 0:
        raise Failed(f"{manager}: the second start ended with status {status}:\n{output}")
    poll(f"{manager}: the running window to come to the front",
         lambda: active(d) == main and on_top(d, main) and "_NET_WM_STATE_HIDDEN" not in
         d.xprop("-id", hex(main), "_NET_WM_STATE"))
    if len(d.windows_titled("Zarvik.", first.pid)) != 1 or first.poll() is not None:
        raise Failed(f"{manager}: not one window of the first copy")
    if "_NET_WM_STATE_SKIP_TASKBAR" not in d.xprop("-id", hex(main), "_NET_WM_STATE"):
        raise Failed(f"{manager}: the window came into the taskbar")


def check(manager, program, child):
    with desktop.Desktop(program, child, window_manager=manager) as d:
        first = d.start_program()
        main = int(d.window_titled("Zarvik.", first.pid))

        def cover(_):
            # Another application's window over it, the active one.
            other = subprocess.Popen(["xmessage", "-geometry", "1200x1000+0+0", "covering"],
                                     env=d.environment(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            d.services.append(other)

        bring_back(d, manager, first, main, cover)
        print(f"{manager}: covered, the second start brought the window to the front and ended")
        if "_NET_WM_ACTION_MINIMIZE" in d.xprop("-id", hex(main), "_NET_WM_ALLOWED_ACTIONS"):
            bring_back(d, manager, first, main,
                       lambda window: d.xdotool("windowminimize", str(window)))
            print(f"{manager}: minimised, the second start brought the window back")


def test():
    program, child = sys.argv[1], sys.argv[2]
    desktop.under_each_window_manager(lambda manager: check(manager, program, child))


if __name__ == "__main__":
    desktop.main(test)
