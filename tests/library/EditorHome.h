#pragma once

#include "LibraryStoreFixture.h"

#include "library/CanvasServicesInstall.h"
#include "library/TemplateStore.h"
#include "storage/SpUtils.h"
#include "ui/Toast.h"

#include <QWidget>

namespace StoreFixture {

// The result of a library call, waited for off the event loop.
template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// A private home with the library, the preferences and the stores an editor page saves
// through, and a shown window for the pages and their toasts. Empty when all is ready.
inline QString startEditorHome(const QTemporaryDir &home, std::unique_ptr<QWidget> &window)
{
    if (!home.isValid())
        return QStringLiteral("no private home");
    isolateHome(home);
    if (const auto root = FileUtils::init(); !root.ok())
        return root.error();
    if (!SpUtils::init(home.filePath(QStringLiteral("prefs"))))
        return QStringLiteral("the preferences could not be opened");
    TemplateUtils::installTemplateStore();
    TemplateUtils::installCanvasServices();
    if (const Status opened = await(TemplateDbHelper::getInstance().opened()); !opened.ok())
        return opened.error();
    window = std::make_unique<QWidget>();
    window->resize(1400, 900);
    setToastContext(window.get());
    window->show();
    return {};
}

} // namespace StoreFixture
