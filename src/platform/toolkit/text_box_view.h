#pragma once

class QAccessibleInterface;
class QLineEdit;

namespace zarvik::toolkit {

// A text box as assistive tools read it: an editable text whose characters, words, sentences
// and its one line they can ask for at any offset, the end of the text included. The words are
// runs of letters and digits, runs of blanks and single other characters; a sentence runs to
// its closing mark and the blanks after it. Qt's own view walks the text with a boundary
// finder that, on some Qt versions, never returns at the end of the text: a screen reader
// that moves by words would hang the program.
QAccessibleInterface* textBoxView(QLineEdit* box);

}  // namespace zarvik::toolkit
