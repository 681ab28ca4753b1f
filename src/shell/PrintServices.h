#pragma once

// Gives printing what it needs from above it: the statistics request, the signed-in user,
// the application version, the feedback device record, client error reports and the
// replacement of fonts the PDF mode does not offer.
void installPrintEnvironment();
