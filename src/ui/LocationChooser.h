#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The library's folder chooser, reachable from the screens below the library (the
// editor's save asks where a new template goes). The library installs it at start-up.
namespace LocationChooser {

using Chooser = std::function<QFuture<std::optional<QString>>(QWidget *context, const QString &title,
                                                              const QString &okButtonText,
                                                              const std::optional<QString> &hideFolderSId)>;
void install(Chooser chooser);
bool installed();

// Opens the chooser over context's window. Answers the sId of the folder chosen ("0" for
// the root), or none when the user cancelled. Without an installed chooser: "0" at once.
// title and okButtonText default to the translations of "saveTemplateTitle" and
// "saveTemplateButton".
QFuture<std::optional<QString>> choose(QWidget *context, const std::optional<QString> &title = std::nullopt,
                                       const std::optional<QString> &okButtonText = std::nullopt,
                                       const std::optional<QString> &hideFolderSId = std::nullopt);

} // namespace LocationChooser
