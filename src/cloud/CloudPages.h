#pragma once

// Installs the cloud screens in the shell's routes: the private cloud library and the
// shared templates page. Called once at start-up, before the main window is built.
namespace CloudPages {
void install();
} // namespace CloudPages
