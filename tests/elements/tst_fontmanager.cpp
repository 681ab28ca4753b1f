#include "TestPaths.h"

#include "elements/FontRegistry.h"

#include "model/FileUtils.h"
#include "model/FontUtil.h"
#include "model/GlobalConfig.h"
#include "storage/FontManager.h"
#include "storage/PdfFontTable.h"
#include "storage/SpUtils.h"
#include "storage/TrueTypeInfo.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString runTool(const QString &program, const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
// Its family names are the longest: "DejaVu Sans Condensed".
const QString kDejaVuCondensed = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf");

// A copy of the font whose table directory stays whole while the glyph offsets and the
// first half of the outlines are overwritten with noise.
QByteArray withBrokenGlyphs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const auto u16 = [&bytes](qsizetype at) { return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]); };
    const auto u32 = [&](qsizetype at) { return (quint32(u16(at)) << 16) | quint32(u16(at + 2)); };
    quint32 seed = 0x2545F491;
    const auto scramble = [&](quint32 offset, quint32 length) {
        for (quint32 i = 0; i < length && offset + i < quint32(bytes.size()); ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes[offset + i] = char(seed >> 24);
        }
    };
    for (int i = 0; i < u16(4); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        const QByteArray tag = bytes.mid(record, 4);
        if (tag == "loca")
            scramble(u32(record + 8), u32(record + 12));
        else if (tag == "glyf")
            scramble(u32(record + 8), u32(record + 12) / 2);
    }
    return bytes;
}

// A copy of the font with its family names (name ids 1 and 16) overwritten; nothing when a
// family record (id 1) is too short to hold the new one.
QByteArray withFamily(const QString &path, const QString &family)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const auto u16 = [&bytes](qsizetype at) { return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]); };
    const auto put16 = [&bytes](qsizetype at, int v) {
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v);
    };
    for (int i = 0; i < u16(4); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (bytes.mid(record, 4) != "name")
            continue;
        const qsizetype base = (qsizetype(u16(record + 8)) << 16) | u16(record + 10);
        const qsizetype strings = base + u16(base + 4);
        for (int n = 0; n < u16(base + 2); ++n) {
            const qsizetype rec = base + 6 + qsizetype(n) * 12;
            if (u16(rec + 6) != 1 && u16(rec + 6) != 16)
                continue;
            const bool wide = u16(rec) != 1;
            QByteArray text;
            for (const QChar c : family) {
                if (wide)
                    text += char(c.unicode() >> 8);
                text += char(c.unicode());
            }
            if (text.size() > u16(rec + 8) && u16(rec + 6) == 16) {
                put16(rec + 8, 0); // a typographic family too short to hold it is left out
                continue;
            }
            if (text.size() > u16(rec + 8))
                return {};
            bytes.replace(strings + u16(rec + 10), text.size(), text);
            put16(rec + 8, int(text.size()));
        }
    }
    return bytes;
}
} // namespace

class FontManagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    QString _inbox; // files the user picks, outside the data folder

    QString pick(const QString &source, const QString &name)
    {
        const QString target = _inbox + QLatin1Char('/') + name;
        QFile::remove(target);
        if (!QFile::copy(source, target))
            qFatal("copy failed");
        return target;
    }

    QString userFolder() const { return FileUtils::root() + QLatin1Char('/') + FileUtils::kUserFontsFolder; }

private slots:
    void initTestCase()
    {
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (_home.path() + QStringLiteral("/config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.path() + QStringLiteral("/prefs")).ok());
        _inbox = _home.path() + QStringLiteral("/inbox");
        QVERIFY(QDir().mkpath(_inbox));
        QVERIFY(QFile::exists(kDejaVu) && QFile::exists(kLiberation));
        FontRegistry::initFontManager();
    }

    void familyNames_data()
    {
        QTest::addColumn<int>("id"); // -1 for none
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("result");
        QTest::newRow("id 25 without family") << 25 << QString() << QStringLiteral("Font#25");
        QTest::newRow("id 0 without family") << 0 << QString() << QStringLiteral("siyuan");
        QTest::newRow("no id, empty family") << -1 << QString() << QStringLiteral("siyuan");
        QTest::newRow("family wins over id") << 25 << QStringLiteral("Arial") << QStringLiteral("Arial");
    }

    void familyNames()
    {
        QFETCH(int, id);
        QFETCH(QString, family);
        QFETCH(QString, result);
        const std::optional<int> fontId = id < 0 ? std::nullopt : std::optional<int>(id);
        const std::optional<QString> name = family.isNull() ? std::nullopt : std::optional<QString>(family);
        QCOMPARE(FontUtil::getFontFamily(fontId, name), result);
    }

    // Every packaged family resolves to an installed free font.
    void packagedAliasesResolve()
    {
        const QList<Font> fonts = FontManager::packagedFonts();
        QCOMPARE(fonts.size(), 15);
        QCOMPARE(fonts.first().fontFamily, QStringLiteral("Font#25"));
        QCOMPARE(fonts[1].fontFamily, QStringLiteral("siyuan"));
        for (const Font &f : fonts) {
            const QString target = FontRegistry::resolvedFamily(f.fontFamily);
            QVERIFY2(QFontDatabase::families().contains(target), qPrintable(f.fontFamily + QStringLiteral(" -> ") + target));
        }
        QCOMPARE(FontRegistry::resolvedFamily(QStringLiteral("siyuan")), QStringLiteral("Noto Sans CJK SC"));
        QVERIFY(FontManager::instance().isInitialized());
        QCOMPARE(FontManager::instance().usableFonts().size(), 15);
    }

    // Every face the packaged families, the fallback font and emoji are drawn with comes
    // with a package that the Debian package depends on and that install-deps installs.
    void facesComeWithTheirPackages()
    {
        const auto listed = [](const QString &file, const QString &pattern) {
            QFile f(testSourcePath(file));
            if (!f.open(QIODevice::ReadOnly))
                return QStringList();
            const QRegularExpressionMatch m = QRegularExpression(pattern).match(QString::fromUtf8(f.readAll()));
            return m.captured(1).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        };
        const QStringList depends = listed(QStringLiteral("/cmake/Packaging.cmake"),
                                           QStringLiteral("CPACK_DEBIAN_PACKAGE_DEPENDS\\s+\"([^\"]*)\""));
        const QStringList installs = listed(QStringLiteral("/scripts/install-deps"), QStringLiteral("packages=\\(([^)]*)\\)"));
        QVERIFY(depends.contains(QStringLiteral("libqt6sql6-sqlite")) && installs.contains(QStringLiteral("cmake")));
        QStringList families{PdfFontTable::kFallbackKey};
        for (const Font &f : FontManager::packagedFonts())
            families << f.fontFamily;
        QSet<QString> faces;
        for (const QString &family : families) {
            const QStringList chain = QFont::substitutes(family);
            QVERIFY2(!chain.isEmpty(), qPrintable(family));
            faces.unite(QSet<QString>(chain.begin(), chain.end()));
        }
        // The text engine keeps substitutes lower-cased.
        QVERIFY(faces.contains(QStringLiteral("symbola")));
        for (const QString &face : std::as_const(faces)) {
            bool ok = false;
            const QString file = runTool(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), face}, &ok);
            QVERIFY2(ok && QFile::exists(file), qPrintable(face));
            const QString owner = runTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), file}, &ok).section(QLatin1Char(':'), 0, 0);
            QVERIFY2(ok && depends.contains(owner), qPrintable(face + QStringLiteral(": ") + file + QStringLiteral(" of ") + owner));
            QVERIFY2(installs.contains(owner), qPrintable(owner));
        }
    }

    void trueTypeNames()
    {
        QFile file(kLiberation);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto info = TrueTypeInfo::read(file.readAll());
        QVERIFY(info);
        QCOMPARE(info->familyName, QStringLiteral("Liberation Sans"));
        QVERIFY(!TrueTypeInfo::read(QByteArray("not a font at all, only text")));
    }

    // A font whose tables are all there but whose glyphs cannot be drawn is refused when it
    // is imported, and leaves neither a copy nor an entry behind.
    void brokenGlyphDataIsRefused()
    {
        FontManager &m = FontManager::instance();
        const QByteArray broken = withBrokenGlyphs(kDejaVu);
        QVERIFY(TrueTypeInfo::read(broken)); // the directory and the names read as before
        const QString file = _inbox + QStringLiteral("/Broken.ttf");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(broken);
        out.close();
        const int files = QDir(userFolder()).entryList(QDir::Files).size();
        const qsizetype fonts = m.userFonts().size();
        const Result<Font> result = m.addUserTtfFont(file);
        QVERIFY(!result);
        QCOMPARE(result.error(), QStringLiteral("fontM.msgLoadFontFail"));
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), files);
        QCOMPARE(m.userFonts().size(), fonts);
        QVERIFY(!m.findLoadedFont(QStringLiteral("DejaVu Sans")));
    }

    // A font whose family is one the application names its own fonts by is refused: it
    // would take the place of the packaged face, and the default font would be shown as it.
    void internalFamiliesAreRefused_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("the default font's family") << QStringLiteral("Font#25");
        QTest::newRow("another packaged family, other case") << QStringLiteral("fONT#8");
        QTest::newRow("the Source Han family") << QStringLiteral("siyuan");
        QTest::newRow("the fallback font") << QStringLiteral("Label#fallbackFont");
    }
    void internalFamiliesAreRefused()
    {
        QFETCH(QString, family);
        FontManager &m = FontManager::instance();
        const QByteArray renamed = withFamily(kDejaVuCondensed, family);
        const std::optional<TrueTypeInfo> info = TrueTypeInfo::read(renamed);
        QVERIFY(info);
        QCOMPARE(info->familyName, family);
        const QString file = _inbox + QStringLiteral("/Renamed.ttf");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(renamed);
        out.close();
        const int files = QDir(userFolder()).entryList(QDir::Files).size();
        const qsizetype fonts = m.userFonts().size();
        const Result<Font> result = m.addUserTtfFont(file);
        QVERIFY(!result);
        QCOMPARE(result.error(), QStringLiteral("fontM.msgFontFamilyReserved"));
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), files);
        QCOMPARE(m.userFonts().size(), fonts);
        // The default font is still the packaged one, drawn in its own face.
        const std::optional<Font> shown = m.findLoadedFont(QStringLiteral("Font#25"));
        QVERIFY(shown);
        QCOMPARE(shown->name, QStringLiteral("HarmonyOS"));
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Font#25"))).family(), FontRegistry::resolvedFamily(QStringLiteral("Font#25")));
    }

    void importRules()
    {
        FontManager &m = FontManager::instance();
        // An OpenType name is refused; an upper-case TTF is taken.
        const Result<Font> otf = m.addUserTtfFont(pick(kDejaVu, QStringLiteral("Dejavu.otf")));
        QVERIFY(!otf);
        QCOMPARE(otf.error(), QStringLiteral("fontM.ttfFontOnly"));
        QFile fake(_inbox + QStringLiteral("/Fake.ttf"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("plain text pretending to be a font");
        fake.close();
        QCOMPARE(m.addUserTtfFont(fake.fileName()).error(), QStringLiteral("fontM.ttfFontOnly"));

        const Result<Font> first = m.addUserTtfFont(pick(kDejaVu, QStringLiteral("DEJAVU.TTF")));
        QVERIFY2(first, qPrintable(first.error()));
        QCOMPARE(first->fontFamily, QStringLiteral("DejaVu Sans"));
        QVERIFY(first->url.startsWith(userFolder()));
        QVERIFY(QFile::exists(first->url));
        QCOMPARE(m.userFonts().size(), 1);
        QVERIFY(m.findLoadedFont(QStringLiteral("DejaVu Sans")));
        QVERIFY(FontUtil::isFontLoaded(QStringLiteral("DejaVu Sans")));
        // The same family again gives the font already there, and no second copy.
        const int files = QDir(userFolder()).entryList(QDir::Files).size();
        const Result<Font> again = m.addUserTtfFont(pick(kDejaVu, QStringLiteral("other.ttf")));
        QVERIFY(again);
        QCOMPARE(again->url, first->url);
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), files);
        // The list is stored for the next start.
        const std::optional<QString> stored = SpUtils::getValue(SpKeys::userFontList);
        QVERIFY(stored && stored->contains(QStringLiteral("DejaVu Sans")));
    }

    // A name taken in the user folder gets the milliseconds appended; a font name never
    // leads out of the folder.
    void copiesStayInTheUserFolder()
    {
        const QString target = userFolder() + QStringLiteral("/Liberation Sans.ttf");
        QFile blocker(target);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        blocker.close();
        const Result<Font> font = FontManager::instance().addUserTtfFont(pick(kLiberation, QStringLiteral("lib.ttf")));
        QVERIFY2(font, qPrintable(font.error()));
        QVERIFY(font->url != target);
        QVERIFY(font->url.startsWith(userFolder() + QStringLiteral("/Liberation Sans")));
        QVERIFY(font->url.endsWith(QStringLiteral(".ttf")));
        const std::optional<QString> copy =
            FileUtils::copyFontFile2AppFolder(pick(kLiberation, QStringLiteral("lib2.ttf")), QStringLiteral("../../escape"));
        QVERIFY(copy);
        QCOMPARE(QFileInfo(*copy).absoluteDir().canonicalPath(), QDir(userFolder()).canonicalPath());
        QFile::remove(*copy);
    }

    void printModeDecidesUsableFonts()
    {
        FontManager &m = FontManager::instance();
        m.setHostSystemFonts({{QStringLiteral("Zeta"), QStringLiteral("Zeta Sys")},
                              {QStringLiteral("宋体"), QStringLiteral("SimSun")},
                              {QStringLiteral("Alpha"), QStringLiteral("Alpha Sys")},
                              {QStringLiteral("Alpha bold"), QStringLiteral("Alpha Sys")}},
                             false);
        QCOMPARE(m.systemFonts().size(), 3);
        QCOMPARE(m.systemFonts().first().name, QStringLiteral("Alpha"));
        QCOMPARE(m.systemFonts().last().name, QStringLiteral("宋体"));
        m.setHostSystemFonts({{QStringLiteral("Zeta"), QStringLiteral("Zeta Sys")},
                              {QStringLiteral("宋体"), QStringLiteral("SimSun")}},
                             true);
        QCOMPARE(m.systemFonts().first().name, QStringLiteral("宋体"));
        m.handlePrintModeChanged(PrintMode::PDF);
        QVERIFY(!m.findLoadedFont(QStringLiteral("SimSun")));
        QVERIFY(m.findLoadedFont(QStringLiteral("Font#25")));
        QVERIFY(m.findLoadedFont(QStringLiteral("DejaVu Sans")));
        QCOMPARE(m.usableFonts().first().fontFamily, m.userFonts().first().fontFamily); // user fonts first
        m.handlePrintModeChanged(PrintMode::Picture);
        QVERIFY(m.findLoadedFont(QStringLiteral("SimSun")));
    }

    void deleteAndRestart()
    {
        FontManager &m = FontManager::instance();
        const Font dejavu = *m.findLoadedFont(QStringLiteral("DejaVu Sans"));
        m.deleteUserFont(dejavu);
        QVERIFY(!QFile::exists(dejavu.url));
        QVERIFY(!m.findLoadedFont(QStringLiteral("DejaVu Sans")));
        QVERIFY(!SpUtils::getValue(SpKeys::userFontList)->contains(QStringLiteral("DejaVu Sans")));
        // A second init does nothing; after a reset the stored list comes back, minus
        // fonts whose file has gone.
        const int before = int(m.userFonts().size());
        m.init();
        QCOMPARE(int(m.userFonts().size()), before);
        const Font liberation = m.userFonts().first();
        m.reset();
        m.init();
        QCOMPARE(m.userFonts().size(), 1);
        QCOMPARE(m.userFonts().first().fontFamily, liberation.fontFamily);
        QFile::remove(liberation.url);
        m.reset();
        m.init();
        QVERIFY(m.userFonts().isEmpty());
    }
};

QTEST_MAIN(FontManagerTest)
#include "tst_fontmanager.moc"
