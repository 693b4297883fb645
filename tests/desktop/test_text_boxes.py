"""The program's text boxes as a screen reader walks them: the computer-name box and the
settings dialog's seconds box, read through pyatspi on the desktop's accessibility bus. At every
offset of the text, its end included, the character, word, sentence and line at, before and
after it come back, each the text between the offsets given, in order around the offset; and
the program still answers afterwards (moving by words at the end of a text must not hang it).
A text selected with the keyboard (Ctrl+A on "vm") is read as the selection it is, (0, 2).

Usage: test_text_boxes.py PROGRAM TEST_CHILD
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failed, poll  # noqa: E402

# What is read at a few offsets, as a sighted user splits the text: (text, boundary, offset,
# the text at it).
EXPECTED = [
    ("web 2. Next one!  end", "word start", 0, "web"),
    ("web 2. Next one!  end", "word start", 3, " "),
    ("web 2. Next one!  end", "word end", 8, "Next"),
    ("web 2. Next one!  end", "word start", 19, "end"),
    ("web 2. Next one!  end", "sentence start", 2, "web 2. "),
    ("web 2. Next one!  end", "sentence start", 7, "Next one!  "),
    ("web 2. Next one!  end", "sentence end", 20, "end"),
    ("db-01.example.org", "word start", 3, "01"),
    ("db-01.example.org", "line start", 5, "db-01.example.org"),
]

TEXTS = [
    "db-01.example.org",
    "web 2. Next one!  end",
    "x",
    "",
]


def check_box(reader, node, label, text):
    pyatspi = reader.pyatspi
    reader.set_text(node, text)
    poll(f"{label} to hold {text!r}", lambda: reader.text(node) == text)
    box = node.queryText()
    if reader.text(node) != text:
        raise Failed(f"{label}: the text changed under the test")
    length = len(text)
    if box.characterCount != length:
        raise Failed(f"{label}: {box.characterCount} characters in {text!r}")
    boundaries = {
        "char": pyatspi.TEXT_BOUNDARY_CHAR,
        "word start": pyatspi.TEXT_BOUNDARY_WORD_START,
        "word end": pyatspi.TEXT_BOUNDARY_WORD_END,
        "sentence start": pyatspi.TEXT_BOUNDARY_SENTENCE_START,
        "sentence end": pyatspi.TEXT_BOUNDARY_SENTENCE_END,
        "line start": pyatspi.TEXT_BOUNDARY_LINE_START,
        "line end": pyatspi.TEXT_BOUNDARY_LINE_END,
    }
    asked = 0
    for kind, boundary in boundaries.items():
        for offset in range(length + 1):
            box.setCaretOffset(offset)  # where Ctrl+Left and Ctrl+Right leave it
            answers = {}
            for where, ask in (("at", box.getTextAtOffset), ("before", box.getTextBeforeOffset),
                               ("after", box.getTextAfterOffset)):
                got, start, end = ask(offset, boundary)
                asked += 1
                what = f"{label} {text!r}: {kind} {where} {offset} is {got!r} ({start}, {end})"
                if not 0 <= start <= end <= length or got != text[start:end]:
                    raise Failed(what)
                answers[where] = (start, end, what)
                for wanted_text, wanted_kind, wanted_offset, wanted in EXPECTED:
                    if (wanted_text, wanted_kind, wanted_offset, "at") == (text, kind, offset,
                                                                          where) and got != wanted:
                        raise Failed(f"{what}, expected {wanted!r}")
            start, end, what = answers["at"]
            if offset < length and not start <= offset < end:
                raise Failed(f"{what}: does not hold the offset")
            if offset == length and (start, end) != (length, length):
                raise Failed(f"{what}: there is nothing at the end")
            if offset == length and length and answers["before"][1] != length:
                raise Failed(f"{answers['before'][2]}: not the last one")
            if answers["before"][1] > start or answers["after"][0] < end:
                raise Failed(f"{answers['before'][2]}; {what}; {answers['after'][2]}: "
                             "out of order")
            if kind.startswith("line") and offset < length and (start, end) != (0, length):
                raise Failed(f"{what}: the box has one line")
    if reader.text(node) != text:
        raise Failed(f"{label}: the text changed under the test")
    print(f"{label}: {asked} answers for {text!r}")


def test():
    program, child = sys.argv[1], sys.argv[2]
    with desktop.Desktop(program, child, window_manager=True, session_bus=True) as d:
        app = d.start_program(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        reader = desktop.ScreenReader(d, app)
        main = reader.window("Zarvik.")
        name_box = reader.find(main, "text", "Computer Name")
        # Half a second after start the program puts the host name in the box: only then is
        # the text the test's own.
        poll("the host name in the box", lambda: reader.text(name_box))
        for text in TEXTS:
            check_box(reader, name_box, "the computer-name box", text)
        # Selected with the keyboard, the whole text is the selection a screen reader reads.
        reader.set_text(name_box, "vm")
        poll("the box to hold 'vm'", lambda: reader.text(name_box) == "vm")
        window = d.window_titled("Zarvik.", app.pid)
        d.xdotool("mousemove", "--window", window, "30", "25", "click", "1")  # into the box
        d.key("ctrl+a")
        selected = name_box.queryText()
        poll("the selection of the whole text", lambda: (
            selected.getNSelections(), selected.getSelection(0)) == (1, (0, 2)))
        print("ctrl+a in the computer-name box: 'vm' read as the selection (0, 2)")
        reader.press(reader.find(main, "push button", "Settings"))
        settings = reader.window("Settings.")
        seconds = reader.find(settings, "text", "Countdown seconds")
        # Half a second after it opens the dialog puts the saved countdown in the box: only
        # then is the text the test's own.
        poll("the countdown in the box", lambda: reader.text(seconds))
        for text in ("32", "7"):
            check_box(reader, seconds, "the seconds box", text)
        reader.press(reader.find(settings, "push button", "Cancel"))
        reader.window_gone("Settings.")
        reader.press(reader.find(main, "push button", "Exit"))
        status, output = d.wait_program_ended(app)
        if status != 0:
            raise Failed(f"the program ended with status {status}:\n{output}")


if __name__ == "__main__":
    desktop.main(test)
