#pragma once

// Puts the library's screens in place: the home routes "Recent", "My templates" and the
// local library, and the folder chooser that the editor's save uses. Call once at start-up, before the main window is built.
namespace LibraryScreens {
void install();
}
