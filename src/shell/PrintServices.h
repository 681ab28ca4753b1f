#pragma once

// Gives printing what it needs from above it: the statistics request, the signed-in user,
// the application version, the feedback device record, client error reports and the
// replacement of fonts the PDF mode does not offer.
void installPrintEnvironment();

class QWidget;

// The print dialog opens over the window when an editor tab asks to print, with the
// vendor's driver link, the help host and the printer properties of this platform.
void installPrintDialogEntry(QWidget *window);
