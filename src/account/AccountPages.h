#pragma once

// Hands the feedback, tutorial and font management pages to the links and the font
// settings, and the signed-in user's roles to the cloud and library screens. Called once
// at start-up, before the main window is built; the window takes the sign-in, settings,
// notice and contact pages itself.
namespace AccountPages {
void install();
// The signed-in user's role tests for the cloud and library screens below this layer.
void installCloudRoles();
} // namespace AccountPages
