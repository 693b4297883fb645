#pragma once

#include <optional>

class QAccessibleInterface;
class QRadioButton;

namespace zarvik::toolkit {

// An option button as assistive tools read it: a radio button named by its caption, checked
// as it shows, with the toggle and press actions. A form that fills its options a moment after
// it is shown can say which state the fill will give: until then the tools read that one, so
// that a screen reader, which tells the focused option's state once, as the form opens, tells
// the state the user is about to see rather than the empty moment before the fill.
QAccessibleInterface* optionButtonView(QRadioButton* option);

// The state the tools read until it is cleared (std::nullopt), whatever the button shows.
void setCheckedOnArrival(QRadioButton* option, std::optional<bool> checked);

}  // namespace zarvik::toolkit
