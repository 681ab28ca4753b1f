// The program as `cmake --install` lays it out, run where the checkout can not be read.
#include "TestPaths.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These paths are relative to the install prefix and become real ones through installed().
const QString kProgram = QStringLiteral("bin/vellomar");
const QString kEntry = QStringLiteral("share/applications/vellomar.desktop");
const QString kIcons = QStringLiteral("share/icons/hicolor");

// Reads a table from the source tree. A file that can't be opened or parsed gives an empty object,
// whose lookups return empty strings, and the caller's check for empty text then fails.
QJsonObject stringTable(const QString &name)
{
    QFile file(testSourcePath(QStringLiteral("/assets/i18n/")) + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// "Key=value" lines of the entry's main group.
QHash<QString, QString> entryKeys(const QString &path)
{
    // A repeated key keeps its last value, and a file that can't be opened leaves the hash empty.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Splits at the first '=', so a value may hold more of them: "Exec=app --x=1" gives "app
        // --x=1". Lines without one, or with nothing before it, are passed over.
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (at > 0)
            keys.insert(line.left(at).trimmed(), line.mid(at + 1).trimmed());
    }
    return keys;
}

} // namespace

// initTestCase installs the program once into a temporary prefix, and the two tests after it only
// read that tree. If the install fails, QTest skips both.
class TestInstalled : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopEntryAndIcons();
    void startsWithItsAssetsAwayFromTheCheckout();

private:
    QString installed(const QString &relative) const { return _root.filePath(QStringLiteral("prefix/") + relative); }

    // Holds the prefix, the copied probe and the home folder of the run. All of it is deleted with
    // the test object.
    QTemporaryDir _root;
};

void TestInstalled::initTestCase()
{
    QVERIFY(_root.isValid());
    QProcess install;
    install.start(QStringLiteral(VELLOMAR_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(VELLOMAR_BINARY_DIR), QStringLiteral("--prefix"),
                   _root.filePath(QStringLiteral("prefix")), QStringLiteral("--component"), QStringLiteral("vellomar")});
    // Also false when cmake could not be started.
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    // The probe must stay readable once the build folder is hidden.
    QVERIFY(QFile::copy(QStringLiteral(VELLOMAR_PROBE), _root.filePath(QStringLiteral("probe.so"))));
}

void TestInstalled::desktopEntryAndIcons()
{
    QProcess validate;
    // Findings may come on either channel, and merging them puts all of them in the verdict.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {installed(kEntry)});
    QVERIFY2(validate.waitForFinished(10000), "desktop-file-validate (desktop-file-utils) is missing");
    const QByteArray verdict = validate.readAll();
    // Warnings alone pass: only a non-zero exit code or the word "error" fails the entry.
    QVERIFY2(validate.exitCode() == 0 && !verdict.contains("error"), verdict.constData());

    const QHash<QString, QString> keys = entryKeys(installed(kEntry));
    for (const char *key : {"Name", "Comment", "Categories"})
        QVERIFY2(!keys.value(QString::fromLatin1(key)).isEmpty(), key);
    // The menu starts the installed program by name, from the prefix's bin folder on PATH.
    const QString exec = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QCOMPARE(installed(QStringLiteral("bin/") + exec), installed(kProgram));
    QVERIFY(QFileInfo(installed(kProgram)).isExecutable());

    // Icon themes take a picture's size from its folder: each one must be as large as it says.
    const QString icon = keys.value(QStringLiteral("Icon")) + QStringLiteral(".png");
    // Without this count, a prefix with no icons at all would pass the loop unnoticed.
    int sized = 0;
    for (QDirIterator it(installed(kIcons), {icon}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // The back-reference demands a square folder: "/48x48/apps/" matches and captures 48,
        // while "/48x32/apps/" does not match.
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/(\\d+)x\\1/apps/")).match(path);
        QVERIFY2(size.hasMatch(), qPrintable(path));
        // An image that can't be read has size 0x0, so it fails here too.
        QCOMPARE(QImage(path).size(), QSize(size.captured(1).toInt(), size.captured(1).toInt()));
        ++sized;
    }
    QVERIFY(sized > 0);
    QVERIFY(QFileInfo::exists(installed(kIcons + QStringLiteral("/48x48/apps/") + icon)));
    QVERIFY(QFileInfo::exists(installed(kIcons + QStringLiteral("/scalable/apps/")
                                        + keys.value(QStringLiteral("Icon")) + QStringLiteral(".svg"))));
}

void TestInstalled::startsWithItsAssetsAwayFromTheCheckout()
{
    const QString home = _root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these unset, the program falls back to folders under HOME, which is the empty one made
    // above, and the user's own settings stay out of the run.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    // LC_ALL overrides the other locale categories, and the German texts expected below depend on
    // it.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // Lets the window paint without a display server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing leaves the machine: the service is a closed local port.
    env.insert(QStringLiteral("VELLOMAR_SERVICE_BASE_URL"), QStringLiteral("http://127.0.0.1:9/label/"));
    env.insert(QStringLiteral("VELLOMAR_UPLOAD_URL"), QStringLiteral("http://127.0.0.1:9/objectstore/upload"));
    env.insert(QStringLiteral("VELLOMAR_RESOURCE_BASE_URL"), QStringLiteral("http://127.0.0.1:9/files/"));
    // Comma-separated, as the probe splits it. The same two names are checked again at the end.
    env.insert(QStringLiteral("VELLOMAR_PROBE_PICTURES"),
               QStringLiteral(":/images/cursor_left_top.png,:/images/ic_load_no_data.png"));
    env.insert(QStringLiteral("VELLOMAR_PROBE_FONTS"), QStringLiteral("Label#fallbackFont"));

    // In a mount namespace of its own, empty folders lie over the build and the checkout.
    // Not every machine lets a user make one (a container, a kernel that forbids it).
    QProcess may;
    may.setProcessChannelMode(QProcess::MergedChannels);
    // A trial with the same unshare options and a mount over the still empty home folder. The word
    // after the script becomes $0, so home is $1, and the mount vanishes with the namespace.
    may.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--map-root-user"),
                                          QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("mount -t tmpfs tmpfs \"$1\""), QStringLiteral("sh"), home});
    // waitForFinished is also false when unshare could not be started. There is no output to quote
    // then, so the skip message uses the error string.
    if (!may.waitForFinished(60000) || may.exitStatus() != QProcess::NormalExit || may.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("this machine gives the test no mount namespace of its own: ")
                         + (may.error() == QProcess::FailedToStart ? may.errorString()
                                                                   : QString::fromLocal8Bit(may.readAll()).trimmed())));
    QProcess run;
    run.setProcessEnvironment(env);
    // The steps are chained, so the program starts only if both mounts worked and en.json can no
    // longer be seen. $1 is the build folder, $2 the checkout, $3 that file, $4 the probe and $5
    // the program. LD_PRELOAD is set in the last step so that the shell and mount run without the
    // probe.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--map-root-user"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("mount -t tmpfs tmpfs \"$1\" && mount -t tmpfs tmpfs \"$2\" && test ! -e \"$3\" "
                              "&& exec env LD_PRELOAD=\"$4\" \"$5\""),
               QStringLiteral("sh"), QStringLiteral(VELLOMAR_BINARY_DIR), testSourcePath(),
               testSourcePath(QStringLiteral("/assets/i18n/en.json")), _root.filePath(QStringLiteral("probe.so")),
               installed(kProgram)});
    // The probe ends the program after its first frame. If the main window never paints, this wait
    // runs out.
    QVERIFY(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().right(2000).constData());
    // The program writes its own lines too; only the probe's count.
    const QStringList lines = out.split(QLatin1Char('\n')).filter(
        QRegularExpression(QStringLiteral("^(text|picture|font) ")));
    const QString report = lines.join(QLatin1Char('\n'));

    // The German table for the interface (a fresh library has no templates yet).
    const QJsonObject german = stringTable(QStringLiteral("de"));
    for (const char *key : {"localPageLoadStatusNoTemplate", "searchTemplateFieldHint"}) {
        const QString text = german.value(QString::fromLatin1(key)).toString();
        // The text must differ from the English one, or finding it would not show which table was
        // loaded.
        QVERIFY2(!text.isEmpty() && text != stringTable(QStringLiteral("en")).value(QString::fromLatin1(key)).toString(),
                 key);
        QVERIFY2(lines.contains(QStringLiteral("text ") + text), qPrintable(text + QStringLiteral(" in\n") + report));
    }
    for (const QString &picture : {QStringLiteral(":/images/cursor_left_top.png"), QStringLiteral(":/images/ic_load_no_data.png")}) {
        // The trailing space ends the name, so a longer resource name can't match.
        const QStringList shown = lines.filter(QStringLiteral("picture ") + picture + QLatin1Char(' '));
        QCOMPARE(shown.size(), 1);
        // The probe prints 0x0 for a picture that did not load.
        QVERIFY2(!shown.first().endsWith(QStringLiteral(" 0x0")), qPrintable(shown.first()));
    }
    // The probe writes this line only if the font engine knows the substitute family, so a
    // registration without usable font data leaves none.
    QVERIFY2(!lines.filter(QStringLiteral("font Label#fallbackFont <-> ")).isEmpty(), qPrintable(report));
}

// The test opens no window of its own, so a core application is enough; QImage works without a GUI
// one.
QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
