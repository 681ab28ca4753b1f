#pragma once

#include <functional>

// The application's event loop as the end of a dialog sees it. A result told from the loop
// (so that the caller's next step does not run inside a teardown) would never be told once
// the loop has ended: Qt drops the posted call with the application object, and what waited
// for it then runs with the application gone. Work handed here runs from the loop, or, once
// the loop has ended, at once; what was still waiting when it ended runs as it ends.
namespace AppLoop {
void runAfterThisEvent(std::function<void()> work);
} // namespace AppLoop
