#pragma once

// Installs the cloud screens in the routes (the private cloud library and the shared
// templates page), and the private folder chooser and share-code dialog in the upload flow
// and the public grid. Called once, before the start-up runs and before the public screens
// are installed.
namespace CloudPages {
void install();
} // namespace CloudPages
