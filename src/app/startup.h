#pragma once

namespace zarvik::Module1 {

// Start-up: reads the shared state from the settings store, then loads and shows the main
// window without an owner, and returns. A settings file that could not be read and was kept
// aside is told in a message box once the event loop runs, after the main window is shown.
void Main();

}  // namespace zarvik::Module1
