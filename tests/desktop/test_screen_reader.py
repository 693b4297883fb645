"""What a screen reader's user meets: the built program on a desktop of its own with a private
session bus and the accessibility bus (at-spi-bus-launcher), read and driven through pyatspi
alone, as a screen reader does.

1. Every control of the main window has the role and name of the table below.
2. After a listing, the count is read with its number.
3. A row selected through AT-SPI (the table's row selection, or a cell's action) enables
   "Kill Process", and pressing it ends exactly the processes of that name.
4. The settings dialog, the About window (its link opens the product page through its action),
   the countdown and the message boxes, each checked against its table, with the modal state.
5. What a screen reader says beyond the names: the boxes labelled by their captions, the three
   mode options one group ("1 of 3", by the member-of relation), each list cell with its column
   heading (through the cell's index, as a screen reader finds it), the computer name read whole
   when it is selected, and the saved mode read selected as the settings dialog opens, before
   its deferred fill shows it.

Usage: test_screen_reader.py PROGRAM TEST_CHILD
"""

import os
import re
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, check_controls, poll, running_named  # noqa: E402

ANY = re.compile(r".+", re.S)

MAIN = [
    ("frame", "Zarvik."),
    ("label", "Computer Name:"),
    ("text", "Computer Name"),
    ("push button", "Get Processes"),
    ("label", "P"),
    ("label", "Activity status."),
    ("image", "Red light on"),
    ("image", "Yellow light off"),
    ("image", "Green light off"),
    ("label", "Current Processes."),
    ("label", re.compile(r"Total Processes: \d+")),
    ("tree", "Current Processes"),
    ("table column header", "Name"),
    ("table column header", "PID"),
    ("table column header", "Priority"),
    ("table column header", "Mem Usage"),
    ("push button", "Kill Process"),
    ("push button", "Exit"),
    ("push button", "Settings"),
    ("push button", "About"),
]

SETTINGS = [
    ("dialog", "Settings."),
    ("radio button", "Kill proces now."),
    ("radio button", "Kill proces after"),
    ("text", "Countdown seconds"),
    ("label", "seconds."),
    ("push button", "OK"),
    ("push button", "Cancel"),
    ("radio button", "Prompt before Kill process."),
]

ABOUT = [
    ("dialog", "About."),
    ("label", "Zarvik"),
    ("panel", "Application"),
    ("label", re.compile(r"Built with C\+\+20 and Qt [\d.]+\.")),
    ("label", "Application working at all 32-bit and 64-bit Linux platforms."),
    ("label", "\u00a9 The Zarvik developers. Free software under the MIT licence."),
    ("label", re.compile(r"Application number: [\d.]+")),
    ("panel", "This computer"),
    ("label", re.compile(r".* \[.*\] ServicePack .*  Build: .*")),
    ("label", re.compile(r".*, .* Mhz, .* Core\(s\), .* Manufacturer: .*")),
    ("label", re.compile(r"Memory type: .*, Size: .*, Speed: .* \(NanoSec\), Manufacturer: .*")),
    # The machine lines as they came, after the window was read: a screen reader reads a
    # notification as it shows.
    ("notification", re.compile(r".* \[.*\] ServicePack .*  Build: .* .*, .* Mhz, .* Core\(s\), "
                                r".* Memory type: .*, Size: .*, Speed: .* \(NanoSec\), "
                                r"Manufacturer: .*")),
    ("panel", "Other products"),
    ("label", "Please view other our products at:  "),
    ("link", "Product page"),
    ("push button", "Exit"),
]

COUNTDOWN = [
    ("dialog", "Dialog Box."),
    ("label", re.compile(r"Process will be terminated after \d+ seconds\.")),
    ("push button", "Cancel terminate process"),
]

CONFIRMATION = [
    ("alert", "ZARVIK."),
    ("image", "Error"),
    ("label", "Do you really want to kill that process ?"),
    ("panel", "Buttons"),
    ("push button", "Yes"),
    ("push button", "No"),
]

NO_NAME_GIVEN = [
    ("alert", "ZarvikV1"),
    ("label", None),  # the picture of a box that has none
    ("label", "Please enter a Computername"),
    ("panel", "Buttons"),
    ("push button", "OK"),
]


def check_labelled_by(reader, node, label):
    """The box is labelled by the label of that caption, which is the label for it."""
    pyatspi = reader.pyatspi

    def targets(of, relation_type):
        return [relation.getTarget(i) for relation in of.getRelationSet()
                if relation.getRelationType() == relation_type
                for i in range(relation.getNTargets())]
    labels = targets(node, pyatspi.RELATION_LABELLED_BY)
    if [(reader.role(t), t.name) for t in labels] != [("label", label)]:
        raise Failed(f"{node.name!r} is labelled by {[(reader.role(t), t.name) for t in labels]}"
                     f", expected the label {label!r}")
    if node.name not in [t.name for t in targets(labels[0], pyatspi.RELATION_LABEL_FOR)]:
        raise Failed(f"the label {label!r} is not the label for {node.name!r}")
    print(f"{node.name!r} is labelled by {label!r}")


# The mode options in the order they are read on the dialog, top to bottom.
OPTION_GROUP = ["Kill proces now.", "Prompt before Kill process.", "Kill proces after"]

HEADINGS = ["Name", "PID", "Priority", "Mem Usage"]


def relation_targets(reader, node, relation_type):
    return [relation.getTarget(i) for relation in node.getRelationSet()
            if relation.getRelationType() == relation_type
            for i in range(relation.getNTargets())]


def check_option_group(reader, settings):
    """Each option is a member of the group of the three, and is read as its place in it: a
    screen reader counts the showing members and, as toolkits give a group last first, counts
    from the end."""
    pyatspi = reader.pyatspi
    for place, name in enumerate(OPTION_GROUP, 1):
        option = reader.find(settings, "radio button", name)
        members = relation_targets(reader, option, pyatspi.RELATION_MEMBER_OF)
        if [m.name for m in members] != list(reversed(OPTION_GROUP)):
            raise Failed(f"{name!r} is a member of {[m.name for m in members]}")
        showing = [m for m in members if reader.showing(m)]
        read = len(showing) - [m.name for m in showing].index(name)
        if (read, len(showing)) != (place, len(OPTION_GROUP)):
            raise Failed(f"{name!r} is read as {read} of {len(showing)}, expected {place} of "
                         f"{len(OPTION_GROUP)}")
        print(f"{name!r}: {read} of {len(showing)}")


def check_on_arrival(reader, settings, saved):
    """As the dialog opens, before its deferred fill, the option of the saved mode (None: none)
    is read selected and the others not, whichever has the focus."""
    checked = [n for n in OPTION_GROUP
               if reader.has(reader.find(settings, "radio button", n), "checked")]
    if checked != ([saved] if saved else []):
        raise Failed(f"as the dialog opens, {checked} read selected, expected {saved!r}")
    print(f"as the dialog opens: {saved!r} read selected, focus on {reader.focused(settings)}")


def check_cell_headings(reader, tree, row):
    """Each cell of the row leads to its column heading the way a screen reader goes: from the
    cell's index to its row and column, then to the column's header (and through the cell's own
    table-cell interface where the toolkit has one)."""
    table = tree.queryTable()
    read = []
    for column, heading in enumerate(HEADINGS):
        cell = table.getAccessibleAt(row, column)
        index = cell.getIndexInParent()
        at = (table.getRowAtIndex(index), table.getColumnAtIndex(index))
        header = table.getColumnHeader(at[1])
        if at != (row, column) or header is None or header.name != heading:
            raise Failed(f"the cell {cell.name!r} at {(row, column)} is found at {at} under "
                         f"{header and header.name!r}, expected {heading!r}")
        if "TableCell" in reader.pyatspi.listInterfaces(cell):
            own = [h.name for h in cell.queryTableCell().columnHeaderCells]
            if own != [heading]:
                raise Failed(f"the cell {cell.name!r} names its headers {own}")
        read.append(f"{heading}: {cell.name}")
    print("row read with its headings: " + ", ".join(read))


def check_selection_read_whole(reader, box, text):
    """A box whose whole text is selected says so: one selection, from the first character to
    the last, which is what a screen reader reads out before "selected"."""
    reader.set_text(box, text)
    box.queryComponent().grabFocus()
    poll("the box to have the focus", lambda: reader.has(box, "focused"))
    box.queryText().setSelection(0, 0, len(text))
    poll("the selection", lambda: box.queryText().getNSelections() == 1)
    found = box.queryText().getSelection(0)
    said = box.queryText().getText(found[0], found[1])
    if (found[0], found[1], said) != (0, len(text), text):
        raise Failed(f"the selected {text!r} is read as {said!r} ({found[0]}, {found[1]})")
    print(f"the selected {text!r} is read as {said!r}")


def report(title, lines):
    print(f"{title}:")
    for line in lines:
        print(line)


def test():
    program, child = sys.argv[1], sys.argv[2]
    name = "zk-sr-" + uuid.uuid4().hex[:8]
    other = name + "b"  # sorts and reads much like it; must live on
    with desktop.Desktop(program, child, window_manager=True, session_bus=True) as d:
        targets = d.start_children(name, 3)
        survivors = d.start_children(other, 1)
        # A mode that is none of the three: Kill Process ends at once, the letter keeps its
        # first "P", and the settings dialog selects no option.
        app = d.start_program(settings="[Main]\nNacinStartovanja=Prompt\nSecondsInterval=32\n",
                              QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        reader = desktop.ScreenReader(d, app)
        main = reader.window("Zarvik.")
        if reader.role(main) != "frame" or reader.has(main, "modal"):
            raise Failed(f"the main window is a {reader.role(main)}")
        # The count is shown a second after start.
        poll("the count", lambda: reader.find(main, "label", "Total Processes: 0"))
        report("main window", check_controls(reader, main, MAIN))
        check_labelled_by(reader, reader.find(main, "text", "Computer Name"), "Computer Name:")

        # 2. A listing, and the count read with its number.
        reader.press(reader.find(main, "push button", "Get Processes"))
        tree = reader.find(main, "tree", "Current Processes")
        poll("the children in the list", lambda: reader.rows(tree).count(name) == 3)
        kill = reader.find(main, "push button", "Kill Process")

        def count_read():
            rows = len(reader.rows(tree))
            labels = [n for r, n, _ in reader.controls(main) if n.startswith("Total Processes")]
            return labels == [f"Total Processes: {rows}"] and not reader.has(kill, "enabled")
        poll("the count of the finished listing", count_read)
        print(f"count read: {[n for _, n, _ in reader.controls(main) if n.startswith('Total')]}")
        check_cell_headings(reader, tree, reader.rows(tree).index(name))

        # 3. Selecting through AT-SPI: the table's row selection, then a cell's action.
        table = tree.queryTable()
        rows = reader.rows(tree)
        table.addRowSelection(rows.index(other))
        poll("Kill Process to be enabled by the row selection", lambda: reader.has(kill, "enabled"))
        row = rows.index(name)
        reader.act(table.getAccessibleAt(row, 1), "Toggle")
        poll("the cell's row to be selected", lambda: table.isRowSelected(row)
             and not table.isRowSelected(rows.index(other)))
        if not reader.has(kill, "enabled"):
            raise Failed("Kill Process is disabled with a row selected by a cell's action")
        print(f"row {name!r} selected through AT-SPI; Kill Process enabled")
        reader.press(kill)
        poll(f"every process named {name} to end", lambda: not running_named(name))
        d.reap_children()
        if len(running_named(other)) != 1:
            raise Failed(f"{other} was ended too")
        poll("the refreshed list", lambda: name not in reader.rows(tree)
             and other in reader.rows(tree))
        print(f"Kill Process ended the {len(targets)} processes named {name!r}, "
              f"and {other!r} lives on")

        # 4a. Settings: none selected, exclusive; Cancel stores nothing.
        reader.press(reader.find(main, "push button", "Settings"))
        settings = reader.window("Settings.")
        poll("the dialog's fill", lambda: reader.text(
            reader.find(settings, "text", "Countdown seconds")) == "32")
        report("settings dialog", check_controls(reader, settings, SETTINGS))
        check_labelled_by(reader, reader.find(settings, "text", "Countdown seconds"), "seconds.")
        check_option_group(reader, settings)
        if not reader.has(settings, "modal"):
            raise Failed("the settings dialog is not modal to AT-SPI")
        options = [reader.find(settings, "radio button", n) for r, n in SETTINGS
                   if r == "radio button"]
        if any(reader.has(o, "checked") for o in options):
            raise Failed("an option is selected for a mode that is none of the three")
        for chosen in options:
            reader.act(chosen, "Toggle")
            poll(f"{chosen.name!r} alone selected", lambda: [reader.has(o, "checked")
                                                             for o in options]
                 == [o is chosen for o in options])
        stored = d.settings_text()
        reader.press(reader.find(settings, "push button", "Cancel"))
        reader.window_gone("Settings.")
        if d.settings_text() != stored:
            raise Failed("Cancel stored something")

        # 4b. About: the link's action opens the product page, as a click does.
        reader.press(reader.find(main, "push button", "About"))
        about = reader.window("About.")
        poll("the machine lines", lambda: not any(
            n.startswith("MMMM") for _, n, _ in reader.controls(about)))
        report("About window", check_controls(reader, about, ABOUT))
        if not reader.has(about, "modal"):
            raise Failed("the About window is not modal to AT-SPI")
        link = reader.find(about, "link", "Product page")
        reader.press(link)
        poll("the product page to be opened", lambda: d.opened_pages())
        if d.opened_pages() != ["https://zarvik.example.org/"]:
            raise Failed(f"the link opened {d.opened_pages()}")
        poll("the link to be enabled again", lambda: reader.has(link, "enabled"))
        print(f"the link's action opened {d.opened_pages()}")
        reader.press(reader.find(about, "push button", "Exit"))
        reader.window_gone("About.")

        # 4c. The countdown, cancelled: choose "now" and then "after" through AT-SPI; the saved
        # mode is read selected as the dialog opens, also where it is the focused option.
        reader.press(reader.find(main, "push button", "Settings"))
        settings = reader.window("Settings.")
        check_on_arrival(reader, settings, None)
        reader.act(reader.find(settings, "radio button", "Kill proces now."), "Toggle")
        reader.press(reader.find(settings, "push button", "OK"))
        reader.window_gone("Settings.")
        poll("the mode to be stored", lambda: "NacinStartovanja=\n" in d.settings_text())
        reader.press(reader.find(main, "push button", "Settings"))
        settings = reader.window("Settings.")
        check_on_arrival(reader, settings, "Kill proces now.")
        box = reader.find(settings, "text", "Countdown seconds")
        poll("the dialog's fill", lambda: reader.text(box) == "32")
        reader.act(reader.find(settings, "radio button", "Kill proces after"), "Toggle")
        reader.press(reader.find(settings, "push button", "OK"))
        reader.window_gone("Settings.")
        poll("the mode to be stored", lambda: "NacinStartovanja=after" in d.settings_text())
        table.addRowSelection(reader.rows(tree).index(other))
        poll("Kill Process to be enabled", lambda: reader.has(kill, "enabled"))
        reader.press(kill)
        countdown = reader.window("Dialog Box.")
        report("countdown dialog", check_controls(reader, countdown, COUNTDOWN))
        if not reader.has(countdown, "modal"):
            raise Failed("the countdown is not modal to AT-SPI")
        reader.press(reader.find(countdown, "push button", "Cancel terminate process"))
        reader.window_gone("Dialog Box.")

        # 4d. The confirmation (a box with a picture), declined.
        reader.press(reader.find(main, "push button", "Settings"))
        settings = reader.window("Settings.")
        check_on_arrival(reader, settings, "Kill proces after")
        poll("the dialog's fill", lambda: reader.text(
            reader.find(settings, "text", "Countdown seconds")) == "32")
        reader.act(reader.find(settings, "radio button", "Prompt before Kill process."), "Toggle")
        reader.press(reader.find(settings, "push button", "OK"))
        reader.window_gone("Settings.")
        poll("Kill Process to be enabled", lambda: reader.has(kill, "enabled"))
        reader.press(kill)
        confirmation = reader.window("ZARVIK.")
        report("confirmation box", check_controls(reader, confirmation, CONFIRMATION))
        if not reader.has(confirmation, "modal"):
            raise Failed("the confirmation box is not modal to AT-SPI")
        reader.press(reader.find(confirmation, "push button", "No"))
        reader.window_gone("ZARVIK.")
        if len(running_named(other)) != 1:
            raise Failed(f"{other} was ended although the countdown or the question was declined")

        # 5. A selected computer name is read whole.
        for text in ("vm", "zk-host.example", "a"):
            check_selection_read_whole(reader, reader.find(main, "text", "Computer Name"), text)

        # 4e. A box without a picture: no computer name.
        reader.set_text(reader.find(main, "text", "Computer Name"), "")
        reader.press(reader.find(main, "push button", "Get Processes"))
        box = reader.window("ZarvikV1")
        report("message box", check_controls(reader, box, NO_NAME_GIVEN))
        reader.press(reader.find(box, "push button", "OK"))
        reader.window_gone("ZarvikV1")

        reader.press(reader.find(main, "push button", "Exit"))
        status, output = d.wait_program_ended(app)
        if status != 0:
            raise Failed(f"the program ended with status {status}:\n{output}")
        print(f"{len(survivors)} survivor checked; the program ended through Exit")


if __name__ == "__main__":
    desktop.main(test)
