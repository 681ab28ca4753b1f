#pragma once

#include "TestPaths.h"
#include "../account/AccountTestKit.h"

#include "account/AccountPages.h"
#include "account/Roles.h"
#include "appservices/LangUtil.h"
#include "cloud/UploadUtil.h"
#include "model/FileUtils.h"
#include "storage/ListGroupEntity.h"
#include "ui/Dialogs.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

// The stand-in with the canned public-library and material routes, a private data root,
// the object store pointed at the stand-in, and users of each role.
struct CloudPagesFixture : AccountFixture {
    QTemporaryDir home;

    void setUpCloud()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        setUp();
        LangUtil::init(QStringLiteral("en_US"));
        QVERIFY(FileUtils::init().ok());
        AccountPages::installCloudRoles();
        UploadUtil::setUploadAddress(service.rootAddress() + QStringLiteral("objectstore/upload"));
        UploadUtil::setResourceBase(service.rootAddress() + QStringLiteral("files/"));
    }

    // Signs in a user of the role ("user", "vendor", "super"), with the vendor id when given.
    void signIn(const QString &role, const std::optional<QString> &vendorId = QStringLiteral("KSTVLDSK"))
    {
        UserModel user;
        user.username = QStringLiteral("admin@vellomar.test");
        user.token = QStringLiteral("standin-token");
        user.vendorId = vendorId;
        Role r;
        r.roleId = role == QLatin1String("super")    ? Roles::kSuperAdminId
                   : role == QLatin1String("vendor") ? Roles::kVendorAdminId
                                                      : QStringLiteral("0000");
        user.role = r;
        // A vendor administrator's sign-in asks the service for the vendor id first.
        service.setEnvelope(QStringLiteral("/label/vendor/getAdminVendorId"),
                            vendorId ? "\"" + vendorId->toUtf8() + "\"" : QByteArray("null"));
        login->login(user);
        QVERIFY(QTest::qWaitFor([&] { return LoginManager::currentUser().has_value() &&
                                             LoginManager::currentUser()->vendorId == vendorId; }, 3000));
    }

    void signOut()
    {
        if (LoginManager::currentUser())
            login->logout();
    }

    // Back to the canned routes alone, without the replies a test set.
    void resetRoutes()
    {
        service.clearReplies();
        QCOMPARE(service.loadRoutes(testSourcePath(QStringLiteral("/tests/standin/routes"))), QString());
    }

    QString fileUrl(const QString &path) const { return service.rootAddress() + QStringLiteral("files/") + path; }

    // The open dialogs of the window, top last.
    QList<DialogLayer *> dialogs() const { return DialogLayer::openDialogs(window.get()); }
    void closeDialogs()
    {
        const auto open = dialogs();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            (*it)->close();
        QTest::qWait(1);
    }

    // Presses the primary (right) or the plain (left) button of the topmost alert.
    bool pressAlert(bool primary)
    {
        const auto open = dialogs();
        if (open.isEmpty() || open.last()->kind() != DialogLayer::Kind::alert)
            return false;
        for (DialogTextButton *b : open.last()->findChildren<DialogTextButton *>())
            if (b->isPrimary() == primary && b->isVisible()) {
                b->click();
                return true;
            }
        return false;
    }

    // The JSON bodies and query parameters the stand-in received at a path.
    QList<QHash<QString, QString>> paramsAt(const QString &path) const
    {
        QList<QHash<QString, QString>> out;
        for (const auto &r : service.receivedAt(path))
            out << r.params();
        return out;
    }
};

// A plain PNG of w x h in one colour.
inline QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A PNG of w x h padded with a text chunk to exactly size bytes (at least its natural size
// plus 14), so the size limits can be tried at the byte.
inline QByteArray pngOfSize(int w, int h, qint64 size)
{
    QByteArray png = pngOf(w, h);
    const qint64 pad = size - png.size();
    if (pad < 14)
        return {};
    QByteArray data = QByteArray("c") + '\0' + QByteArray(int(pad - 14), 'x');
    QByteArray chunk = "tEXt" + data;
    quint32 crc = 0xFFFFFFFFu;
    for (char c : chunk) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(v >> (24 - 8 * i));
        return out;
    };
    const qsizetype iend = png.size() - 12;
    png.insert(iend, be32(quint32(data.size())) + chunk + be32(crc));
    return png;
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}
