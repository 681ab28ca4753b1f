/*
 * Checks the preferences store through the public calls of SpUtils, comparing what the getters
 * answer with what the store file holds. initTestCase redirects the home before the first init,
 * and the later slots share that one store, so a value left by one slot is still there in the
 * next. Calling init again within a slot stands for a restart, because the values are then read
 * back from disk. Slots that open a store in a folder of their own end with init() without a path,
 * before that folder is removed. Damage is made beside the typed calls, through SpUtils::Prefs or
 * directly on the files.
 */
#include "StorageTestUtils.h"
#include "FailingDisks.h"

#include "storage/SpUtils.h"
#include "storage/UserDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

// The preferences store, with the credential keys sealed for the user.
class TestPreferences : public QObject {
    Q_OBJECT

private:
    // A member, so the folder outlives the last flush in cleanupTestCase and goes only with the
    // test object.
    QTemporaryDir _home;
    // Folder of the store file, set by initTestCase; the slots use it to find the key file's place
    // and to copy the store's neighbours.
    QString _folder;

    // Flushes first, because saved values may still be in memory only. A file that cannot be
    // opened gives an empty array, in which no secret would be found either, so a caller has to
    // check for content before it trusts that something is absent.
    static QByteArray fileText()
    {
        (void)SpUtils::flush();
        QFile f(SpUtils::fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every call builds the same values, so one copy can be saved and another compared with what
    // is read. credentialsAreSealed searches the file for this user name and token as literals:
    // change them in both places, or that search finds nothing for the wrong reason.
    static UserModel user()
    {
        UserModel u;
        u.username = QStringLiteral("anna@example.com");
        u.nickname = QStringLiteral("Anna");
        u.token = QStringLiteral("tok-SECRET-4711");
        u.vendorId = QStringLiteral("v9");
        u.role = Role{QStringLiteral("7e3a9c5b2d4f6a8e0c1b3d5f7a9e2c4b"), QStringLiteral("admin"), true};
        return u;
    }

private slots:
    // The home is redirected and the application named before init picks the store's path. If the
    // file still lands outside the temporary home, the last check fails, and Qt Test then runs
    // none of the test slots, so no real preferences are written.
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellomar+"));
        QVERIFY(SpUtils::init().ok());
        _folder = QFileInfo(SpUtils::fileName()).absolutePath();
        QVERIFY2(_folder.startsWith(_home.path()), qPrintable(_folder));
    }

    // Nothing may be left to write once the temporary home is gone.
    void cleanupTestCase() { QVERIFY(SpUtils::flush()); }

    // Has to stay the first test slot: Qt Test runs slots in the order of declaration, and the
    // later ones write to this same store. What a value never saved reads as depends on its
    // getter: a default, an empty list or no value at all.
    void freshStoreDefaults()
    {
        QVERIFY(SpUtils::getShowChangeVendor());
        QVERIFY(SpUtils::getHaveFeedbackMsg());
        QVERIFY(!SpUtils::getVendor());
        QCOMPARE(SpUtils::getSearchRecordsList(), QStringList());
        QVERIFY(!SpUtils::getBackupsMd5List() && !SpUtils::getExcelPaths() && !SpUtils::getShareList());
        // value() takes the outer Result and the negation tests the optional inside, so having no
        // login is a success without a user, not an error.
        QVERIFY(!SpUtils::getUserInfo().value());
        QVERIFY(!SpUtils::getAppHomeNotice().value());
        QCOMPARE(SpUtils::getGlobalPrintMode(), PrintMode::Picture);
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(QStringLiteral("system")));
        QVERIFY(!SpUtils::getTemplateIndex(QStringLiteral("1700000000001")));
    }

    void valuesAndLists()
    {
        SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Office"));
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter), std::optional<QString>(QStringLiteral("Office")));
        // Saving nullopt takes the value away; it does not store an empty string.
        SpUtils::saveValue(SpKeys::lastPrinter, std::nullopt);
        QVERIFY(!SpUtils::getValue(SpKeys::lastPrinter));

        SpUtils::saveShareList({QStringLiteral("K7Q2ZPA1"), QStringLiteral("B2")});
        // An empty share list does not replace the earlier one: both codes are still read back on
        // the next line.
        SpUtils::saveShareList({});
        QCOMPARE(SpUtils::getShareList(), std::optional<QStringList>(QStringList{"K7Q2ZPA1", "B2"}));
        // Share codes never stand in the clear in the file; a history written in the clear
        // before still reads.
        QVERIFY(SpUtils::flush());
        {
            QFile file(SpUtils::fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("K7Q2ZPA1"));
        }
        // Prefs writes past the sealing that saveShareList does, which puts a clear text list in
        // the store.
        SpUtils::Prefs::setStringList(SpKeys::shareCodeHistory, {QStringLiteral("OLD1")});
        QCOMPARE(SpUtils::getShareList(), std::optional<QStringList>(QStringList{"OLD1"}));
        SpUtils::saveShareList({QStringLiteral("K7Q2ZPA1"), QStringLiteral("B2")});
        // The path holds a comma and a space, so a list joined and split at commas would come back
        // as two entries.
        SpUtils::saveExcelPaths({QStringLiteral("/x, y.xlsx")});
        // Unlike the share list, an empty list is stored here: after the restart it reads as
        // present and empty, not as missing.
        SpUtils::saveBackupsMd5List({});
        // This call and the next take no value: the first turns the default true into false, the
        // second turns no value into true.
        SpUtils::saveShowChangeVendor();
        SpUtils::saveVendor();
        SpUtils::saveTemplateIndex(QStringLiteral("1700000000001"), 3);
        SpUtils::saveGlobalPrintMode(PrintMode::PDF);
        // Written past the typed setter, a number that is no known mode reads as Picture. PDF is
        // saved again afterwards, so that the check after the restart compares against something
        // other than the default.
        SpUtils::saveValue(SpKeys::globalPrintMode, QStringLiteral("7"));
        QCOMPARE(SpUtils::getGlobalPrintMode(), PrintMode::Picture);
        SpUtils::saveGlobalPrintMode(PrintMode::PDF);

        // Read back from the file, as the next start would.
        QVERIFY(SpUtils::init().ok());
        QCOMPARE(SpUtils::getShareList(), std::optional<QStringList>(QStringList{"K7Q2ZPA1", "B2"}));
        QCOMPARE(SpUtils::getExcelPaths(), std::optional<QStringList>(QStringList{"/x, y.xlsx"}));
        QCOMPARE(SpUtils::getBackupsMd5List(), std::optional<QStringList>(QStringList()));
        QVERIFY(!SpUtils::getShowChangeVendor());
        QCOMPARE(SpUtils::getVendor(), std::optional<bool>(true));
        QCOMPARE(SpUtils::getTemplateIndex(QStringLiteral("1700000000001")), std::optional<int>(3));
        QCOMPARE(SpUtils::getGlobalPrintMode(), PrintMode::PDF);
        SpUtils::removeTemplateIndex(QStringLiteral("1700000000001"));
        QVERIFY(!SpUtils::getTemplateIndex(QStringLiteral("1700000000001")));
    }

    void noticeRoundTrip()
    {
        NoticeEntity n;
        n.id = QStringLiteral("n1");
        n.type = 1;
        n.forceCheck = true;
        n.notices = Json::array({Json{{"lang", "en"}, {"title", "Hi"}, {"content", "Text"}}});
        SpUtils::saveAppHomeNotice(n);
        // Two layers again: ok() says the record could be read, has_value() that there was one.
        Result<std::optional<NoticeEntity>> back = SpUtils::getAppHomeNotice();
        QVERIFY(back.ok() && back->has_value());
        QCOMPARE((*back)->notices, n.notices);
        QVERIFY((*back)->forceCheck);
        SpUtils::saveAppHomeNotice(std::nullopt);
        // Asks the store for the key itself, since a stored null could also read as no notice.
        QVERIFY(!SpUtils::Prefs::contains(SpKeys::appHomeNotice));
    }

    // The login and the upload token are sealed: the file shows neither, and the key file
    // is readable by the user alone.
    void credentialsAreSealed()
    {
        SpUtils::saveUserInfo(user());
        SpUtils::saveValue(SpKeys::qiNiuToken, QStringLiteral("{\"token\":\"QINIU-UPLOAD-99\",\"expire\":5}"));
        const QByteArray text = fileText();
        QVERIFY(!text.isEmpty());
        for (const char *secret : {"tok-SECRET-4711", "anna@example.com", "QINIU-UPLOAD-99", "\"token\""})
            QVERIFY2(!text.contains(secret), secret);
        // Prefs::getString gives the stored text as it stands, without opening the seal, so it
        // must not parse as JSON, although getUserInfo makes a user of the same entry.
        QVERIFY(!parseJson(SpUtils::Prefs::getString(SpKeys::loginUser)->toUtf8()).ok());

        QVERIFY(SpUtils::init().ok());
        Result<std::optional<UserModel>> back = SpUtils::getUserInfo();
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // The first star takes the optional out of the Result, the second the user out of the
        // optional.
        QCOMPARE(**back, user());
        QVERIFY(SpUtils::getValue(SpKeys::qiNiuToken)->contains(QLatin1String("QINIU-UPLOAD-99")));

        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(UserDataProtection::keyFile()).constData(), &st), 0);
        // st_mode also carries the file type, so only the nine permission bits are compared: read
        // and write for the owner, nothing for group and others.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(QFileInfo(UserDataProtection::keyFile()).absolutePath(), _folder);

        SpUtils::logoutUserInfo();
        QVERIFY(!SpUtils::getUserInfo().value());
    }

    // Whatever happened to the sealed login, it reads as signed out and nothing crashes.
    void unreadableLoginMeansSignedOut_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key file removed") << QStringLiteral("remove key");
        QTest::newRow("key file truncated") << QStringLiteral("truncate key");
        QTest::newRow("another user's key") << QStringLiteral("replace key");
        QTest::newRow("value edited by hand") << QStringLiteral("edit value");
        QTest::newRow("clear text planted in the file") << QStringLiteral("plain value");
    }

    // Each row saves a good login, damages either the key file or the stored value, and reads
    // again. The expected answer is a success without a user, which differs from the error that
    // brokenLoginRecordIsAnError expects.
    void unreadableLoginMeansSignedOut()
    {
        QFETCH(QString, damage);
        SpUtils::saveUserInfo(user());
        // Shows that the login was readable before the damage, so that its absence below comes
        // from the damage alone.
        QVERIFY(SpUtils::getUserInfo().value().has_value());
        const QString key = UserDataProtection::keyFile();
        if (damage == QLatin1String("remove key")) {
            QVERIFY(QFile::remove(key));
        } else if (damage == QLatin1String("truncate key") || damage == QLatin1String("replace key")) {
            QFile f(key);
            // Both rows rewrite the key file in place, with 32 or with 5 bytes. The file object is
            // closed at the end of this branch, so the bytes are on disk before getUserInfo reads
            // them.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == QLatin1String("replace key"))
                f.write(QByteArray(32, 'k'));
            else
                f.write("short");
        } else if (damage == QLatin1String("edit value")) {
            QString v = *SpUtils::Prefs::getString(SpKeys::loginUser);
            // A character in the middle: every one of its bits is data (the end may be padding).
            const qsizetype at = v.size() / 2;
            // An A becomes B and anything else becomes A, so the character differs whatever stood
            // there.
            v[at] = v[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            SpUtils::Prefs::setString(SpKeys::loginUser, v);
        } else {
            // The login as clear JSON, written past the sealing. A share history in the clear is
            // still read, but a login in the clear must not sign anyone in.
            SpUtils::Prefs::setString(SpKeys::loginUser, QString::fromUtf8(dumpJson(user().toJson())));
        }
        Result<std::optional<UserModel>> back = SpUtils::getUserInfo();
        QVERIFY(back.ok());
        QVERIFY(!back->has_value());
        // Signing in again works afterwards.
        SpUtils::saveUserInfo(user());
        QCOMPARE(SpUtils::getUserInfo().value(), std::optional<UserModel>(user()));
    }

    // saveValue seals these texts, so the seal opens and it is the content that fails: first valid
    // JSON with a number as user name, then text that is no JSON. Both are errors, not a
    // signed-out user.
    void brokenLoginRecordIsAnError()
    {
        SpUtils::saveValue(SpKeys::loginUser, QStringLiteral("{\"username\": 5}"));
        QVERIFY(!SpUtils::getUserInfo().ok());
        SpUtils::saveValue(SpKeys::loginUser, QStringLiteral("{broken"));
        QVERIFY(!SpUtils::getUserInfo().ok());
        SpUtils::logoutUserInfo();
    }

    void failedWriteKeepsTheFile_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a full disk") << true;
        // The lock file beside the store still fits; the store itself does not.
        QTest::newRow("files may not grow past a few hundred bytes") << false;
    }

    // A write the disk cannot take fails and leaves the file of the last write whole; the
    // values stay in memory and reach the file once the disk takes them.
    void failedWriteKeepsTheFile()
    {
        QFETCH(bool, fullDisk);
        // Makes the store file well over 2000 bytes, so that rewriting it cannot fit under the
        // 300-byte limit set below.
        SpUtils::saveValue(SpKeys::createTemplates, QString(2000, QLatin1Char('c')));
        SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Office"));
        QVERIFY(SpUtils::flush());
        const QByteArray before = fileText();
        QVERIFY(before.contains("Office"));
        {
            // Only one of the two is constructed, and the end of this block destroys it, which
            // makes the disk take writes again for the second half of the test.
            std::optional<FullFolder> full;
            std::optional<FileSizeLimit> limit;
            if (fullDisk) {
                QMap<QString, QByteArray> files;
                // Every file of the folder is read before FullFolder takes its place, hidden ones
                // included, so that the store and its neighbours are there with the same bytes on
                // the full disk.
                for (const QString &name : QDir(_folder).entryList(QDir::Files | QDir::Hidden)) {
                    QFile f(_folder + QLatin1Char('/') + name);
                    QVERIFY(f.open(QIODevice::ReadOnly));
                    files.insert(name, f.readAll());
                }
                full.emplace(_folder, files);
                if (!full->mounted())
                    QSKIP(qPrintable(full->whyNot()));
            } else {
                limit.emplace(300);
            }
            SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Warehouse"));
            QVERIFY(!SpUtils::flush().ok());
            QFile f(SpUtils::fileName());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The file keeps the old bytes with Office while memory already answers Warehouse on
            // the next line.
            QCOMPARE(f.readAll(), before);
            QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter), std::optional<QString>(QStringLiteral("Warehouse")));
        }
        SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Warehouse"));
        QVERIFY(SpUtils::flush());
        // Without this restart the comparison below would only repeat what memory holds.
        QVERIFY(SpUtils::init().ok());
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter), std::optional<QString>(QStringLiteral("Warehouse")));
        // Takes the long filler out again, so the following slots work with a small store.
        SpUtils::saveValue(SpKeys::createTemplates, std::nullopt);
    }

    // The store of an earlier release (an INI file) is read into the first new one and left
    // as it was; a store file that is there already wins.
    void earlierStoreIsTakenOver()
    {
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("preferences.ini"));
        {
            // QSettings writes its file at the latest when it is destroyed, hence the block: the
            // bytes read afterwards are the finished INI file.
            QSettings earlier(ini, QSettings::IniFormat);
            earlier.setValue(SpKeys::language, QStringLiteral("de"));
            // The first entry contains a comma, which also separates list entries in an INI file;
            // it must arrive as one entry of two.
            earlier.setValue(SpKeys::searchRecords, QStringList{QStringLiteral("a, b"), QStringLiteral("c")});
            earlier.setValue(SpKeys::excelPaths, QStringList{QStringLiteral("/one.xlsx")});
            earlier.setValue(SpKeys::backupsMd5List, QStringList{});
            earlier.setValue(SpKeys::showChangeVendor, false);
            // The template's id is the whole key, and getTemplateIndex has to find it under the
            // same id after the takeover.
            earlier.setValue(QStringLiteral("1700000000001"), 4);
        }
        QFile iniFile(ini);
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        const QByteArray iniBytes = iniFile.readAll();
        iniFile.close();
        QVERIFY(SpUtils::init(folder.path()).ok());
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(QStringLiteral("de")));
        QCOMPARE(SpUtils::getSearchRecordsList(), (QStringList{QStringLiteral("a, b"), QStringLiteral("c")}));
        QCOMPARE(SpUtils::getExcelPaths(), std::optional<QStringList>(QStringList{QStringLiteral("/one.xlsx")}));
        QCOMPARE(SpUtils::getBackupsMd5List(), std::optional<QStringList>(QStringList{}));
        QVERIFY(!SpUtils::getShowChangeVendor());
        QCOMPARE(SpUtils::getTemplateIndex(QStringLiteral("1700000000001")), std::optional<int>(4));
        // From here the two stores disagree, fr in the new one and de in the INI file, so the
        // second init shows which of them is read.
        SpUtils::Prefs::setString(SpKeys::language, QStringLiteral("fr"));
        QVERIFY(SpUtils::flush());
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        QCOMPARE(iniFile.readAll(), iniBytes);
        iniFile.close();
        QVERIFY(SpUtils::init(folder.path()).ok());
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(QStringLiteral("fr")));
        QVERIFY(SpUtils::init().ok());
    }

    // A store file that is not the store's is put aside with its bytes, not written over.
    void unreadableStoreIsPutAside()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("preferences.json"));
        // Begins like a real store with a language in it, then breaks off, so nothing of it may be
        // taken over: the language below is the default, not de.
        const QByteArray bytes("{\"Language\": \"de\", cut off here");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // init reports the failure and still leaves a working store with defaults behind.
        const Status read = SpUtils::init(folder.path());
        QVERIFY(!read.ok());
        QVERIFY2(read.error().contains(QLatin1String(".unreadable")), qPrintable(read.error()));
        QFile aside(file + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(SpKeys::kDefaultLanguage));
        const std::optional<SpUtils::StoreProblem> problem = SpUtils::startProblem();
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), int(SpUtils::StoreProblem::damaged));
        QCOMPARE(problem->file, file);
        QCOMPARE(problem->keptAs, std::optional<QString>(file + QStringLiteral(".unreadable")));
        QVERIFY(SpUtils::init().ok());
        // The problem belongs to the latest init, so a good start clears it.
        QVERIFY(!SpUtils::startProblem());
    }

    // A folder at the store file's path is left alone; that no value can be kept is what the
    // start tells (tests/shell/tst_damagedlibrary.cpp shows it), once, with the reason.
    void aFolderAtTheStoresPathKeepsNothing()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("preferences.json"));
        // The inner folder keeps the path from being an empty directory, and finding it at the end
        // shows that the folder was neither removed nor moved.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        QVERIFY(!SpUtils::init(folder.path()).ok());
        const std::optional<SpUtils::StoreProblem> problem = SpUtils::startProblem();
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), int(SpUtils::StoreProblem::notStored));
        QCOMPARE(problem->reason, QString::fromLocal8Bit(std::strerror(EISDIR)));
        // Nothing was put aside, unlike with a damaged file, so there is no second name to tell.
        QVERIFY(!problem->keptAs);
        SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Office"));
        QVERIFY(!SpUtils::flush().ok());
        // Values still work for the running session, even though flush fails.
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter), std::optional<QString>(QStringLiteral("Office")));
        QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
        QVERIFY(SpUtils::init().ok());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
