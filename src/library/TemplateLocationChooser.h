#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace TemplateUtils {

// A page dialog holding the library page as a folder chooser above Cancel and the confirm
// button: the sId of the folder shown when confirmed ("0" for the root), none when
// cancelled or closed. hideFolderSId is never listed (the folder being moved).
QFuture<std::optional<QString>> showTemplateLocationChoosePop(QWidget *context, const QString &title,
                                                              const QString &okButtonText,
                                                              const std::optional<QString> &hideFolderSId);

} // namespace TemplateUtils
