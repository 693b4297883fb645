#pragma once

#include <QString>

class QWidget;

namespace zarvik::toolkit {

// Style values of a message box, added together: buttons (OK, or Yes and No), icon and
// default button.
namespace MsgBoxStyle {
inline constexpr int OKOnly = 0;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
}  // namespace MsgBoxStyle

// The answer codes.
namespace MsgBoxResult {
inline constexpr int OK = 1;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace MsgBoxResult

// The title of a box shown without one of its own, which start-up sets once. Until then it is
// the application's display name.
void setDefaultTitle(const QString& title);

// Shows a modal message box and returns the answer code of the button pressed. Timers and other
// queued events go on being handled while it is open. The box's objectName is "MsgBox".
int MsgBox(const QString& prompt, int style = MsgBoxStyle::OKOnly, const QString& title = {},
           QWidget* owner = nullptr);

}  // namespace zarvik::toolkit
