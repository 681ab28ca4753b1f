#pragma once

class QWidget;

namespace WindowHost {
// The window on the display that shows the widget: its own window, or the window of the
// view that draws it when that window is embedded in a scaled view. Dialogs of their own
// (file and print dialogs) open over this one, unscaled.
QWidget *nativeWindow(const QWidget *widget);
} // namespace WindowHost
