#include "FailingDisks.h"
#include "MadeFonts.h"
#include "TestPaths.h"

#include "elements/FontRegistry.h"

#include "model/FileUtils.h"
#include "model/FontUtil.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Json.h"
#include "storage/FontManager.h"
#include "storage/PdfFontTable.h"
#include "storage/SpUtils.h"
#include "storage/TrueTypeInfo.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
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

using namespace MadeFonts;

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

// What the text engine and the application draw with now: the interface face, every
// packaged family's face and the faces of the given families, each as the engine resolves it.
QStringList facesDrawn(const QStringList &families = {})
{
    QStringList faces{QStringLiteral("interface: ") + QFontInfo(QGuiApplication::font()).family()};
    for (const Font &f : FontManager::packagedFonts())
        faces << f.fontFamily + QStringLiteral(": ") + QFontInfo(QFont(f.fontFamily)).family();
    for (const QString &family : families)
        faces << family + QStringLiteral(": ") + QFontInfo(QFont(family)).family();
    return faces;
}

// The outline the engine draws for a character in the family, at 64 pixels.
QPainterPath drawnOutline(const QString &family, char32_t c)
{
    QFont font(family);
    font.setPixelSize(64);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 && glyphs.front() != 0 ? raw.pathForGlyph(glyphs.front()) : QPainterPath();
}

// The outline the font file's own glyph for the character has, at 64 pixels.
QPainterPath ownOutline(const QByteArray &font, char32_t c)
{
    const QRawFont raw(font, 64);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 && glyphs.front() != 0 ? raw.pathForGlyph(glyphs.front()) : QPainterPath();
}

// Whether the two outlines are one: the same elements at the same places.
bool sameOutline(const QPainterPath &a, const QPainterPath &b)
{
    if (a.isEmpty() || a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i)
        if (std::abs(a.elementAt(i).x - b.elementAt(i).x) > 0.01 || std::abs(a.elementAt(i).y - b.elementAt(i).y) > 0.01)
            return false;
    return true;
}

} // namespace

Q_DECLARE_METATYPE(MadeFonts::NameRecord)

class FontManagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    QString _inbox; // files the user picks, outside the data folder
    QString _dejaVu; // the family the imported DejaVu Sans is known by

    QString pick(const QString &source, const QString &name)
    {
        const QString target = _inbox + QLatin1Char('/') + name;
        QFile::remove(target);
        if (!QFile::copy(source, target))
            qFatal("copy failed");
        return target;
    }

    QString userFolder() const { return FileUtils::root() + QLatin1Char('/') + FileUtils::kUserFontsFolder; }

    // Imports the font's bytes as a picked file: refused with the message, leaving neither
    // a copy nor an entry behind, and every face drawn as before.
    void refusedLeavingNothing(const QByteArray &font, const QString &message)
    {
        QVERIFY(!font.isEmpty());
        const QString file = _inbox + QStringLiteral("/Refused.ttf");
        QVERIFY(writeFile(file, font));
        FontManager &m = FontManager::instance();
        const QStringList faces = facesDrawn();
        const int files = QDir(userFolder()).entryList(QDir::Files).size();
        const qsizetype fonts = m.userFonts().size();
        const Result<Font> result = m.addUserTtfFont(file);
        QVERIFY(!result);
        QCOMPARE(result.error(), message);
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), files);
        QCOMPARE(m.userFonts().size(), fonts);
        QCOMPARE(facesDrawn(), faces);
    }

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
        const QByteArray broken = withBrokenGlyphs(kDejaVu);
        QVERIFY(TrueTypeInfo::read(broken)); // the directory and the names read as before
        refusedLeavingNothing(broken, QStringLiteral("fontM.msgFontDamaged"));
    }

    // A font that names itself, in any of the names a font engine reads (the family, the
    // typographic and WWS families, the full name; any platform, any language), as one of
    // the families the application knows its own fonts by is refused: it would take the
    // packaged face's place, and every text in the default font would be drawn in it.
    void reservedNamesAreRefused_data()
    {
        QTest::addColumn<QList<NameRecord>>("names");
        QTest::addColumn<QString>("reserved");
        const QString probe = QStringLiteral("Vellomar Probe");
        const auto with = [&probe](const NameRecord &extra) { return namesOf(probe) << extra; };
        QTest::newRow("the default font's family") << namesOf(QStringLiteral("Font#25")) << QStringLiteral("Font#25");
        QTest::newRow("another packaged family, other case") << namesOf(QStringLiteral("fONT#8")) << QStringLiteral("fONT#8");
        QTest::newRow("the Source Han family") << namesOf(QStringLiteral("siyuan")) << QStringLiteral("siyuan");
        QTest::newRow("the fallback font") << namesOf(QStringLiteral("Label#fallbackFont")) << QStringLiteral("Label#fallbackFont");
        QTest::newRow("typographic family") << with({3, 1, 0x409, 16, QStringLiteral("Font#25")}) << QStringLiteral("Font#25");
        QTest::newRow("family in German") << with({3, 1, 0x407, 1, QStringLiteral("Font#25")}) << QStringLiteral("Font#25");
        QTest::newRow("Macintosh family") << with({1, 0, 0, 1, QStringLiteral("Font#25")}) << QStringLiteral("Font#25");
        QTest::newRow("Unicode platform family") << with({0, 3, 0, 1, QStringLiteral("siyuan")}) << QStringLiteral("siyuan");
        QTest::newRow("WWS family") << with({3, 1, 0x409, 21, QStringLiteral("Font#8")}) << QStringLiteral("Font#8");
        QTest::newRow("typographic family with blanks") << with({3, 1, 0x409, 16, QStringLiteral("FONT # 25")})
                                                         << QStringLiteral("FONT # 25");
        QTest::newRow("full name") << with({3, 1, 0x409, 4, QStringLiteral("Label#fallbackFont")})
                                   << QStringLiteral("Label#fallbackFont");
    }
    void reservedNamesAreRefused()
    {
        QFETCH(QList<NameRecord>, names);
        QFETCH(QString, reserved);
        FontManager &m = FontManager::instance();
        const QString file = _inbox + QStringLiteral("/Renamed.ttf");
        QVERIFY(writeFile(file, withNames(readFile(kLiberation), names)));
        // fontconfig reads the name as one the engine knows the font by.
        const QString read = fontconfigReads(file, QStringLiteral("family")) + QLatin1Char(',')
            + fontconfigReads(file, QStringLiteral("fullname"));
        QVERIFY2(read.split(QLatin1Char(',')).contains(reserved), qPrintable(read));
        refusedLeavingNothing(readFile(file), QStringLiteral("fontM.msgFontFamilyReserved"));
        if (QTest::currentTestFailed())
            return;
        // The default font is still the packaged one, drawn in its own face.
        const std::optional<Font> shown = m.findLoadedFont(QStringLiteral("Font#25"));
        QVERIFY(shown);
        QCOMPARE(shown->name, QStringLiteral("HarmonyOS"));
    }

    // A font of the earlier releases, imported with a family of its own but a packaged
    // family in another of its names, is drawn as itself after a start, and the default
    // font stays in its face: the engine gets the font under its family alone.
    void storedFontNeverAnswersForAPackagedFamily()
    {
        FontManager &m = FontManager::instance();
        const QStringList before = facesDrawn();
        const QString family = QStringLiteral("Vellomar Kept");
        const QByteArray made = withNames(readFile(kLiberation), namesOf(family) << NameRecord{3, 1, 0x409, 16, QStringLiteral("Font#25")}
                                                                                << NameRecord{1, 0, 0, 1, QStringLiteral("siyuan")});
        const QString copy = userFolder() + QStringLiteral("/Vellomar Kept.ttf");
        QVERIFY(writeFile(copy, made));
        Font kept(std::nullopt, family, copy, QString(), int(made.size()));
        kept.fontFamily = family;
        const std::optional<QString> stored = SpUtils::getValue(SpKeys::userFontList);
        SpUtils::saveValue(SpKeys::userFontList, QString::fromUtf8(dumpJson(Json::array({kept.toJson()}))));
        m.reset();
        m.init();
        QCOMPARE(m.userFonts().size(), 1);
        QCOMPARE(m.userFonts().first().fontFamily, family);
        QCOMPARE(QFontInfo(QFont(family)).family(), family);
        QVERIFY(sameOutline(drawnOutline(family, U'g'), ownOutline(made, U'g')));
        QCOMPARE(facesDrawn(), before);
        // Deleted, the family is the engine's no more.
        m.deleteUserFont(m.userFonts().first());
        QVERIFY(!QFontDatabase::families().contains(family));
        QCOMPARE(facesDrawn(), before);
        SpUtils::saveValue(SpKeys::userFontList, stored);
        m.reset();
        m.init();
    }

    // A font named like a face that is installed, that the application draws with, or that
    // the interface is drawn in (fontconfig's first choice for "sans-serif" among them) is
    // drawn as itself under a family of its own; the face of that name, the interface face
    // and every packaged family's face stay as they were, also after a start.
    void takenFamiliesGetOneOfTheirOwn_data()
    {
        QTest::addColumn<QString>("family"); // empty: the interface face as it is drawn
        QTest::newRow("first face fontconfig prefers for the interface") << QStringLiteral("Noto Sans");
        QTest::newRow("the default font's face") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("an installed face") << QStringLiteral("DejaVu Sans");
        QTest::newRow("the interface face as drawn") << QString();
        QTest::newRow("a generic family") << QStringLiteral("sans-serif");
        QTest::newRow("the emoji face") << QStringLiteral("Symbola");
        QTest::newRow("a packaged family's face, blanks and case apart") << QStringLiteral("ar pl ukaicn");
    }
    void takenFamiliesGetOneOfTheirOwn()
    {
        QFETCH(QString, family);
        if (family.isEmpty())
            family = QFontInfo(QGuiApplication::font()).family();
        FontManager &m = FontManager::instance();
        const QByteArray made = withNames(readFile(kLiberation), namesOf(family) << NameRecord{3, 1, 0x409, 16, family});
        const QString file = _inbox + QStringLiteral("/Taken.ttf");
        QVERIFY(writeFile(file, made));
        const QStringList before = facesDrawn({family});
        const Result<Font> font = m.addUserTtfFont(file);
        QVERIFY2(font, qPrintable(font.error()));
        QCOMPARE(font->name, family);
        QVERIFY2(FontUtil::familyKey(font->fontFamily) != FontUtil::familyKey(family), qPrintable(font->fontFamily));
        QCOMPARE(facesDrawn({family}), before);
        QCOMPARE(QFontInfo(QFont(font->fontFamily)).family(), font->fontFamily);
        QVERIFY(sameOutline(drawnOutline(font->fontFamily, U'g'), ownOutline(made, U'g')));
        // The same file again is the font already there.
        const Result<Font> again = m.addUserTtfFont(file);
        QVERIFY(again);
        QCOMPARE(again->fontFamily, font->fontFamily);
        const QString own = font->fontFamily;
        m.reset();
        m.init();
        QVERIFY(m.findLoadedFont(own));
        QCOMPARE(facesDrawn({family}), before);
        QVERIFY(sameOutline(drawnOutline(own, U'g'), ownOutline(made, U'g')));
        m.deleteUserFont(*m.findLoadedFont(own));
        QCOMPARE(facesDrawn({family}), before);
    }

    // Icon fonts map their first characters to blank glyphs on purpose and keep their
    // pictures in the private use area: they are imported and draw those pictures.
    void iconFontsImportAndDraw_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<uint>("picture");
        QTest::newRow("Font Awesome 4.7, the glass") << kFontAwesome << 0xF000u;
        QTest::newRow("Font Awesome 4.7, the home") << kFontAwesome << 0xF015u;
        QTest::newRow("Material Icons, the home") << kMaterialIcons << 0xE88Au;
    }
    void iconFontsImportAndDraw()
    {
        QFETCH(QString, path);
        QFETCH(uint, picture);
        const QByteArray bytes = readFile(path);
        QVERIFY(!bytes.isEmpty());
        // Most of its first 16 characters draw nothing: a look at them alone refuses it.
        const auto first = mappedCharacters(bytes, 16);
        QCOMPARE(first.size(), 16);
        const auto blank = std::count_if(first.begin(), first.end(), [&bytes](const auto &mapped) {
            return QRawFont(bytes, 64).pathForGlyph(mapped.second).isEmpty();
        });
        QVERIFY2(blank * 2 >= first.size(), qPrintable(QString::number(blank)));
        FontManager &m = FontManager::instance();
        const Result<Font> font = m.addUserTtfFont(pick(path, QFileInfo(path).fileName()));
        QVERIFY2(font, qPrintable(font.error()));
        QVERIFY(sameOutline(drawnOutline(font->fontFamily, picture), ownOutline(bytes, picture)));
        // Drawn in a picture, the glyph inks it.
        QImage image(96, 96, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            QFont f(font->fontFamily);
            f.setPixelSize(64);
            p.setFont(f);
            p.setPen(Qt::black);
            const char32_t c = picture;
            p.drawText(QPointF(8, 76), QString::fromUcs4(&c, 1));
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
        m.deleteUserFont(*font);
    }

    // A font whose glyph data is broken past the characters a look at its first ones would
    // see is refused, and leaves neither a copy nor an entry behind.
    void glyphDataBrokenPastTheFirstCharacters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("from"); // the first glyph broken; -1: the glyphs of all but the first 16 characters
        QTest::newRow("Liberation Sans, past the first 16 characters") << kLiberation << -1;
        QTest::newRow("Liberation Sans, from glyph 200 on") << kLiberation << 200;
        QTest::newRow("DejaVu Sans, from glyph 1000 on") << kDejaVu << 1000;
    }
    void glyphDataBrokenPastTheFirstCharacters()
    {
        QFETCH(QString, path);
        QFETCH(int, from);
        const QByteArray bytes = readFile(path);
        const auto mapped = mappedCharacters(bytes);
        QSet<quint32> firstGlyphs, broken;
        for (qsizetype i = 0; i < mapped.size(); ++i)
            (i < 16 ? firstGlyphs : broken).insert(mapped[i].second);
        if (from >= 0) {
            broken.clear();
            for (quint32 g = quint32(from); g < 0xFFFF; ++g)
                broken.insert(g);
        }
        broken.subtract(firstGlyphs);
        const QByteArray made = withGlyphDataBroken(bytes, broken);
        // The first 16 characters draw as before.
        for (qsizetype i = 0; i < 16; ++i)
            QVERIFY(sameOutline(QRawFont(made, 64).pathForGlyph(mapped[i].second), QRawFont(bytes, 64).pathForGlyph(mapped[i].second)));
        refusedLeavingNothing(made, QStringLiteral("fontM.msgFontDamaged"));
    }

    // Fonts that cannot be drawn or listed are refused with what is wrong with them.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<QString>("message");
        QTest::newRow("bitmap-only Terminus") << readFile(kTerminus) << QStringLiteral("fontM.msgBitmapFont");
        QTest::newRow("colour bitmap emoji") << readFile(kColourEmoji) << QStringLiteral("fontM.msgColourBitmapFont");
        QTest::newRow("no family record")
            << withNames(readFile(kLiberation), {{3, 1, 0x409, 4, QStringLiteral("Nameless Regular")}})
            << QStringLiteral("fontM.msgFontNoFamily");
    }
    void refusalsSayWhy()
    {
        QFETCH(QByteArray, font);
        QFETCH(QString, message);
        refusedLeavingNothing(font, message);
    }

    // A sound font of a very long family is imported: its file's name and its names are
    // cut, and it draws as itself.
    void longFamilyImports()
    {
        const QString family = QStringLiteral("Long ").repeated(2000).trimmed();
        QCOMPARE(family.size(), 9999);
        const QByteArray made = withNames(readFile(kLiberation), namesOf(family));
        const QString file = _inbox + QStringLiteral("/Long.ttf");
        QVERIFY(writeFile(file, made));
        FontManager &m = FontManager::instance();
        const Result<Font> font = m.addUserTtfFont(file);
        QVERIFY2(font, qPrintable(font.error()));
        QVERIFY(QFileInfo(font->url).fileName().toUtf8().size() <= 255);
        QVERIFY(QFileInfo(font->url).fileName().startsWith(QStringLiteral("Long Long")));
        QVERIFY(font->name.size() <= FontManager::kMaxNameLength && family.startsWith(font->name));
        QVERIFY(font->fontFamily.size() <= FontManager::kMaxNameLength);
        QVERIFY(sameOutline(drawnOutline(font->fontFamily, U'g'), ownOutline(made, U'g')));
        m.deleteUserFont(*font);
        QVERIFY(!QFile::exists(font->url));
    }

    // A copy the disk does not take is refused with the system's reason.
    void copyWithoutRoomSaysWhy_data()
    {
        QTest::addColumn<bool>("fullDisk"); // else no file may grow
        QTest::newRow("full disk") << true;
        QTest::newRow("file size limit") << false;
    }
    void copyWithoutRoomSaysWhy()
    {
        QFETCH(bool, fullDisk);
        const QString file = pick(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), QStringLiteral("Serif.ttf"));
        FontManager &m = FontManager::instance();
        const qsizetype fonts = m.userFonts().size();
        Result<Font> result = Error{QString()};
        QString reason;
        {
            std::optional<FullFolder> full;
            std::optional<FileSizeLimit> limit;
            if (fullDisk) {
                full.emplace(userFolder());
                QVERIFY2(full->mounted(), qPrintable(full->whyNot()));
                reason = FullFolder::kReason;
            } else {
                limit.emplace(0);
                reason = FileSizeLimit::kReason;
            }
            result = m.addUserTtfFont(file);
            if (full)
                QCOMPARE(full->entries(), QStringList());
        }
        QVERIFY(!result);
        QCOMPARE(result.error(), I18n::withReason(QStringLiteral("fontM.msgCopyFontFail"), reason));
        QCOMPARE(m.userFonts().size(), fonts);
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

        // DejaVu Sans is installed: the copy gets a family of its own.
        const Result<Font> first = m.addUserTtfFont(pick(kDejaVu, QStringLiteral("DEJAVU.TTF")));
        QVERIFY2(first, qPrintable(first.error()));
        _dejaVu = first->fontFamily;
        QCOMPARE(_dejaVu, QStringLiteral("DejaVu Sans (2)"));
        QVERIFY(first->url.startsWith(userFolder()));
        QVERIFY(QFile::exists(first->url));
        QCOMPARE(m.userFonts().size(), 1);
        QVERIFY(m.findLoadedFont(_dejaVu));
        QVERIFY(FontUtil::isFontLoaded(_dejaVu));
        // The same family again gives the font already there, and no second copy.
        const int files = QDir(userFolder()).entryList(QDir::Files).size();
        const Result<Font> again = m.addUserTtfFont(pick(kDejaVu, QStringLiteral("other.ttf")));
        QVERIFY(again);
        QCOMPARE(again->url, first->url);
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files).size(), files);
        // The list is stored for the next start.
        const std::optional<QString> stored = SpUtils::getValue(SpKeys::userFontList);
        QVERIFY(stored && stored->contains(_dejaVu));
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
        const Result<QString> copy =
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
        QVERIFY(m.findLoadedFont(_dejaVu));
        QCOMPARE(m.usableFonts().first().fontFamily, m.userFonts().first().fontFamily); // user fonts first
        m.handlePrintModeChanged(PrintMode::Picture);
        QVERIFY(m.findLoadedFont(QStringLiteral("SimSun")));
    }

    void deleteAndRestart()
    {
        FontManager &m = FontManager::instance();
        const Font dejavu = *m.findLoadedFont(_dejaVu);
        m.deleteUserFont(dejavu);
        QVERIFY(!QFile::exists(dejavu.url));
        QVERIFY(!m.findLoadedFont(_dejaVu));
        QVERIFY(!SpUtils::getValue(SpKeys::userFontList)->contains(_dejaVu));
        QVERIFY(!QFontDatabase::families().contains(_dejaVu));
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
