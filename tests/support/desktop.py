"""A desktop of its own for one test: a virtual X display (Xvfb), optionally a real window
manager (openbox) and a private session bus with the accessibility bus that screen readers use
(at-spi-bus-launcher), the program started on it, and real child processes under chosen names.

Everything it starts is stopped when the desktop is closed. The test process is made a
subreaper, so a process that the program started and left behind (a session bus launched for
it, say) comes back to the test as its child: leftovers() names those.

Waits poll until what they wait for is there, up to a long deadline: a slow machine makes a test
slower, not red.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
SKIP = 77  # the exit status CTest is told means "skipped"
DEADLINE = 60.0

_libc = ctypes.CDLL(None, use_errno=True)


class Skipped(Exception):
    """A program the test needs is not installed, or cannot run here."""


class Failed(Exception):
    pass


# The window managers a test may run under, each as the command line that starts it on a display
# of its own, with what its environment adds. KWin composites only where asked (a virtual display
# has no GPU; its decorations and placement are the same without); mutter always composites, on
# Mesa's software renderer here. Those two get no session bus, which they can do without (KWin's
# keyboard shortcuts, Alt+F4 among them, are a D-Bus service of its own, so the tests close
# windows with the window manager's close request); xfwm4 reads its settings over one, and gets
# a bus of its own ("own"), which the program does not see.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], {}),
    "icewm": (["icewm"], {}),
    "xfwm4": (["xfwm4", "--compositor=off", "--sm-client-disable"],
              {"DBUS_SESSION_BUS_ADDRESS": "own"}),
    "kwin_x11": (["kwin_x11", "--replace"], {"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb",
                                             "DBUS_SESSION_BUS_ADDRESS": "disabled:"}),
    "mutter": (["mutter", "--x11", "--replace", "--sm-disable"],
               {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}),
}


def under_each_window_manager(check):
    """Runs check(name) under each of those window managers that is installed and starts here
    (those named in ZARVIK_WINDOW_MANAGERS, comma-separated, when it is set); says which were
    not checked and why. Skipped when none could be."""
    names = [name for name in os.environ.get("ZARVIK_WINDOW_MANAGERS", "").split(",") if name]
    for name in names:
        if name not in WINDOW_MANAGERS:
            raise Failed(f"ZARVIK_WINDOW_MANAGERS: no window manager {name!r} here")
    ran, missed = [], []
    for name in names or WINDOW_MANAGERS:
        print(f"--- under {name}")
        try:
            check(name)
            ran.append(name)
        except Failed as failure:
            raise Failed(f"{name}: {failure}") from None
        except Skipped as reason:
            print(f"{name}: not checked: {reason}")
            missed.append(f"{name}: {reason}")
    if not ran:
        raise Skipped("no window manager could be checked (" + "; ".join(missed) + ")")
    print("checked under " + ", ".join(ran))


def require(*programs):
    for program in programs:
        if not find(program):
            raise Skipped(f"{program} is not installed (scripts/deps.sh installs it)")


def find(program):
    for folder in ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/x86_64-linux-gnu"):
        candidate = os.path.join(folder, program)
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which(program)


def poll(what, test, deadline=DEADLINE, step=0.05):
    """Calls test until it gives something true and returns that; fails after deadline s. A
    test that raises has not found it yet (what it reads may not be there yet, or may be gone
    by the time it reads it)."""
    end = time.monotonic() + deadline
    last = None
    while True:
        try:
            result = test()
            if result:
                return result
        except Exception as error:  # noqa: BLE001 - told at the deadline
            last = error
        if time.monotonic() > end:
            raise Failed(f"timed out waiting for {what}" + (f" (last: {last})" if last else ""))
        time.sleep(step)


def _die_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _stat(pid):
    """(name, state, parent) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            data = f.read()
    except OSError:
        return None
    close = data.rfind(b")")
    fields = data[close + 2:].split()
    return data[data.find(b"(") + 1:close], fields[0].decode(), int(fields[1])


def pids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def running_named(name):
    """The live processes whose kernel name is name (zombies have ended)."""
    wanted = name.encode()[:15]
    found = []
    for pid in pids():
        stat = _stat(pid)
        if stat and stat[0] == wanted and stat[1] not in ("Z", "X"):
            found.append(pid)
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def _stop(process, grace=5.0):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    def __init__(self, program, child_program, window_manager=True, session_bus=False,
                 window_manager_setup=None):
        """window_manager: True for openbox, the name of another in WINDOW_MANAGERS, a command
        line, or (command line, environment) as in that table. window_manager_setup, when
        given, is called with the desktop before the window manager starts and gives what its
        environment adds further (files it reads, in the desktop's folder)."""
        self.program = os.path.abspath(program)
        self.child_program = os.path.abspath(child_program)
        self.window_manager = window_manager
        if window_manager is True:
            window_manager = "openbox"
        if isinstance(window_manager, str):
            window_manager = WINDOW_MANAGERS[window_manager]
        command, self.window_manager_environment = (
            window_manager if isinstance(window_manager, tuple) else (window_manager or [], {}))
        self.window_manager_setup = window_manager_setup
        self.window_manager_command = list(command)
        self.session_bus = session_bus
        self.window_manager_bus = None  # the window manager's own session bus, if any
        self.tmp = None
        self.display = None
        self.bus_address = None
        self.services = []  # what the desktop itself runs, stopped last, in reverse order
        self.apps = []
        self.children = []  # pids of the child processes

    # --- setting up ------------------------------------------------------------------------

    def __enter__(self):
        needed = ["Xvfb", "xdotool", "xprop"]
        if self.window_manager:
            needed += [self.window_manager_command[0], "wmctrl", "xwininfo"]
        if self.session_bus:
            needed += ["dbus-daemon", "dbus-send", "at-spi-bus-launcher"]
        require(*needed)
        if _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise Failed("cannot become a subreaper")
        self.tmp = tempfile.mkdtemp(prefix="zarvik-desktop-")
        for folder in ("config", "runtime", "cache", "data", "children", "bin"):
            os.mkdir(os.path.join(self.tmp, folder), 0o700)
        # The program opens web pages with xdg-open from PATH; this one writes down the address
        # instead of starting a browser.
        opener = os.path.join(self.tmp, "bin", "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf \'%s\\n\' "$*" >>"$(dirname "$0")/opened"\n')
        os.chmod(opener, 0o755)
        try:
            self._start_display()
            if self.window_manager:
                self._start_window_manager()
            if self.session_bus:
                self._start_session_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, exc_type, *exc):
        if exc_type is not None:
            # What the program said helps to tell why a test failed.
            for index, app in enumerate(self.apps):
                app.log.seek(0)
                said = app.log.read().decode(errors="replace").strip()
                if said:
                    print(f"program {index} said:\n{said[-4000:]}")
        self.close()
        return False

    def environment(self, **extra):
        """The environment of everything started here: the display, the private folders, no
        session bus or accessibility bus of the machine's."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND", "GTK_"))
               and key not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(DISPLAY=self.display or "",
                   LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_RUNTIME_DIR=os.path.join(self.tmp, "runtime"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "data"))
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def _service(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or self.environment(), stdin=subprocess.DEVNULL,
                                   preexec_fn=_die_with_parent, **kwargs)
        self.services.append(process)
        return process

    def _start_display(self):
        read, write = os.pipe()
        # -noreset: by default the server resets each time its last client leaves, and a
        # client that connects meanwhile (the program, while xdotool polls) is refused.
        server = self._service(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                "-dpi", "96", "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()
        if not number.isdigit() or server.poll() is not None:
            raise Failed("Xvfb did not start")
        self.display = ":" + number.decode()

    def _start_window_manager(self):
        """Skipped when the window manager ends before it manages the screen (no OpenGL, say),
        with what it said."""
        name = self.window_manager_command[0]
        extra = dict(self.window_manager_environment)
        # "own": a bus of the window manager's own, as its session bus (or its system bus too).
        if "own" in extra.values():
            self.window_manager_bus = self._bus_daemon(f"{self.tmp}/window-manager-bus")
            extra = {key: self.window_manager_bus if value == "own" else value
                     for key, value in extra.items()}
        if self.window_manager_setup:
            extra.update(self.window_manager_setup(self))
        log = open(os.path.join(self.tmp, "window-manager.log"), "w+b")
        with log:
            manager = self._service(
                self.window_manager_command,
                env=self.environment(**extra),
                stdout=log, stderr=subprocess.STDOUT)

            def managing():
                if manager.poll() is not None:
                    log.seek(0)
                    said = log.read().decode(errors="replace").strip().splitlines()
                    raise Skipped(f"{name} ended with status {manager.returncode} before it "
                                  f"managed the screen: {' / '.join(said[-3:])}")
                return "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK")

            end = time.monotonic() + DEADLINE
            while not managing():
                if time.monotonic() > end:
                    raise Failed(f"timed out waiting for {name} to manage the screen")
                time.sleep(0.05)

    def _bus_daemon(self, path):
        """Starts a session bus listening on path; returns its address."""
        require("dbus-daemon")
        read, write = os.pipe()
        self._service(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                       f"--address=unix:path={path}", f"--print-address={write}"],
                      pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read, "rb") as pipe:
            address = pipe.readline().strip().decode()
        if not address:
            raise Failed("the session bus did not start")
        return address

    def _start_session_bus(self):
        self.bus_address = self._bus_daemon(f"{self.tmp}/runtime/bus")
        self._service([find("at-spi-bus-launcher"), "--launch-immediately", "--a11y=1"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked only once the launcher owns its name: a call before would have the bus start a
        # second launcher.
        poll("the accessibility bus launcher", lambda: "true" in self._bus_call(
            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"))
        poll("the accessibility bus", lambda: "unix:" in self._bus_call(
            "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"))

    def _bus_call(self, *arguments):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", *arguments],
                                env=self.environment(), capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else ""

    # --- the program and its children --------------------------------------------------------

    def start_program(self, settings=None, platform="xcb", **env):
        """Starts the program on Qt's platform plugin platform (None: the one the program
        chooses); settings, when given, is the text of its settings file."""
        if settings is not None:
            folder = os.path.join(self.tmp, "config", "ZarvikV1")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "settings.ini"), "w") as f:
                f.write(settings)
        path = os.path.join(self.tmp, "bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        # Its output goes to a file, which never fills up as a pipe would.
        log = open(os.path.join(self.tmp, f"program-{len(self.apps)}.log"), "w+b")
        chosen = {} if platform is None else {"QT_QPA_PLATFORM": platform}
        app = subprocess.Popen([self.program],
                               env=self.environment(PATH=path, **chosen, **env),
                               stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                               preexec_fn=_die_with_parent)
        app.log = log
        self.apps.append(app)
        return app

    def opened_pages(self):
        """The addresses the program has asked the desktop to open, in order."""
        try:
            with open(os.path.join(self.tmp, "bin", "opened")) as f:
                return f.read().split()
        except OSError:
            return []

    def settings_text(self):
        try:
            with open(os.path.join(self.tmp, "config", "ZarvikV1", "settings.ini")) as f:
                return f.read()
        except OSError:
            return ""

    def start_children(self, name, count):
        """count real child processes whose program name is name; returns their pids."""
        link = os.path.join(self.tmp, "children", name)
        if not os.path.lexists(link):
            os.symlink(self.child_program, link)
        read, write = os.pipe()
        started = []
        try:
            for _ in range(count):
                pid = os.posix_spawn(link, [link, f"--parent={os.getpid()}"], os.environ,
                                     file_actions=[(os.POSIX_SPAWN_DUP2, write, 3)],
                                     setsigdef=(signal.SIGTERM, signal.SIGINT, signal.SIGHUP))
                started.append(pid)
                self.children.append(pid)
        finally:
            os.close(write)
        with os.fdopen(read, "rb") as pipe:
            ready = 0
            while ready < count:
                got = pipe.read(count - ready)
                if not got:
                    raise Failed("a child process ended before it was ready")
                ready += len(got)
        return started

    def reap_children(self):
        for pid in list(self.children):
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    self.children.remove(pid)
            except ChildProcessError:
                self.children.remove(pid)

    def wait_program_ended(self, app):
        """Waits until the program has ended; returns its exit status and its output."""
        poll("the program to end", lambda: app.poll() is not None)
        app.log.seek(0)
        return app.returncode, app.log.read().decode(errors="replace")

    def leftovers(self):
        """Processes that came back to the test, orphaned, and that it did not start itself:
        what some program left behind. Reaps those that have ended already."""
        known = {p.pid for p in self.services + self.apps} | set(self.children)
        left = []
        for pid in pids():
            stat = _stat(pid)
            if not stat or stat[2] != os.getpid() or pid in known or self._window_managers(pid):
                continue
            if stat[1] in ("Z", "X"):
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
                continue
            left.append(f"{pid} {command_line(pid)}")
        return left

    def _window_managers(self, pid):
        """Whether the process is one the window manager's own bus started (or the window
        manager itself), which has that bus's address."""
        if not self.window_manager_bus:
            return False
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            return False
        return f"DBUS_SESSION_BUS_ADDRESS={self.window_manager_bus}".encode() in environment

    def close(self):
        for app in self.apps:
            _stop(app)
            app.log.close()
        for pid in self.children:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        self.children = []
        for service in reversed(self.services):
            _stop(service)
        self.services = []
        # What the services started (the accessibility bus, its registry) ends with them; what
        # is still left ends now.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            left = [pid for pid in pids() if (_stat(pid) or (0, 0, 0))[2] == os.getpid()]
            if not left:
                break
            for pid in left:
                try:
                    if _stat(pid)[1] not in ("Z", "X"):
                        os.kill(pid, signal.SIGTERM if time.monotonic() < end - 5
                                else signal.SIGKILL)
                    os.waitpid(pid, os.WNOHANG)
                except (ProcessLookupError, ChildProcessError, TypeError):
                    pass
            time.sleep(0.05)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    # --- the X clients a user's desktop has ---------------------------------------------------

    def run(self, *argv):
        result = subprocess.run(argv, env=self.environment(), capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else ""

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments)

    def xprop(self, *arguments):
        return self.run("xprop", *arguments)

    def windows_titled(self, title, pid=None):
        found = []
        pattern = "^" + "".join("\\" + c if not c.isalnum() else c for c in title) + "$"
        query = ["search", "--onlyvisible", "--name", pattern]
        for window in self.xdotool(*query).split():
            if self.xdotool("getwindowname", window).rstrip("\n") != title:
                continue
            if pid is not None and self.xdotool("getwindowpid", window).strip() != str(pid):
                continue
            found.append(window)
        return found

    def window_titled(self, title, pid=None):
        return poll(f"a window titled {title!r}",
                    lambda: (self.windows_titled(title, pid) or [None])[0])

    def window_gone(self, title, pid=None):
        poll(f"the window titled {title!r} to close", lambda: not self.windows_titled(title, pid))

    def close_window(self, window, what):
        """Closes the window as its close box does: the window manager's close request
        (_NET_CLOSE_WINDOW for this window). It is asked again until the window is unmapped,
        since a window manager passes it on only once it manages the window, which may be a
        moment after the window is mapped."""
        def closed():
            if "IsViewable" not in self.run("xwininfo", "-id", window):
                return True
            self.run("wmctrl", "-i", "-c", window)
            return False

        poll(f"{what} to close", closed, step=0.5)

    def key(self, *keys):
        """Presses keys, one after another, on whatever window has the keyboard focus."""
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)


class ScreenReader:
    """The program as a screen reader sees it: its accessible tree on the desktop's
    accessibility bus, read through pyatspi with nothing cached, so every read is the
    program's answer now."""

    def __init__(self, desktop, app):
        if not desktop.bus_address:
            raise Failed("the desktop has no session bus")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address
        os.environ["DISPLAY"] = desktop.display
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import pyatspi
            from gi.repository import Atspi
        except ImportError:
            raise Skipped("python3-pyatspi is not installed (scripts/deps.sh installs it)")
        self.pyatspi = pyatspi
        self._atspi = Atspi
        # Each read is a call to the program, which AT-SPI gives up on after 0.8 s by default: on
        # a busy machine the program may take longer to answer, so a read waits up to a minute.
        Atspi.set_timeout(60000, 60000)
        self._role_names = {int(getattr(pyatspi, constant)): constant[5:].lower().replace("_", " ")
                            for constant in dir(pyatspi) if constant.startswith("ROLE_") and
                            isinstance(getattr(pyatspi, constant), int)}
        self.pid = app.pid
        self.app = poll("the program on the accessibility bus", self._find_app)

    def _find_app(self):
        for candidate in self.pyatspi.Registry.getDesktop(0):
            try:
                if candidate and candidate.get_process_id() == self.pid:
                    candidate.set_cache_mask(self._atspi.Cache.NONE)
                    return candidate
            except Exception:
                continue
        return None

    # --- reading -------------------------------------------------------------------------------

    def window(self, title):
        """The window of that title, once it is there."""
        def look():
            for window in self.app:
                if window is not None and window.name == title and self.showing(window):
                    return window
            return None
        return poll(f"the window {title!r} on the accessibility bus", look)

    def window_gone(self, title):
        poll(f"the window {title!r} to go", lambda: not any(
            w is not None and w.name == title and self.showing(w) for w in self.app))

    def role(self, node):
        """The node's role, by AT-SPI's role enum, named after pyatspi's constant for it
        ("push button" for ROLE_PUSH_BUTTON): the enum is what a screen reader acts on, while
        the role's display name, and even the enum's own name, change between releases
        (at-spi2-core 2.56 calls a push button "button")."""
        value = int(node.getRole())
        return self._role_names.get(value, f"role {value}")

    def has(self, node, state):
        return node.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))

    def showing(self, node):
        return self.has(node, "showing")

    def controls(self, window):
        """(role, name, node) of the window and every control in it, in the tree's order; of a
        list, only its column headings (its rows are read through its table)."""
        found = []

        def walk(node):
            found.append((self.role(node), node.name, node))
            if self.role(node) in ("tree", "table", "tree table"):
                for i in range(node.childCount):
                    try:
                        child = node.getChildAtIndex(i)
                        role = self.role(child)
                    except Exception:  # noqa: BLE001 - a row's cell, gone as the list changed
                        continue
                    if role == "table column header":
                        found.append((role, child.name, child))
                return
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i))

        walk(window)
        return found

    def find(self, window, role, name):
        for found_role, found_name, node in self.controls(window):
            if found_role == role and found_name == name:
                return node
        raise Failed(f"no {role} {name!r} in {window.name!r}")

    def text(self, node):
        return node.queryText().getText(0, -1)

    def rows(self, table_node):
        """The row texts (first column) of a list, top to bottom."""
        table = table_node.queryTable()
        return [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]

    def focused(self, window):
        """(role, name) of the control that has the keyboard focus in window, or None."""
        for role, name, node in self.controls(window):
            if node is not window and self.has(node, "focused") and role != "panel":
                return role, name
        return None

    # --- acting, as a screen reader's user does ------------------------------------------------

    def act(self, node, action):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if action not in names:
            raise Failed(f"{self.role(node)} {node.name!r} has no action {action!r} ({names})")
        actions.doAction(names.index(action))

    def press(self, node):
        self.act(node, "Press")

    def set_text(self, node, text):
        node.queryEditableText().setTextContents(text)


def px(twips):
    """Pixels at 96 DPI of a length in twips (the forms' unit)."""
    return (twips + 7) // 15


def click(d, window, left, top, width, height):
    """Clicks the middle of a control of window, its place given in twips."""
    d.xdotool("mousemove", "--window", window, str(px(left + width // 2)),
              str(px(top + height // 2)), "click", "1")


# The places in twips of the main window's buttons.
SETTINGS_BUTTON = (2328, 6288, 1800, 324)
ABOUT_BUTTON = (4464, 6288, 1800, 324)
EXIT_BUTTON = (288, 6310, 1800, 324)


def poll_acting(what, test, act, every=60):
    """Polls test as poll does, doing act once test has found nothing and again every `every`
    looks while it still finds nothing: for an action the other side may miss (a click, a key),
    which is repeated rather than waited for in vain."""
    looks = [0]

    def tried():
        found = test()
        if not found:
            if looks[0] % every == 0:
                act()
            looks[0] += 1
        return found

    return poll(what, tried)


def click_until_open(d, window, place, title, pid):
    """Clicks the button at place in window, again every few seconds, until the window titled
    title opens; gives that window. A window manager may take a click to activate a window that
    has just been mapped or given back the keyboard (mutter does, on a busy machine)."""
    return poll_acting(f"a window titled {title!r}",
                       lambda: (d.windows_titled(title, pid) or [None])[0],
                       lambda: click(d, window, *place))


def check_controls(reader, window, expected):
    """Compares the window's controls with a table of (role, name) rows in the tree's order. A
    name may be a compiled pattern; None means a control that is not shown (hidden from the
    user, its name aside). Returns the lines that describe what was found."""
    found = reader.controls(window)
    lines = []
    problems = []
    for index, (role, name, node) in enumerate(found):
        state = ", ".join(s for s in ("modal", "checked", "focused") if reader.has(node, s))
        lines.append(f"  {role!r} {name!r}" + (f" [{state}]" if state else ""))
        if index >= len(expected):
            problems.append(f"unexpected {role} {name!r}")
            continue
        want_role, want_name = expected[index]
        if role != want_role:
            problems.append(f"#{index}: role {role!r}, expected {want_role!r} ({name!r})")
        elif want_name is None:
            if reader.showing(node):
                problems.append(f"#{index}: {role} {name!r} is shown without a name")
        elif hasattr(want_name, "fullmatch"):
            if not want_name.fullmatch(name):
                problems.append(f"#{index}: {role} {name!r} does not match {want_name.pattern!r}")
        elif name != want_name:
            problems.append(f"#{index}: {role} {name!r}, expected {want_name!r}")
    if len(found) < len(expected):
        problems.append(f"missing {expected[len(found):]}")
    if problems:
        raise Failed(f"{window.name!r} as a screen reader sees it:\n" + "\n".join(lines) +
                     "\nproblems:\n  " + "\n  ".join(problems))
    return lines


def fail_on_stop_signals():
    """Stopped from outside (a time limit, Ctrl-C, SIGTERM), a test fails as by a Failed where it
    is, so that its desktop is still taken down, its folder removed and what it started ended."""
    def stopped(number, _frame):
        raise Failed(f"stopped by signal {number}")

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stopped)


def main(test):
    """Runs test() and exits as CTest expects: 0 passed, 77 skipped (a program is missing),
    1 failed."""
    import sys
    import traceback
    fail_on_stop_signals()
    try:
        test()
    except Skipped as reason:
        print(f"SKIP: {reason}")
        sys.exit(SKIP)
    except Failed as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
    except Exception:
        traceback.print_exc()
        print("FAIL: the test broke")
        sys.exit(1)
    print("PASS")
