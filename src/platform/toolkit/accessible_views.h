#pragma once

namespace zarvik::toolkit {

// How the toolkit's windows and controls look to assistive tools (screen readers, through
// AT-SPI), where Qt's own view does not say what they are: a form is a frame, or a dialog when
// it has an owner or is shown modally, with the modal state while it is; a message box has the
// modal state as well; a shape is a picture; a plain frame around controls is a panel; a text
// box is read by characters, words, sentences and lines safely (text_box_view.h); an option
// button reads the state a form's fill is about to give it (option_button_view.h), and the
// members of its group (option_groups.h). Installed
// once, by the first form, shape or message box made; the views are made as the tools ask for
// them.
void installAccessibleViews();

}  // namespace zarvik::toolkit
