#pragma once

// Puts the public library, the uploads and the materials in place: the route
// "/template/public", the library's "share", "upload" and "uploadList" entries, and the
// editor's picture chooser for logos. Call once at start-up, before the main window is
// built.
namespace CloudPublicScreens {
void install();
}
