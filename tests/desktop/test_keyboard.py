"""The whole flow by keys alone: the built program under a real window manager (openbox) on a
virtual display, driven by key presses (xdotool) and nothing else. The accessibility bus only
watches: after each key the test reads where the focus is and what the windows hold.

Type a computer name, list, move into the list, find a row by typing its name, end its
processes, open Settings and choose a mode, open About and open its link, close it, exit.

Usage: test_keyboard.py PROGRAM TEST_CHILD
"""

import os
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, poll, running_named  # noqa: E402

# The main window's focus order, from "Get Processes" on, while "Kill Process" is disabled.
MAIN_ORDER = [("text", "Computer Name"), ("tree", "Current Processes"), ("push button", "Exit"),
              ("push button", "About"), ("push button", "Settings"),
              ("push button", "Get Processes")]


def test():
    program, child = sys.argv[1], sys.argv[2]
    name = "zkkeys-" + uuid.uuid4().hex[:8]
    other = name[:-1] + ("x" if name[-1] != "x" else "y")  # the same but for its last letter
    sequence = []

    with desktop.Desktop(program, child, window_manager=True, session_bus=True) as d:
        d.start_children(name, 2)
        d.start_children(other, 1)
        app = d.start_program(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        reader = desktop.ScreenReader(d, app)
        main = reader.window("Zarvik.")

        def keys(*pressed):
            sequence.extend(pressed)
            d.key(*pressed)

        def typed(text):
            sequence.append(repr(text))
            d.type(text)

        def focus_on(window, role, name_):
            poll(f"the focus on {role} {name_!r}",
                 lambda: reader.focused(window) == (role, name_))

        box = reader.find(main, "text", "Computer Name")
        poll("the host name in the box", lambda: reader.text(box) not in ("",))
        focus_on(main, "push button", "Get Processes")

        # The focus order, once round.
        for expected in MAIN_ORDER:
            keys("Tab")
            focus_on(main, *expected)
        print("focus order: Get Processes, " + ", ".join(n for _, n in MAIN_ORDER))

        # A computer name typed over the host name, and the listing.
        keys("Tab")
        focus_on(main, "text", "Computer Name")
        keys("ctrl+a")
        typed("localhost")
        poll("the typed name", lambda: reader.text(box) == "localhost")
        keys("shift+Tab")
        focus_on(main, "push button", "Get Processes")
        keys("space")
        tree = reader.find(main, "tree", "Current Processes")
        kill = reader.find(main, "push button", "Kill Process")
        poll("the listing", lambda: reader.rows(tree).count(name) == 2 and other in
             reader.rows(tree) and not reader.has(kill, "enabled"))

        # Into the list, and a row found by typing its name.
        keys("Tab", "Tab")
        focus_on(main, "tree", "Current Processes")
        typed(name)
        table = tree.queryTable()

        def selected_names():
            return [reader.rows(tree)[r] for r in range(table.nRows) if table.isRowSelected(r)]
        poll(f"the row {name!r} to be selected by typing", lambda: selected_names() == [name])
        poll("Kill Process to be enabled", lambda: reader.has(kill, "enabled"))

        # Back to Kill Process, which ends every process of that name.
        keys("shift+Tab", "shift+Tab")
        focus_on(main, "push button", "Kill Process")
        keys("space")
        poll(f"every process named {name} to end", lambda: not running_named(name))
        d.reap_children()
        if len(running_named(other)) != 1:
            raise Failed(f"{other} was ended too")
        poll("the refreshed list", lambda: name not in reader.rows(tree)
             and other in reader.rows(tree))
        # Kill Process is disabled again, and the focus has gone on to the name box.
        focus_on(main, "text", "Computer Name")
        print(f"ended the processes named {name!r}; {other!r} lives on")

        # Settings: the focus on its first control; a mode chosen with the arrows, then OK.
        keys("Tab", "Tab", "Tab", "Tab")
        focus_on(main, "push button", "Settings")
        keys("space")
        settings = reader.window("Settings.")
        seconds = reader.find(settings, "text", "Countdown seconds")
        now = reader.find(settings, "radio button", "Kill proces now.")
        poll("the dialog's fill", lambda: reader.text(seconds) == "30"
             and reader.has(now, "checked"))
        focus_on(settings, "radio button", "Kill proces now.")
        keys("Down")
        focus_on(settings, "radio button", "Prompt before Kill process.")
        if not reader.has(reader.find(settings, "radio button", "Prompt before Kill process."),
                          "checked") or reader.has(now, "checked"):
            raise Failed("the arrow key did not choose the next option alone")
        keys("Tab", "Tab")
        focus_on(settings, "push button", "OK")
        keys("space")
        reader.window_gone("Settings.")
        poll("the mode to be stored", lambda: "NacinStartovanja=prompt" in d.settings_text())
        focus_on(main, "push button", "Settings")

        # About: the focus on its link, which Enter opens; then its Exit button.
        keys("shift+Tab")
        focus_on(main, "push button", "About")
        keys("space")
        about = reader.window("About.")
        focus_on(about, "link", "Product page")
        keys("Return")
        poll("the product page to be opened", lambda: d.opened_pages())
        if d.opened_pages() != ["https://zarvik.example.org/"]:
            raise Failed(f"the link opened {d.opened_pages()}")
        keys("Tab")
        focus_on(about, "push button", "Exit")
        keys("space")
        reader.window_gone("About.")
        focus_on(main, "push button", "About")

        # Exit.
        keys("shift+Tab")
        focus_on(main, "push button", "Exit")
        keys("space")
        status, output = d.wait_program_ended(app)
        if status != 0:
            raise Failed(f"the program ended with status {status}:\n{output}")
        print("key sequence: " + " ".join(sequence))


if __name__ == "__main__":
    desktop.main(test)
