#pragma once

// Installs the cloud screens in the shell's routes: the private cloud library and the
// shared templates page, and the share-code history's loading at start-up. Called once,
// before the start-up runs.
namespace CloudPages {
void install();
} // namespace CloudPages
