#pragma once

// Hands the screens of the layers below to the window's hooks: the sign-in page, the home
// settings column and notice, the contact entry, the template search box, the share codes'
// loading at start-up, and the open tabs that the library asks about. Called once at
// start-up, before the window is built.
namespace ShellScreens {
void install();
} // namespace ShellScreens
