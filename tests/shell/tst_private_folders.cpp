// Under a file mask that keeps nothing back (umask 000), every folder and file the
// application makes in a fresh home folder is the user's alone: the data, configuration and
// cache folders with their parents, the documents folder, the set, material and backup
// folders, and the pictures, template files, preferences and library in them.
#include "FreshHome.h"
#include "TestPictures.h"

#include "cloud/DioManager.h"
#include "cloud/TemplateTransfer.h"
#include "library/BackupsFile.h"
#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/TemplateSet.h"
#include "shell/MainPage.h"
#include "shell/StartupSequence.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/CommonWidgets.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QTemporaryDir *gHome = nullptr;
QTemporaryDir *gOutside = nullptr; // where the user's own pictures lie

QString outsideFile(const QString &name, const QByteArray &bytes)
{
    const QString path = gOutside->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestPrivateFolders : public QObject {
    Q_OBJECT

private slots:
    void everythingMadeIsTheUsersAlone();
};

void TestPrivateFolders::everythingMadeIsTheUsersAlone()
{
    QVERIFY(!QFileInfo::exists(gHome->filePath(QStringLiteral("Documents"))));
    // As the application installs it: the backups' staging folder is made at start.
    StartupSequence::setBackupsInit(&BackupsFile::init);
    MainPage *window = StartupSequence::run();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([] { return TemplateDbHelper::getInstance().opened().isFinished(); }, 10000));

    // A set's folder, a picture copied into it, and one compressed on its way in.
    const qint64 id = 1700000000123;
    QVERIFY(FileUtils::createTemplateSetDir(id).ok());
    QVERIFY(FileUtils::copyFileIntoSetFolder(id, outsideFile(QStringLiteral("small.png"), TestPictures::solidPng(qRgb(9, 9, 9)))).ok());
    const QString large = gOutside->filePath(QStringLiteral("large.png"));
    QVERIFY(TestPictures::write(large, 900, 900));
    std::optional<Result<QString>> compressed;
    FileUtils::copyImageTemplateFolder(id, large, 1024, window,
                                       [&compressed](const Result<QString> &copy) { compressed = copy; });
    QTRY_VERIFY_WITH_TIMEOUT(compressed.has_value(), 20000);
    QVERIFY2(compressed->ok(), qPrintable(compressed->error()));

    // A material downloaded into the materials folder.
    QTcpServer host;
    QVERIFY(host.listen(QHostAddress::LocalHost));
    const QByteArray picture = TestPictures::solidPng(qRgb(30, 60, 90));
    connect(&host, &QTcpServer::newConnection, &host, [&host, picture] {
        QTcpSocket *socket = host.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, picture] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\nContent-Length: "
                          + QByteArray::number(picture.size()) + "\r\nConnection: close\r\n\r\n" + picture);
            socket->disconnectFromHost();
        });
    });
    const Result<QString> materials = FileUtils::getDir(FileUtils::kMaterialsFolder + QStringLiteral("/icons"));
    QVERIFY(materials.ok());
    int status = 0;
    DioManager::getInstance().downloadFile(QStringLiteral("http://127.0.0.1:%1/m.png").arg(host.serverPort()),
                                           *materials + QStringLiteral("/m.png"),
                                           [&status](const ServiceReply &r) { status = r.statusCode; });
    QTRY_COMPARE(status, 200);

    // A template file for an upload, a preference, the picture cache, and a backup archive
    // kept where archives are kept.
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Private"), 400, 240, id, id);
    QFuture<Result<QString>> file = TemplateUtils::saveTemplate2File(set);
    QVERIFY(file.isFinished() && file.result().ok());
    SpUtils::saveValue(QStringLiteral("privateFoldersTest"), QStringLiteral("1"));
    CacheWebImage shown(QStringLiteral("http://127.0.0.1:%1/shown.png").arg(host.serverPort()));
    QTRY_COMPARE(shown.status(), CacheWebImage::Status::loaded);
    QVERIFY(CacheWebImage::cache()->cacheSize() > 0);
    auto saved = TemplateDbHelper::getInstance().save(set);
    QVERIFY(QTest::qWaitFor([&saved] { return saved.isFinished(); }, 10000));
    const Result<QString> backups = FileUtils::getDir(FileUtils::backupsFolder());
    QVERIFY(backups.ok());
    std::optional<bool> backedUp;
    QString backupError;
    auto backup = BackupsFile::createTemplateFileList(*backups + QStringLiteral("/all.vmbak"),
                                                      [&backupError](const QString &message) { backupError = message; }, {});
    QVERIFY(QTest::qWaitFor([&backup] { return backup.isFinished(); }, 30000));
    QVERIFY2(backup.result(), qPrintable(backupError));
    QVERIFY(QFileInfo::exists(*backups + QStringLiteral("/all.vmbak")));
    QVERIFY(QFileInfo(BackupsFile::stagingPath()).isDir());

    // Every folder and file below the home folder: none for the group or the others.
    int folders = 0;
    int files = 0;
    QDirIterator it(gHome->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
        if (S_ISLNK(st.st_mode))
            continue;
        (S_ISDIR(st.st_mode) ? folders : files) += 1;
        QVERIFY2((st.st_mode & 077) == 0, qPrintable(QStringLiteral("%1 is %2").arg(path).arg(st.st_mode & 0777, 3, 8)));
    }
    // The documents folder, the data, configuration and cache parents with the application's
    // folders, the set, material and backup folders; and the files in them.
    QVERIFY2(folders >= 12, qPrintable(QString::number(folders)));
    QVERIFY2(files >= 6, qPrintable(QString::number(files)));
    for (const QString &made : {QStringLiteral("Documents"), QStringLiteral("Documents/Kestrova/tempaltes/t1700000000123"),
                                QStringLiteral(".config/Kestrova"), QStringLiteral(".local/share/Kestrova"),
                                QStringLiteral(".cache/Kestrova")})
        QVERIFY2(QFileInfo(gHome->filePath(made)).isDir(), qPrintable(made));
}

int main(int argc, char **argv)
{
    // Before anything is made: nothing of the application relies on the mask.
    ::umask(0);
    QTemporaryDir home;
    QTemporaryDir outside;
    gHome = &home;
    gOutside = &outside;
    useFreshHome(home);
    VellomarApplication app(argc, argv);
    TestPrivateFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_private_folders.moc"
