#include "LocationChooser.h"

#include "model/I18n.h"

namespace {
LocationChooser::Chooser &installedChooser()
{
    static LocationChooser::Chooser chooser;
    return chooser;
}
} // namespace

namespace LocationChooser {

void install(Chooser chooser) { installedChooser() = std::move(chooser); }

bool installed() { return bool(installedChooser()); }

QFuture<std::optional<QString>> choose(QWidget *context, const std::optional<QString> &title,
                                       const std::optional<QString> &okButtonText,
                                       const std::optional<QString> &hideFolderSId)
{
    if (!installedChooser())
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("0")));
    return installedChooser()(context, title.value_or(I18n::tr(QStringLiteral("saveTemplateTitle"))),
                              okButtonText.value_or(I18n::tr(QStringLiteral("saveTemplateButton"))), hideFolderSId);
}

} // namespace LocationChooser
