#pragma once

#include "CloudStandIn.h"
#include "ServiceStandIn.h"

#include "cloud/DioManager.h"
#include "cloud/UploadUtil.h"
#include "model/FileUtils.h"
#include "model/TElement.h"
#include "model/TemplateSet.h"
#include "storage/SpUtils.h"
#include "ui/ContextMenu.h"
#include "ui/Toast.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A private home and data root, fresh preferences, the service stand-in with its cloud
// state, and the service client and the object store pointed at it.
struct CloudFixture {
    QTemporaryDir home;
    ServiceStandIn service;
    std::unique_ptr<CloudStandIn> cloud;
    QStringList requestLog;

    // HOME has to change before the two init calls, because in test mode QStandardPaths on Unix
    // puts its folders below the home folder. A failed QVERIFY leaves setUp at that line, with
    // cloud still null, but does not end the test function that called it.
    void setUp(bool signedIn = true)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(home.path() + QStringLiteral("/prefs")).ok());
        cloud = std::make_unique<CloudStandIn>(service);
        DioManager &dio = DioManager::getInstance();
        dio.setBaseAddress(service.baseAddress());
        DioManager::Environment env;
        env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
        env.networkReachable = [] { return true; };
        env.token = [signedIn] { return signedIn ? std::optional<QString>(QStringLiteral("login-token-1")) : std::nullopt; };
        env.userSignedIn = [signedIn] { return signedIn; };
        dio.setEnvironment(std::move(env));
        // The sink reaches requestLog through the captured this, so the fixture must stay alive
        // and in place while the client can still log.
        dio.setLogSink([this](const QString &line) { requestLog << line; });
        UploadUtil::setUploadAddress(cloud->uploadAddress());
        UploadUtil::setResourceBase(cloud->resourceBase());
        UploadUtil::resetToken();
    }

    // The token reply of the object store's issuer.
    void tokenRoute(const QByteArray &expires = "7200")
    {
        service.setJson(QStringLiteral("/apptemp/gettoken.do"),
                        R"({"LIST":[{"SESSIONID":"KESTROVA_LABEL","EXPIRES":")" + expires +
                            R"(","CREATE_TIME":"0","TOKEN":"upload-token-7"}]})");
    }

    bool waitFor(const QString &path, int n = 1, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return service.receivedAt(path).size() >= n; }, ms);
    }
};

inline TElement pictureElement(qint64 id, ElementType kind, const QString &content)
{
    TElement e;
    e.type = int(kind);
    e.id = id;
    e.width = 80;
    e.height = 80;
    e.contents = {Content::fromText(content)};
    return e;
}

inline TElement textElement(qint64 id, const QString &text)
{
    TElement e;
    e.type = int(ElementType::text);
    e.id = id;
    e.width = 80;
    e.height = 24;
    e.contents = {Content::fromText(text)};
    return e;
}

inline TemplateSet setWith(qint64 id, const QString &name, std::vector<TElement> elements)
{
    // create() already holds the set's one page.
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    set.templates.front().elements = std::move(elements);
    return set;
}

// The messages of the toasts still showing in the window.
inline QStringList toastTexts(QWidget *window)
{
    QStringList out;
    // The search goes through the whole child tree, so boxes that are on their way out are still
    // found and have to be filtered.
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

// The labels of a menu's entries, dividers left out.
inline QStringList menuTexts(const QList<ContextMenuEntry> &entries)
{
    QStringList out;
    for (const ContextMenuEntry &e : entries)
        if (e.kind == ContextMenuEntry::Kind::item)
            out << e.text;
    return out;
}
