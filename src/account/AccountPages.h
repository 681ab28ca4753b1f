#pragma once

// Hands the account, settings, feedback, fonts, notice and information pages to the
// shell's hooks (sign-in dialog, home settings column, links, contact entry, font
// management, home notice). Called once at start-up, before the main window is built.
namespace AccountPages {
void install();
// The signed-in user's role tests for the cloud and library screens below this layer.
void installCloudRoles();
} // namespace AccountPages
