#pragma once

namespace zarvik::Module1 {

// Start-up: reads the shared state from the settings store, then loads and shows the main
// window without an owner, and returns.
void Main();

}  // namespace zarvik::Module1
