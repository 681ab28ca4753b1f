#pragma once

#include "TestPaths.h"
#include "../cloud/ServiceStandIn.h"

#include "account/ApplicationServices.h"
#include "account/LoginManager.h"
#include "cloud/DioManager.h"
#include "storage/SpUtils.h"
#include "ui/Toast.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

// The messages of the toasts on screen, each with its kind: "key@-1" (error), "@1", "@0".
inline QStringList toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing()) {
            const QRgb c = box->color().rgba();
            const int kind = c == ToastColors::kError ? -1 : c == ToastColors::kSuccess ? 1 : 0;
            texts << box->message() + QStringLiteral("@") + QString::number(kind);
        }
    return texts;
}

inline void clearToasts(QWidget *window)
{
    for (ToastBox *box : window->findChildren<ToastBox *>())
        delete box;
}

// The service stand-in with the canned routes the stand-in program serves, the service
// client pointed at it with every request line kept, fresh preferences, a shown window
// for toasts and dialogs, and the login notifier.
struct AccountFixture {
    QTemporaryDir prefs;
    ServiceStandIn service;
    std::unique_ptr<QWidget> window;
    LoginManager *login = nullptr;
    QStringList requestLog;

    void setUp()
    {
        QVERIFY(SpUtils::init(prefs.path()).ok());
        QCOMPARE(service.loadRoutes(testSourcePath(QStringLiteral("/tests/standin/routes"))), QString());
        DioManager &dio = DioManager::getInstance();
        dio.setBaseAddress(service.baseAddress());
        DioManager::Environment env;
        env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
        env.networkReachable = [] { return true; };
        dio.setEnvironment(std::move(env));
        dio.setLogSink([this](const QString &line) { requestLog << line; });
        window = std::make_unique<QWidget>();
        window->resize(1300, 860);
        window->show();
        setToastContext(window.get());
        login = new LoginManager(window.get());
        ApplicationServices::install();
    }

    // Waits until the stand-in has received n requests at the path.
    // A bound, not a pace: it returns as soon as the request has arrived, and a loaded machine
    // may take more than a few seconds to send a batch.
    bool waitFor(const QString &path, int n = 1, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return service.receivedAt(path).size() >= n; }, ms);
    }
};
