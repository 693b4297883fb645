"""The program under Wayland, on a real compositor: weston, on its X11 back end inside a virtual
display of the test's own (Xvfb), drawing with pixman (no GPU needed), so that real key presses
and clicks (xdotool) reach it as a user's do. Weston's headless back end has no input devices.

Under weston Qt used to draw title bars of its own, with a minimise and a maximise box on every
window, whatever its flags; a click on the maximise box of the main window or of the settings
dialog had weston maximise it, and weston ended the program (status 1) at its next drawing, since
the window kept its fixed size. The test checks that no such title bar is drawn, and that a click
where its maximise box was, followed by drawing in the window, leaves the program running with
the window where and as it was.

In a Wayland session that also has an X server (XWayland), the program runs on X11, where the
window manager draws its title bar with only the boxes the windows ask for: started with both
displays and no platform chosen, its main window is an X window of the test's X server (not a
Wayland surface inside weston's window), and Exit ends it.

Weston's own maximise key (Super+Shift+M) maximises any window whatever its size hints, and
ended the program too: the main window now takes weston's size with its controls as they were,
and the key gives it back its own size and place.

Usage: test_wayland.py PROGRAM TEST_CHILD
"""

import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, Skipped, poll  # noqa: E402

WIDTH, HEIGHT = 1200, 950  # weston's output, a window at the top left of the X screen
# Weston places each window itself (a Wayland client places none of its own).
# Places relative to the main window's red light, the first pure red pixel on the screen, in
# pixels at scale 1 (tests/e2e/layout.txt in twips): the light's circle starts 346 px from the
# client area's left and 19 px from its top; the client area is 438 x 453.
CLIENT = (-346, -19, 438, 453)
GET_PROCESSES = (-118, 13)
SETTINGS = (-131, 411)
HEADER = (-46, -19, 130, 40)  # the mode letter, "Activity status." and the lights
NAME_BOX = (-325, 2, 136, 17)  # inside the computer-name box
LIST = (-330, 40, 380, 200)
# Qt's own title bar: 30 px above the client area and 3 px beside it, its maximise box centred
# 39 px from the frame's right and 14 px from its top.
MAXIMISE_BOX = (-36, -16)  # from the client area's top right
# The settings dialog's client area, and its first mode's button in it.
SETTINGS_CLIENT = (352, 197)
FIRST_MODE = (115, 25)


def screen(d):
    """The screen as (width, height, RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=d.environment(),
                          capture_output=True, check=True).stdout
    magic, size, _, pixels = data.split(b"\n", 3)
    width, height = (int(v) for v in size.split())
    return width, height, pixels


def red_light(shot):
    width, height, pixels = shot
    start = 0
    while True:
        i = pixels.find(b"\xff\x00\x00", start)
        if i < 0:
            return None
        if i % 3 == 0:
            return (i // 3) % width, (i // 3) // width
        start = i + 1


def crop(shot, left, top, w, h):
    width, height, pixels = shot
    if left < 0 or top < 0 or left + w > width or top + h > height:
        return None
    return b"".join(pixels[((top + y) * width + left) * 3:((top + y) * width + left + w) * 3]
                    for y in range(h))


def shows_text(shot, rect):
    """Whether the place holds a dark pixel, as text on a light background does."""
    pixels = crop(shot, *rect)
    return pixels is not None and any(
        max(pixels[i:i + 3]) < 128 for i in range(0, len(pixels), 3))


def at(light, offset):
    return light[0] + offset[0], light[1] + offset[1]


def region(light, rect):
    return (light[0] + rect[0], light[1] + rect[1], rect[2], rect[3])


class Session:
    def __init__(self, d, app):
        self.d, self.app = d, app

    def alive(self):
        if self.app.poll() is not None:
            status, said = self.d.wait_program_ended(self.app)
            raise Failed(f"the program ended with status {status}: {said.strip()[-600:]}")
        return True

    def xdotool(self, *arguments):
        self.d.run("xdotool", *arguments)

    def click(self, point):
        # Into weston's window from outside it: weston's X11 back end learns from that crossing
        # that the pointer is in its window, and without it passes no pointer event on.
        self.xdotool("mousemove", str(WIDTH + 20), str(HEIGHT + 20))
        self.xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")
        # Away from the windows, so that weston's pointer is in no crop.
        self.xdotool("mousemove", "5" if point[0] > WIDTH // 2 else str(WIDTH - 5),
                     str(HEIGHT - 5))

    def key(self, name):
        self.xdotool("key", name)

    def settled(self, what, read):
        """Waits until read() gives the same value twice in a row, the program running."""
        last = [None]

        def same():
            now = read()
            was, last[0] = last[0], now
            return self.alive() and now is not None and now == was and (now,)

        return poll(what, same)[0]

    def until(self, what, test):
        return poll(what, lambda: self.alive() and test())


def main_window_survives(s):
    d = s.d
    light = s.settled("the main window", lambda: red_light(screen(d)))
    left, top, width, _ = region(light, CLIENT)
    shot = screen(d)
    header = crop(shot, *region(light, HEADER))
    listed = crop(shot, *region(light, LIST))
    # No title bar of Qt's own: the row just above the client area is weston's desktop, not the
    # window's background, which Qt's title bar is filled with.
    if crop(shot, left, top - 10, width, 1) == crop(shot, left, top + 4, width, 1):
        raise Failed("a title bar is drawn above the main window's client area")
    # Where Qt's own title bar draws its maximise box: a click there had weston maximise the
    # window, and weston ended the program (status 1) at its next commit, since the window kept
    # its size. Now it is weston's desktop.
    s.click((left + width + MAXIMISE_BOX[0], top + MAXIMISE_BOX[1]))
    # The listing draws the window anew, commits to weston included. Before the host name
    # fills its box (half a second after the start), Get Processes would ask for a name.
    s.until("the host name in its box", lambda: shows_text(screen(d), region(light, NAME_BOX)))
    s.click(at(light, GET_PROCESSES))
    s.until("the list to fill", lambda: crop(screen(d), *region(light, LIST)) != listed)
    s.until("the main window as it was, where it was, idle",
            lambda: red_light(screen(d)) == light and crop(screen(d),
                                                           *region(light, HEADER)) == header)
    # Weston's own maximise key, with the window focused by that click: weston maximises it
    # whatever its size hints, and ended the program when it kept its size. The window takes
    # weston's size with its controls as they were, and the key gives it back its own.
    s.key("super+shift+m")
    moved = s.settled("the maximised main window", lambda: (lambda at: at != light and at)(
        red_light(screen(d))))
    if crop(screen(d), *region(moved, HEADER)) != header:
        raise Failed("the maximised main window does not show its controls as they were")
    s.click(at(moved, GET_PROCESSES))
    s.key("super+shift+m")
    s.until("the main window as it was, where it was, after weston's maximise key again",
            lambda: red_light(screen(d)) == light and crop(screen(d),
                                                           *region(light, HEADER)) == header)
    # Weston draws its pointer into the screen: where the click on Settings leaves it, as the
    # clicks before the key did.
    s.xdotool("mousemove", "5", str(HEIGHT - 5))
    # Weston draws the desktop where the maximised window was in a later frame.
    s.settled("the desktop drawn again", lambda: screen(d)[2])
    return light


def changed_box(old, new, masked):
    """(left, top, width, height) of the pixels that differ between two shots, those in masked
    left out; None when none does."""
    width, height, a = old
    b = new[2]
    mx, my, mw, mh = masked
    found = []
    for y in range(height):
        row = slice(y * width * 3, (y + 1) * width * 3)
        if a[row] == b[row]:
            continue
        for x in range(width):
            if mx <= x < mx + mw and my <= y < my + mh:
                continue
            at = (y * width + x) * 3
            if a[at:at + 3] != b[at:at + 3]:
                found.append((x, y))
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def settings_survives(s, light):
    """Weston places the dialog where it likes (a Wayland client places no window of its own):
    it is found as what changed on the screen beside the main window."""
    d = s.d
    main = region(light, CLIENT)
    before = screen(d)
    s.click(at(light, SETTINGS))
    s.settled("the settings dialog", lambda: (lambda shot: shot[2] != before[2] and shot)(
        screen(d)))
    dialog = s.settled("the settings dialog's place",
                       lambda: changed_box(before, screen(d), main))
    if dialog[2:] != SETTINGS_CLIENT:
        raise Failed(f"the settings dialog is drawn at {dialog}, not {SETTINGS_CLIENT} in size")
    opened = crop(screen(d), *dialog)
    s.click((dialog[0] + dialog[2] + MAXIMISE_BOX[0], dialog[1] + MAXIMISE_BOX[1]))
    # The arrow keys choose the next mode and back: two drawings, commits to weston.
    s.click((dialog[0] + FIRST_MODE[0], dialog[1] + FIRST_MODE[1]))
    s.key("Down")
    s.until("the next mode chosen", lambda: crop(screen(d), *dialog) != opened)
    s.key("Up")
    s.until("the first mode chosen again", lambda: crop(screen(d), *dialog) == opened)
    # Weston's maximise key on the dialog, and again: the dialog back as it was.
    s.key("super+shift+m")
    s.until("the settings dialog maximised", lambda: crop(screen(d), *dialog) != opened)
    s.key("super+shift+m")
    s.until("the settings dialog as it was, where it was",
            lambda: crop(screen(d), *dialog) == opened)


def x11_first(d, socket):
    """Started in a Wayland session with an X server beside it, the program takes the X server."""
    app = d.start_program(platform=None, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland")
    main = d.window_titled("Zarvik.", app.pid)
    d.xdotool("mousemove", "--window", main, "79", "431", "click", "1")  # Exit
    status, output = d.wait_program_ended(app)
    if status != 0:
        raise Failed(f"the program on X11 ended with status {status}:\n{output}")
    print("in a Wayland session with an X server, the main window is an X11 window")


def start_weston(d):
    """Starts weston on the test's X display; gives its socket's name."""
    # No panel: nothing on the screen changes but the program's windows.
    config = os.path.join(d.tmp, "weston.ini")
    with open(config, "w") as f:
        f.write("[shell]\npanel-position=none\n")
    said = ""
    # Weston 10 (Debian 12) names its back ends by file and draws with pixman on --use-pixman;
    # later releases take --backend=x11 and --renderer=pixman.
    for number, options in enumerate((["--backend=x11-backend.so", "--use-pixman"],
                                      ["--backend=x11", "--renderer=pixman"])):
        socket = f"zarvik-weston-{number}"
        log = open(os.path.join(d.tmp, f"weston-{number}.log"), "w+b")
        weston = d._service(["weston", *options, f"--socket={socket}", f"--width={WIDTH}",
                             f"--height={HEIGHT}", "--idle-time=0", f"--config={config}"],
                            stdout=log, stderr=subprocess.STDOUT)
        path = os.path.join(d.environment()["XDG_RUNTIME_DIR"], socket)
        poll("weston's socket", lambda: os.path.exists(path) or weston.poll() is not None)
        if weston.poll() is None:
            return socket
        log.seek(0)
        said = log.read().decode(errors="replace").strip()[-400:]
    raise Skipped(f"weston could not start here: {said}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, child = sys.argv[1:]
    desktop.fail_on_stop_signals()
    try:
        desktop.require("weston", "import")
        if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
            raise Skipped("Qt's Wayland platform plugin is not installed (qt6-wayland)")
        with desktop.Desktop(program, child, window_manager=False) as d:
            socket = start_weston(d)
            s = Session(d, d.start_program(platform="wayland", WAYLAND_DISPLAY=socket))
            settings_survives(s, main_window_survives(s))
            # A second start on the same display would bring this window to the front instead.
            s.app.terminate()
            d.wait_program_ended(s.app)
            x11_first(d, socket)
    except Skipped as reason:
        print(f"skipped: {reason}")
        sys.exit(desktop.SKIP)
    print("ok: no title bar of Qt's own, and a click where its maximise box was drawn leaves "
          "the main window and the settings dialog running as they were; with an X server "
          "beside Wayland, the program runs on X11")


if __name__ == "__main__":
    main()
