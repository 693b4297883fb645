"""The built program under GNOME Shell itself (on X11, on a virtual display), as the shell shows
it to the user, asked of the shell:

- the overview, with its dash, shows an ordinary window (xmessage) and its application, but no
  window of the program nor its application (Zarvik, known to the shell by the program's menu
  entry, as where the package is installed): not with the main window open, nor with the
  settings dialog or the About window open in it;
- Alt+Tab (the application switcher, GNOME's binding for it: its popup as it shows while Alt is
  held, and the list it is built from) and the window switcher's list neither: the shell leaves
  a window that asks to be out of the taskbar out of both, as it leaves it out of the overview.
  This is what the program expects: nothing of it stands beside the user's applications, and
  the user gets back to it by starting it again:
- a second start brings the covered window to the front (the active window, on top of the
  stacking order) and ends.

What the shell shows is read from the shell, by its org.gnome.Shell.Eval, which it answers in
its unsafe mode only: a small extension of the test's own puts it in that mode and gives what
is read. The shell gets a bus of its own, as its session bus and its system bus alike (where
logind's folder is there without logind, it asks the system bus for it), and its settings
from a file of the test's (GSettings' keyfile back end), with that extension enabled. What it
starts (the accessibility bus, its calendar server) ends with the desktop.

Usage: test_gnome_shell.py PROGRAM TEST_CHILD
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, Skipped, click, click_until_open, poll, poll_acting  # noqa: E402
from window_front import bring_back, cover  # noqa: E402

UUID = "zarvik-test-probe@zarvik.invalid"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# What the extension gives, as zarvikProbe in the shell's global object. A window is told by its
# title and process, an application by its name and its windows.
PROBE = r"""
const told = window => ({title: window.get_title(), pid: window.get_pid()});

// The actors on show under actor (those mapped), depth first.
function shown(actor, found = []) {
    for (const child of actor.get_children()) {
        if (!child.is_mapped())
            continue;
        found.push(child);
        shown(child, found);
    }
    return found;
}

const probe = {
    ready: () => !Main.layoutManager._startingUp,
    overview(show) {
        if (show)
            Main.overview.show();
        else
            Main.overview.hide();
        return Main.overview.visible === show && !Main.overview.animationInProgress;
    },
    // What the overview shows: the window previews (of its workspace and of the workspace
    // thumbnails) and the application icons (the dash's).
    overviewShows() {
        const actors = shown(Main.layoutManager.overviewGroup);
        const windows = actors.filter(a => a.metaWindow).map(a => told(a.metaWindow));
        const apps = actors.filter(a => a.app && a.app.get_name)
            .map(a => ({app: a.app.get_name(), id: a.app.get_id(), state: a.app.state,
                        windows: a.app.get_windows().map(told)}));
        return {windows, apps};
    },
    // The window switcher's list, and the application switcher's (Alt+Tab), built as the shell
    // builds them: the running applications that have a window in that list.
    switchers() {
        const list = global.display.get_tab_list(Meta.TabList.NORMAL, null);
        const tracker = Shell.WindowTracker.get_default();
        const apps = Shell.AppSystem.get_default().get_running()
            .map(app => ({app: app.get_name(),
                          windows: list.filter(w => tracker.get_window_app(w) === app).map(told)}))
            .filter(entry => entry.windows.length > 0);
        return {windows: list.map(told), apps};
    },
    // The application switcher's popup as it shows, once Alt+Tab is pressed (null before): its
    // icons and the windows of each.
    altTabPopup() {
        const popup = Main.uiGroup.get_children().find(
            a => a.constructor.name === 'AppSwitcherPopup' && a.is_mapped());
        if (!popup)
            return null;
        return shown(popup).filter(a => a.app && a.app.get_name)
            .map(a => ({app: a.app.get_name(), windows: (a.cachedWindows ?? []).map(told)}));
    },
    // Every window the shell manages, with whether it is to be left out of the taskbar and its
    // type as the shell takes it.
    windows: () => global.get_window_actors().map(a => a.get_meta_window())
        .map(w => ({...told(w), skipTaskbar: w.skip_taskbar,
                    app: Shell.WindowTracker.get_default().get_window_app(w)?.get_name() ?? null,
                    type: Object.keys(Meta.WindowType).find(
                        name => Meta.WindowType[name] === w.get_window_type())})),
};

function enable() {
    // No banner ("System was put in unsafe mode") over the windows the test clicks in.
    Main.messageTray.bannerBlocked = true;
    global.context.unsafe_mode = true;
    globalThis.zarvikProbe = probe;
}

function disable() {
    delete globalThis.zarvikProbe;
}
"""

# The extension's module before and after GNOME Shell 45, which loads extensions as ES modules.
LEGACY = """const {Meta, Shell} = imports.gi;
const Main = imports.ui.main;
""" + PROBE + """
function init() {
    return {enable, disable};
}
"""
MODULE = """import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
""" + PROBE + """
export default class Probe extends Extension {
    enable() {
        enable();
    }

    disable() {
        disable();
    }
}
"""

SHELL = (["gnome-shell", "--x11", "--replace", "--sm-disable"],
         {"DBUS_SESSION_BUS_ADDRESS": "own", "DBUS_SYSTEM_BUS_ADDRESS": "own",
          "GSETTINGS_BACKEND": "keyfile"})


def shell_version():
    said = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    found = re.search(r"(\d+)\.", said)
    if not found:
        raise Skipped(f"gnome-shell --version said {said.strip()!r}")
    return int(found.group(1))


def set_up_shell(d):
    """The shell's own settings and extensions folders, with the probe enabled; gives what its
    environment adds."""
    version = shell_version()
    root = os.path.join(d.tmp, "shell")
    extension = os.path.join(root, "data", "gnome-shell", "extensions", UUID)
    settings = os.path.join(root, "config", "glib-2.0", "settings")
    os.makedirs(extension)
    os.makedirs(settings)
    with open(os.path.join(extension, "metadata.json"), "w") as f:
        json.dump({"uuid": UUID, "name": "Zarvik test probe", "shell-version": [str(version)],
                   "description": "What the shell shows, for Zarvik's tests"}, f)
    with open(os.path.join(extension, "extension.js"), "w") as f:
        f.write(MODULE if version >= 45 else LEGACY)
    # The program's menu entry, as installed, so that the shell knows its windows as the
    # program's, Zarvik, as it does where the package is installed.
    applications = os.path.join(root, "data", "applications")
    os.makedirs(applications)
    with open(os.path.join(SOURCE, "packaging", "zarvik.desktop")) as f:
        entry = re.sub(r"(?m)^Exec=.*$", f"Exec={d.program}", f.read())
    with open(os.path.join(applications, "zarvik.desktop"), "w") as f:
        f.write(entry)
    # No welcome tour either, which would cover the screen.
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write(f"[org/gnome/shell]\nenabled-extensions=['{UUID}']\n"
                "welcome-dialog-last-shown-version='999'\n")
    return {"XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_DATA_HOME": os.path.join(root, "data")}


class Shell:
    """GNOME Shell on the desktop, asked through its Eval on its own bus."""

    def __init__(self, d):
        try:
            from gi.repository import Gio, GLib
        except ImportError:
            raise Skipped("python3-gi is not installed (scripts/deps.sh installs it)")
        self.d = d
        self.glib = GLib
        self.bus = Gio.DBusConnection.new_for_address_sync(
            d.window_manager_bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.gio = Gio

        def probing():
            ok, said = self._eval("typeof zarvikProbe")
            return ok and said == '"object"'

        try:
            poll("GNOME Shell to load the test's extension and answer", probing)
        except Failed as failure:
            raise Failed(f"{failure}; the shell said:\n{self.log()}") from None
        poll("GNOME Shell to finish starting", lambda: self.ask("zarvikProbe.ready()"))

    def _eval(self, code):
        reply = self.bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                   "Eval", self.glib.Variant("(s)", (code,)),
                                   self.glib.VariantType("(bs)"),
                                   self.gio.DBusCallFlags.NONE, 60000, None)
        return reply.unpack()

    def ask(self, code):
        ok, said = self._eval(code)
        if not ok:
            raise Failed(f"GNOME Shell could not evaluate {code!r}: {said}")
        return json.loads(said) if said else None

    def overview(self, show):
        poll("the overview to " + ("show" if show else "hide"),
             lambda: self.ask(f"zarvikProbe.overview({'true' if show else 'false'})"))

    def log(self):
        with open(os.path.join(self.d.tmp, "window-manager.log"), errors="replace") as f:
            return "\n".join(f.read().splitlines()[-20:])


OTHER = "An ordinary window"


def of(entries, pid=None, title=None):
    """The titles of the windows among entries (windows, or applications with theirs) of
    process pid, or of that title. (xmessage, an X Toolkit program, does not say its process
    on its window, which xdotool would read.)"""
    found = []
    for entry in entries:
        for window in entry.get("windows", [entry]):
            if window["pid"] == pid or window["title"] == title:
                found.append(window["title"])
    return found


def check_shown(d, shell, app, what):
    """The overview shows the ordinary window (titled OTHER) and its application, but nothing
    of the program's, neither a window nor its application (Zarvik, by its menu entry); nor do
    the switchers list any. what: which windows of the program are open."""
    shell.overview(True)

    def shows_other():
        shows = shell.ask("zarvikProbe.overviewShows()")
        return shows if of(shows["windows"], title=OTHER) and of(shows["apps"], title=OTHER) \
            else None

    overview = poll("the overview to show the ordinary window and its application", shows_other)
    switchers = shell.ask("zarvikProbe.switchers()")
    shell.overview(False)
    # Alt+Tab itself, held while its popup is read, then let go with Esc, which switches to
    # nothing. Pressed again every few seconds until the popup shows: just after the overview
    # has closed, the shell may miss the first press.
    def press_alt_tab():
        d.xdotool("keyup", "alt")
        d.xdotool("keydown", "alt", "key", "Tab")

    try:
        popup = poll_acting("the Alt+Tab popup", lambda: shell.ask("zarvikProbe.altTabPopup()"),
                            press_alt_tab)
    finally:
        d.xdotool("key", "Escape")
        d.xdotool("keyup", "alt")
    poll("the Alt+Tab popup to close", lambda: shell.ask("zarvikProbe.altTabPopup()") is None)
    print(f"with {what} open:")
    print(f"  the overview shows windows {overview['windows']}")
    print(f"  and applications {overview['apps']}")
    print(f"  Alt+Tab lists {switchers['apps']}, its popup shows {popup}")
    print(f"  the window switcher lists {switchers['windows']}")
    if not all(of(entries, title=OTHER) for entries in (switchers["windows"], switchers["apps"],
                                                        popup)):
        raise Failed(f"the switchers do not list the ordinary window: {switchers}, {popup}")
    problems = []
    for where, entries in (("the overview's windows", overview["windows"]),
                           ("the overview's applications (the dash)", overview["apps"]),
                           ("Alt+Tab", switchers["apps"]),
                           ("the Alt+Tab popup", popup),
                           ("the window switcher", switchers["windows"])):
        if of(entries, app.pid):
            problems.append(f"{where} show {of(entries, app.pid)}")
        if any(entry.get("app") == "Zarvik" for entry in entries):
            problems.append(f"{where} show the application Zarvik")
    if problems:
        raise Failed(f"with {what} open, " + "; ".join(problems))


def check(program, child):
    desktop.require("gnome-shell")
    with desktop.Desktop(program, child, window_manager=SHELL,
                         window_manager_setup=set_up_shell) as d:
        shell = Shell(d)
        shell.overview(False)

        # The positive control: an ordinary window of another program.
        other = subprocess.Popen(["xmessage", "-title", OTHER, "-geometry", "+600+40",
                                  "an ordinary window"],
                                 env=d.environment(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        d.services.append(other)
        d.window_titled(OTHER)

        first = d.start_program()
        main = int(d.window_titled("Zarvik.", first.pid))
        poll("the shell to manage the main window",
             lambda: of(shell.ask("zarvikProbe.windows()"), first.pid))
        managed = [w for w in shell.ask("zarvikProbe.windows()") if w["pid"] == first.pid]
        print(f"the shell manages the program's {managed}")
        if not all(w["skipTaskbar"] for w in managed):
            raise Failed(f"the shell takes a window of the program for the taskbar: {managed}")
        # What the checks below look for: the program's windows taken for its application.
        if [w["app"] for w in managed] != ["Zarvik"]:
            raise Failed(f"the shell does not take the main window for Zarvik's: {managed}")
        check_shown(d, shell, first, "the main window")
        poll("the main window to have the keyboard",
             lambda: d.xdotool("getwindowfocus").strip() == str(main))

        for title, place in (("Settings.", desktop.SETTINGS_BUTTON),
                             ("About.", desktop.ABOUT_BUTTON)):
            dialog = click_until_open(d, hex(main), place, title, first.pid)
            poll(f"the shell to manage {title}", lambda: title in of(
                shell.ask("zarvikProbe.windows()"), first.pid))
            print("the shell manages the program's " + str(
                [w for w in shell.ask("zarvikProbe.windows()") if w["pid"] == first.pid]))
            check_shown(d, shell, first, f"the main window and {title}")
            d.close_window(dialog, title)
            d.window_gone(title, first.pid)
            poll("the main window to have the keyboard",
                 lambda: d.xdotool("getwindowfocus").strip() == str(main))

        bring_back(d, "GNOME Shell", first, main, lambda _: cover(d))
        print("covered, the second start brought the window to the front and ended")
        check_shown(d, shell, first, "the main window, brought back")
        click(d, hex(main), *desktop.EXIT_BUTTON)
        status, output = d.wait_program_ended(first)
        if status != 0:
            raise Failed(f"the program ended with status {status}:\n{output}")
        left = d.leftovers()
        if left:
            raise Failed("left behind: " + "; ".join(left))


def test():
    check(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    desktop.main(test)
