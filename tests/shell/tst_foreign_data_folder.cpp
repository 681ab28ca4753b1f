// A data folder in the documents folder that belongs to another user (made by them while the
// documents folder was open to them, or a link to one of theirs) is not used: the start-up
// keeps the library below the application's own data folder instead and says so, and
// nothing is written into the other user's folder.
#include "FreshHome.h"

#include "model/FileUtils.h"
#include "model/I18n.h"
#include "shell/MainPage.h"
#include "shell/StartupSequence.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QTemporaryDir *gHome = nullptr;

QString foreignFolder() { return gHome->filePath(QStringLiteral("Documents/Kestrova")); }

// Another user's folder where the data folder would be: made and given away when this runs
// as root, else a link to a folder of root's.
bool placeForeignFolder()
{
    if (!QDir().mkpath(gHome->filePath(QStringLiteral("Documents"))))
        return false;
    if (::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        return QDir().mkdir(foreignFolder()) && ::chown(QFile::encodeName(foreignFolder()).constData(), nobody, nobody) == 0;
    }
    return ::symlink("/", QFile::encodeName(foreignFolder()).constData()) == 0;
}

QStringList toastTexts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        out << box->message();
    return out;
}

} // namespace

class TestForeignDataFolder : public QObject {
    Q_OBJECT

private slots:
    void anotherUsersFolderIsNotUsed();
};

void TestForeignDataFolder::anotherUsersFolderIsNotUsed()
{
    QVERIFY(placeForeignFolder());
    QVERIFY(FileUtils::ownedByAnotherUser(foreignFolder()));
    const QStringList before = QDir(foreignFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    MainPage *window = StartupSequence::run();
    QVERIFY(window);

    const QString own = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QCOMPARE(FileUtils::root(), own);
    QCOMPARE(FileUtils::refusedDataFolder(), std::optional<QString>(QDir::toNativeSeparators(foreignFolder())));
    QVERIFY(QFileInfo(own + QStringLiteral("/Kestrova/tempaltes")).isDir());
    const Result<QString> made = FileUtils::createTemplateSetDir(1700000000456);
    QVERIFY(made.ok());
    QVERIFY(QFileInfo(own + QLatin1Char('/') + *made).isDir());

    // Said once the window shows.
    const QString said = I18n::tr(QStringLiteral("dataFolderOfAnotherUser"),
                                  {QDir::toNativeSeparators(foreignFolder()), QDir::toNativeSeparators(own)});
    QVERIFY(said.contains(foreignFolder()) && said.contains(own));
    QTRY_VERIFY(toastTexts(window).contains(said));
    QCOMPARE(QDir(foreignFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    gHome = &home;
    useFreshHome(home);
    VellomarApplication app(argc, argv);
    TestForeignDataFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foreign_data_folder.moc"
