"""The numbers of the window in a locale with digits of its own (Egyptian Arabic): PID,
Priority, Mem Usage and the count all use the digits 0 to 9, Mem Usage with the locale's
decimal separator, and About's memory size too; read through the accessibility bus. Qt takes
the locale from the environment with its own data, so the system need not have it generated.

Usage: test_locale_digits.py PROGRAM TEST_CHILD
"""

import os
import re
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, poll  # noqa: E402

WHOLE = re.compile(r"[0-9]+")
MEM_USAGE = re.compile(r"[0-9]+(\u066b[0-9]+)? K")
MEMORY_LINE = re.compile(r".*, Size: ([0-9]+(\u066b[0-9]+)? [A-Za-z]+|unknown), .*")


def test():
    program, child = sys.argv[1], sys.argv[2]
    name = "zk-ar-" + uuid.uuid4().hex[:8]
    with desktop.Desktop(program, child, window_manager=True, session_bus=True) as d:
        d.start_children(name, 1)
        app = d.start_program(LC_ALL="ar_EG.UTF-8", LANG="ar_EG.UTF-8",
                              QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        reader = desktop.ScreenReader(d, app)
        main = reader.window("Zarvik.")
        poll("the host name in the box", lambda: reader.text(
            reader.find(main, "text", "Computer Name")))
        reader.press(reader.find(main, "push button", "Get Processes"))
        tree = reader.find(main, "tree", "Current Processes")
        poll(f"{name} in the list", lambda: name in reader.rows(tree))
        table = tree.queryTable()
        row = reader.rows(tree).index(name)
        cells = [table.getAccessibleAt(row, column).name for column in range(4)]
        print(f"row: {cells}")
        for column, (text, pattern) in enumerate(zip(cells[1:], (WHOLE, WHOLE, MEM_USAGE)), 1):
            if not pattern.fullmatch(text):
                raise Failed(f"column {column} of {name} reads {text!r}")
        count = poll("the count", lambda: [n for r, n, _ in reader.controls(main)
                                           if n.startswith("Total Processes: ")])
        if not re.fullmatch(r"Total Processes: [0-9]+", count[0]):
            raise Failed(f"the count reads {count[0]!r}")
        reader.press(reader.find(main, "push button", "About"))
        about = reader.window("About.")
        poll("the machine lines", lambda: not any(
            n.startswith("MMMM") for _, n, _ in reader.controls(about)))
        memory = [n for r, n, _ in reader.controls(about) if n.startswith("Memory type: ")]
        print(f"About: {memory}")
        if len(memory) != 1 or not MEMORY_LINE.fullmatch(memory[0]):
            raise Failed(f"About's memory line reads {memory}")
        reader.press(reader.find(about, "push button", "Exit"))
        reader.window_gone("About.")
        reader.press(reader.find(main, "push button", "Exit"))
        status, output = d.wait_program_ended(app)
        if status != 0:
            raise Failed(f"the program ended with status {status}:\n{output}")


if __name__ == "__main__":
    desktop.main(test)
