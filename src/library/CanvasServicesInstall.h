#pragma once

namespace TemplateUtils {

// Start-up: the editor canvas saves, exports, copies and turns through the library, opens
// the label settings page and asks for a library folder. The print page is installed by
// the print dialog's own entry.
void installCanvasServices();

} // namespace TemplateUtils
