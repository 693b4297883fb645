"""A real taskbar: Xfce's panel (xfce4-panel with its "Window Buttons" tasklist) under xfwm4, on
a virtual display, read through the accessibility bus as a screen reader reads it (the panel is
GTK 3, whose widgets are on AT-SPI; each window in the tasklist is a toggle button named after
it):

- an ordinary window of another program (xmessage) gets a button, which shows that the panel
  lists windows at all;
- the main window, the settings dialog and the About window of the program get none. Each is
  checked once it is managed and the panel has shown the button of a window mapped after it, so
  that the panel has read the window list that holds it: a missing button is the panel's
  verdict, not a panel still behind. (The dialogs, modal and transient for the main window,
  stay out here even when the program does not ask for it: xfwm4 marks them so itself. The main
  window stays out only because the program asks.)

The window states that ask a taskbar to leave a window out are checked under every window
manager by test_window_manager.py; this checks that a taskbar honours what the program asks.
The panel gets a configuration of its own (one panel holding the tasklist alone), so that no
first-start dialog asks which one to use (none of its dialogs may show), and its own settings
daemon (xfconfd) on the desktop's session bus; both end with the desktop, and what the panel
started ends with it.

Usage: test_panel.py PROGRAM TEST_CHILD
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, Skipped, click_until_open, poll  # noqa: E402

# One panel along the bottom with the tasklist alone, a button for each window (grouping 0:
# never grouped); configver 2 is this configuration's format, which asks for no migration.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist">
      <property name="grouping" type="uint" value="0"/>
    </property>
  </property>
</channel>
"""

# The service file the session bus would start the settings daemon from.
XFCONF_SERVICE = "/usr/share/dbus-1/services/org.xfce.Xfconf.service"

# (its title, the place in twips of the main window's button that opens it, what it is)
DIALOGS = [("Settings.", desktop.SETTINGS_BUTTON, "the settings dialog"),
           ("About.", desktop.ABOUT_BUTTON, "the About window")]


def xfconfd():
    """The settings daemon's program, as the session bus would start it."""
    try:
        with open(XFCONF_SERVICE) as f:
            found = re.search(r"^Exec=(\S+)", f.read(), re.MULTILINE)
    except OSError:
        found = None
    if not found or not os.access(found.group(1), os.X_OK):
        raise Skipped("xfconfd is not installed (scripts/deps.sh installs xfconf)")
    return found.group(1)


def session(sid):
    """The live processes of the session sid."""
    found = []
    for pid in desktop.pids():
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                fields = f.read().rpartition(b")")[2].split()
        except OSError:
            continue
        if int(fields[3]) == sid and fields[0] not in (b"Z", b"X"):
            found.append(pid)
    return found


def start_panel(d, log):
    """Starts the settings daemon, then the panel in a session of its own, whose processes are
    what it started (both write to log); gives the panel."""
    folder = os.path.join(d.tmp, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
    # xfwm4's own settings daemon may have made it already.
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
        f.write(PANEL_CONFIG)
    d.services.append(subprocess.Popen(
        [xfconfd()], env=d.environment(), stdin=subprocess.DEVNULL, stdout=log,
        stderr=subprocess.STDOUT))
    # Once it owns its name: a panel that asked before would have the bus start another.
    poll("xfconfd on the session bus", lambda: "true" in d.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.xfce.Xfconf"))
    panel = subprocess.Popen(["xfce4-panel", "--sm-client-disable"], env=d.environment(),
                             stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT, start_new_session=True)
    d.services.append(panel)
    return panel


def panel_reader(d, panel):
    """The panel on the accessibility bus, read as a screen reader reads it: with what it has
    read cached, the cache cleared before each look (fresh()), so that each look asks the panel
    again. Uncached, libatspi asks the panel for the states of an event's widget as it handles
    the event, and an event that comes in while it waits for that answer has it wait on itself
    for good: the panel, GTK 3, sends a stream of them as it starts."""
    reader = desktop.ScreenReader(d, panel)
    from gi.repository import Atspi, GLib
    reader.app.set_cache_mask(Atspi.Cache.DEFAULT)
    reader.context = GLib.MainContext.default()
    return reader


def fresh(reader, app):
    """Has the next reads of app ask it again. The events that came in meanwhile are handled
    first, out of any call."""
    while reader.context.pending():
        reader.context.iteration(False)
    app.clear_cache()


def buttons(reader):
    """The names of the tasklist's buttons, in its order: those it shows and those it has not
    laid out yet or keeps for its overflow menu (xfce4-panel 4.20 may leave a new one unshown
    for a while), which list their windows all the same. A window it leaves out has none."""
    fresh(reader, reader.app)
    return [name for role, name, node in reader.controls(reader.app) if role == "toggle button"]


def no_dialog(reader, panel):
    """Fails when the panel or a program it started shows a dialog (which would wait for the
    user)."""
    started = set(session(panel.pid))
    for app in reader.pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() not in started:
                continue
            fresh(reader, app)
            shown = [(reader.role(w), w.name) for w in app if w is not None and reader.showing(w)]
        except Exception:  # noqa: BLE001 - a program that has just gone
            continue
        dialogs = [(role, name) for role, name in shown
                   if role in ("dialog", "alert", "file chooser")]
        if dialogs:
            raise Failed(f"the panel shows a dialog: {dialogs}")


def show_control(d, reader, panel, controls):
    """Maps another ordinary window and waits for the panel to show its button; then the panel
    must show the buttons of those windows and no others."""
    title = f"Control {len(controls) + 1}"
    d.services.append(subprocess.Popen(
        ["xmessage", "-title", title, "-geometry", f"+10+{10 + 90 * len(controls)}",
         "an ordinary window"], env=d.environment(), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    controls.append(title)

    def shown():
        no_dialog(reader, panel)
        return title in buttons(reader)

    try:
        poll(f"the panel to show a button for {title!r}", shown)
    except Failed as failure:
        # What the panel and the window manager had then, to tell a panel behind from a window
        # never managed.
        fresh(reader, reader.app)
        every = [(name, reader.showing(node)) for role, name, node in reader.controls(reader.app)
                 if role == "toggle button"]
        managed = [d.xdotool("getwindowname", str(int(w, 16))).strip() for w in re.findall(
            r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST"))]
        raise Failed(f"{failure}; the panel's buttons (name, showing): {every}; the window "
                     f"manager manages {managed}") from None
    return buttons(reader)


def managed(d, window, what):
    poll(f"{what} to be managed", lambda: int(window) in [
        int(w, 16) for w in re.findall(r"0x[0-9a-f]+", d.xprop("-root", "_NET_CLIENT_LIST"))])


def check_out_of_panel(d, reader, panel, controls, window, title):
    """Once the window is managed, another window's button shows; the panel then has read a
    window list that holds it, and shows no button for it."""
    managed(d, window, title)
    shown = show_control(d, reader, panel, controls)
    if sorted(shown) != sorted(controls):
        raise Failed(f"with {title} open, the panel shows the buttons {shown}, not only "
                     f"{controls}; {title}'s {d.xprop('-id', window, '_NET_WM_STATE').strip()}"
                     f", {d.xprop('-id', window, '_NET_WM_WINDOW_TYPE').strip()}")
    print(f"{title}: no button in the panel, which shows {shown}")


def check(program, child):
    desktop.require("xfce4-panel", "xmessage")
    with desktop.Desktop(program, child, window_manager="xfwm4", session_bus=True) as d, \
            open(os.path.join(d.tmp, "panel.log"), "w+b") as log:
        panel = start_panel(d, log)
        try:
            reader = panel_reader(d, panel)
            controls = []
            app = d.start_program()
            main = d.window_titled("Zarvik.", app.pid)
            check_out_of_panel(d, reader, panel, controls, main, "the main window")
            for title, place, what in DIALOGS:
                dialog = click_until_open(d, main, place, title, app.pid)
                check_out_of_panel(d, reader, panel, controls, dialog, what)
                d.close_window(dialog, what)
                d.window_gone(title, app.pid)
            d.close_window(main, "the main window")
            status, output = d.wait_program_ended(app)
            if status != 0:
                raise Failed(f"the program ended with status {status}:\n{output}")
            stop_panel(panel)
        except Failed:
            log.seek(0)
            said = log.read().decode(errors="replace").strip()
            if said:
                print(f"the panel and xfconfd said:\n{said[-4000:]}")
            raise


def stop_panel(panel):
    """Ends the panel as a session's end does; what it started (plugins run out of process by
    wrapper-2.0) must end with it."""
    panel.terminate()
    try:
        panel.wait(desktop.DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failed("the panel did not end on SIGTERM") from None

    def ended():
        left = session(panel.pid)
        if left:
            raise Failed("left: " + "; ".join(desktop.command_line(pid) for pid in left))
        return True

    poll("what the panel started to end", ended)
    print("the panel ended, and nothing it started is left")


def test():
    check(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    desktop.main(test)
