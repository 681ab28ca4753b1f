/*
 * Keeps the packaged, system and user font lists and derives from them the usable list for the
 * current print mode. init fills in the packaged and the stored user fonts and asks the host for
 * the system ones, which arrive later through setHostSystemFonts. A user font gets a free family
 * and is registered through the loader before it is listed, and imports and deletions write the
 * user list back to the settings. The loader and the family lookup have to be installed before
 * init: without a loader every load fails, and the stored user fonts are left out.
 */
#include "FontManager.h"

#include "PdfFontTable.h"
#include "SpUtils.h"
#include "TrueTypeInfo.h"

#include "model/FileUtils.h"
#include "model/FontUtil.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

// Order key for the user list: "Open Sans" and "opensans" both give "opensans", and the stable
// sort then leaves them in their earlier order.
QString sortKey(const QString &name)
{
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    return key;
}

bool containsChinese(const QString &text)
{
    // One character from U+4E00 to U+9FA5 anywhere in the text is enough, so a mixed name such as
    // "Arial 宋体" counts as Chinese.
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fa5}]"));
    return han.match(text).hasMatch();
}

QString userFontFolder()
{
    return FileUtils::root() + QLatin1Char('/') + FileUtils::kUserFontsFolder;
}

// The start of a name a font gives itself, whole characters only.
QString cut(const QString &name)
{
    // The limit counts UTF-16 units. If it falls right after a high surrogate, one unit less is
    // taken so that no pair is split: a pair at indexes 127 and 128 leaves 127 units.
    qsizetype length = std::min(name.size(), FontManager::kMaxNameLength);
    if (length > 0 && length < name.size() && name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length).trimmed();
}

// A family as styles can keep it and the text engine find it: a style string ends a value
// at ";", the engine reads "[…]" as the foundry.
QString storableFamily(const QString &family)
{
    QString out;
    for (const QChar c : family)
        out += c.category() == QChar::Other_Control || c == QLatin1Char(';') || c == QLatin1Char('[')
                || c == QLatin1Char(']')
            ? QChar(QLatin1Char(' '))
            : c;
    // simplified collapses the blanks that the replacement left behind, so "A;B [X]" becomes "A B
    // X". A name made up only of replaced characters ends up empty and gets the generic one below.
    out = cut(out.simplified());
    return out.isEmpty() ? QStringLiteral("Font") : out;
}

// The family a user's font names itself by in its file, which its record may not keep.
QString fileFamily(const Font &font)
{
    // The listed family may be a numbered one such as "Foo (2)", so the name is taken from the
    // font's bytes. When they can't be read or give no family, the listed one has to do.
    const Result<std::optional<QByteArray>> data = font.fontData();
    if (data && data->has_value())
        if (const std::optional<TrueTypeInfo> info = TrueTypeInfo::read(**data); info && !info->familyName.isEmpty())
            return info->familyName;
    return font.fontFamily;
}

} // namespace

FontManager &FontManager::instance()
{
    static FontManager manager;
    return manager;
}

QList<Font> FontManager::packagedFonts()
{
    struct Entry {
        int id;
        const char *name;
        const char *asset;
    };
    static const Entry entries[] = {
        {25, "HarmonyOS", "fonts/HarmonyOS.ttf"}, {0, "思源黑体", "fonts/ZT001.ttf"},
        {8, "宋体", "fonts/ST008.ttf"},           {9, "楷体", "fonts/KT009.ttf"},
        {10, "隶书", "fonts/LS010.ttf"},          {11, "幼圆体", "fonts/YY011.ttf"},
        {12, "酷站快乐体", "fonts/KZKLT012.ttf"}, {13, "竹石体", "fonts/SZT013.ttf"},
        {23, "阿里巴巴普惠体", "fonts/AlPH.ttf"}, {14, "OpenSans", "fonts/OpenSans14.ttf"},
        {15, "Decker", "fonts/Decker15.ttf"},     {17, "Parisienne", "fonts/Parisienne17.ttf"},
        {18, "Erial", "fonts/Erial18.ttf"},       {19, "Jellee", "fonts/Jellee19.ttf"},
        {20, "Rounded", "fonts/Rounded20.ttf"},
    };
    QList<Font> fonts;
    // The Font constructor derives the family from the id, so changing an id in the table changes
    // the family that text styles refer to.
    for (const Entry &e : entries)
        fonts << Font(e.id, QString::fromUtf8(e.name), QString::fromUtf8(e.asset), QStringLiteral("zh-cn"), 0);
    return fonts;
}

bool FontManager::isInternalFamily(const QString &family)
{
    // The pattern is in lower case and is matched against the folded key, not the raw family. It
    // reserves every number, also one that no packaged font has, such as "Font#99". The family of
    // id 0 and the fallback font are compared separately below.
    static const QRegularExpression packaged(QStringLiteral("^font#\\d+$"));
    const QString key = FontUtil::familyKey(family);
    return packaged.match(key).hasMatch() || key == FontUtil::familyKey(FontUtil::getFontFamily(0, std::nullopt))
        || key == FontUtil::familyKey(PdfFontTable::kFallbackKey);
}

// Tries the cleaned name, then "Foo (2)", "Foo (3)" and so on, and takes the first that is free
// among the given fonts, the internal families and the installed lookup. Keys are compared, not
// the raw strings, so a candidate that differs only in ways familyKey folds counts as taken.
QString FontManager::familyOfItsOwn(const QString &family, const QList<Font> &others) const
{
    const QString base = storableFamily(family);
    constexpr int kTries = 1000;
    for (int n = 1; n <= kTries; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        const QString key = FontUtil::familyKey(candidate);
        const bool another = std::any_of(others.begin(), others.end(),
                                         [&key](const Font &f) { return FontUtil::familyKey(f.fontFamily) == key; });
        if (!another && !isInternalFamily(candidate) && !(_familyTaken && _familyTaken(candidate)))
            return candidate;
    }
    // With all 1000 candidates taken, the current time in milliseconds serves as the number, so
    // the caller gets a name in any case.
    return QStringLiteral("%1 (%2)").arg(base).arg(TimeUtils::currentTimeMillis());
}

// The installed callbacks and the read counter stay as they are, so init can run again without the
// text layout installing its functions anew.
void FontManager::reset()
{
    // The families go back to the text engine, or a new session would find them taken.
    if (_unloader)
        for (const Font &f : std::as_const(_userFonts))
            _unloader(f);
    _appFonts.clear();
    _systemFonts.clear();
    _userFonts.clear();
    _usableFonts.clear();
    _initialized = false;
}

void FontManager::addUsable(const Font &font)
{
    // Fonts are equal by family, so the first one added for a family wins and the order of the
    // callers' loops decides which that is.
    if (!_usableFonts.contains(font))
        _usableFonts << font;
}

void FontManager::init()
{
    if (_initialized)
        return;
    _usableFonts.clear();
    // Set before the lists are built, so a call that comes back here in the meantime returns at
    // once.
    _initialized = true;
    _appFonts = packagedFonts();
    kLog(QStringLiteral("FontManager初始化，appFonts:%1").arg(_appFonts.size()));
    for (const Font &f : _appFonts)
        addUsable(f);
    PdfFontTable::loadFallback();
    // The host's list arrives after init returned, as the native hosts' answer does.
    _systemFonts.clear();
    // The zero-delay timer runs the loader from the event loop. With the application object as its
    // context, it does not run once that object is gone.
    if (_systemFontLoader)
        QTimer::singleShot(0, QCoreApplication::instance(), _systemFontLoader);
    _userFonts.clear();
    // No stored value means that nothing was saved yet, so the .ttf files already in the user
    // folder are imported, and each import that succeeds saves the list. Any stored value skips
    // the scan, even an empty list or text that does not parse.
    const std::optional<QString> stored = SpUtils::getValue(SpKeys::userFontList);
    if (!stored) {
        const QDir folder(userFontFolder());
        if (folder.exists()) {
            const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &file : files)
                if (file.filePath().endsWith(QStringLiteral(".ttf")))
                    (void)addUserTtfFont(file.filePath());
        }
    } else {
        const Result<Json> json = parseJson(stored->toUtf8());
        if (json && json->is_array()) {
            for (const Json &entry : *json) {
                Result<Font> font = Font::fromJson(entry);
                if (font)
                    _userFonts << *font;
            }
        }
        // A font kept from before is drawn as itself: under its stored family while nothing
        // else answers for it, else under one of its own.
        QList<Font> kept;
        // Each font is checked against those kept so far, not against the whole stored list, where
        // it would find its own family taken. Two entries stored as "Foo" thus become "Foo" and
        // "Foo (2)" when nothing else holds those names.
        for (Font font : std::as_const(_userFonts)) {
            if (isInternalFamily(font.fontFamily))
                continue;
            font.fontFamily = familyOfItsOwn(font.fontFamily, kept);
            if (const Status loaded = load(font); loaded)
                kept << font;
            else
                kLog(QStringLiteral("app加载字体失败：") + font.url + QStringLiteral(", ") + loaded.error());
        }
        // This changes the list in memory only. Entries that were skipped or failed to load stay
        // in the settings until the next import or deletion writes the list.
        _userFonts = kept;
    }
    kLog(QStringLiteral("FontManager初始化，userFonts:%1").arg(_userFonts.size()));
    for (const Font &f : std::as_const(_userFonts))
        addUsable(f);
}

// All checks on the file's content come before any change: it has to parse, carry a family name
// and use no internal one. Only then is it copied, registered and listed, in that order. A refusal
// leaves the lists as they were, and a font that was imported before is returned as a success
// without a second copy.
Result<Font> FontManager::addUserTtfFont(const QString &file)
{
    if (!file.toLower().endsWith(QStringLiteral(".ttf"))) {
        kLog(QStringLiteral("不支持ttf格式以外的字体，path=") + file);
        return Error{I18n::tr(QStringLiteral("fontM.ttfFontOnly"))};
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        kLog(QStringLiteral("copy字体文件失败！") + source.errorString());
        return Error{I18n::withReason(I18n::tr(QStringLiteral("fontM.msgCopyFontFail")), source.errorString())};
    }
    const std::optional<TrueTypeInfo> info = TrueTypeInfo::read(source.readAll());
    source.close();
    if (!info) {
        kLog(QStringLiteral("不支持的ttf字体文件！"));
        return Error{I18n::tr(QStringLiteral("fontM.ttfFontOnly"))};
    }
    if (info->familyName.isEmpty()) {
        kLog(QStringLiteral("字体没有族名：") + file);
        return Error{I18n::tr(QStringLiteral("fontM.msgFontNoFamily"))};
    }
    // Every name an engine may find the font by, not only the one the list shows.
    for (const QString &name : info->engineNames) {
        if (isInternalFamily(name)) {
            kLog(QStringLiteral("字体族名与应用内部字体相同，family=") + name);
            return Error{I18n::tr(QStringLiteral("fontM.msgFontFamilyReserved"), {cut(name)})};
        }
    }
    // The first comparison is cheap and finds a font listed under its file's own name. fileFamily
    // reads the font's bytes and also finds one that had to be listed as "Foo (2)".
    for (const Font &f : std::as_const(_userFonts)) {
        if (f.fontFamily == info->familyName || fileFamily(f) == info->familyName) {
            kLog(QStringLiteral("字体%1已存在").arg(info->familyName));
            return f;
        }
    }
    const QString family = familyOfItsOwn(info->familyName, _userFonts);
    const QString name = cut(info->fontName);
    // A file that already lies in the user font folder is taken where it is: copying it
    // next to itself would leave a second file behind at every first start.
    const QFileInfo fileInfo(file);
    QString copy;
    bool copied = false;
    // canonicalPath resolves symbolic links and is empty for a folder that does not exist. The
    // file was just opened, so its own folder exists, and a missing user folder can't compare
    // equal to it.
    if (QDir(userFontFolder()).canonicalPath() == fileInfo.absoluteDir().canonicalPath()) {
        copy = fileInfo.absoluteFilePath();
    } else {
        const Result<QString> made = FileUtils::copyFontFile2AppFolder(file, name);
        if (!made) {
            kLog(QStringLiteral("copy字体文件失败！") + made.error());
            return Error{I18n::withReason(I18n::tr(QStringLiteral("fontM.msgCopyFontFail")), made.reason())};
        }
        copy = *made;
        copied = true;
    }
    // An imported font has no id to derive a family from, so the chosen family is set before load,
    // which registers the font under it.
    Font font(std::nullopt, name, copy, QString(), int(QFileInfo(copy).size()));
    font.fontFamily = family;
    if (const Status loaded = load(font); !loaded) {
        // Only a copy made by this call is removed. A file that was taken in place was there
        // before and stays.
        if (copied) {
            kLog(QStringLiteral("app加载字体失败，删除已拷贝的字体文件！"));
            QFile::remove(copy);
        }
        return Error{loaded.error().isEmpty() ? I18n::tr(QStringLiteral("fontM.msgLoadFontFail")) : loaded.error()};
    }
    _userFonts << font;
    std::stable_sort(_userFonts.begin(), _userFonts.end(),
                     [](const Font &a, const Font &b) { return sortKey(a.name) < sortKey(b.name); });
    addUsable(font);
    writeUserFontList();
    kLog(QStringLiteral("添加userFont成功：name:%1, family=%2, filePath=%3").arg(font.name, font.fontFamily, font.url));
    return font;
}

void FontManager::deleteUserFont(const Font &font)
{
    const qsizetype at = _userFonts.indexOf(font);
    if (at < 0)
        return;
    // The passed font only has to match by family and may lack a url, so the unloader and the file
    // removal work on the stored record.
    const Font removed = _userFonts.takeAt(at);
    _usableFonts.removeAll(font);
    if (_unloader)
        _unloader(removed);
    // Only a file inside the user font folder is ever deleted.
    const QFileInfo file(removed.url);
    // exists() is checked first, so that two missing folders, whose canonical paths are both
    // empty, don't count as the same one.
    if (file.exists() && QDir(userFontFolder()).canonicalPath() == file.absoluteDir().canonicalPath())
        QFile::remove(file.absoluteFilePath());
    writeUserFontList();
}

void FontManager::handlePrintModeChanged(PrintMode mode)
{
    // The list is rebuilt from nothing and stays empty in modes other than PDF and Picture. Its
    // order is user fonts, packaged fonts, then in Picture mode the system fonts.
    _usableFonts.clear();
    if (mode != PrintMode::PDF && mode != PrintMode::Picture)
        return;
    for (const Font &f : std::as_const(_userFonts))
        addUsable(f);
    for (const Font &f : std::as_const(_appFonts))
        addUsable(f);
    if (mode == PrintMode::Picture)
        for (const Font &f : std::as_const(_systemFonts))
            addUsable(f);
}

void FontManager::setHostSystemFonts(const QList<std::pair<QString, QString>> &pairs, bool chineseInterface)
{
    QList<std::pair<QString, QString>> sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(), [chineseInterface](const auto &a, const auto &b) {
        // Names with Chinese characters go first in a Chinese interface and last in another;
        // within each group the names are in plain string order. "宋体" and "Arial" come out in that
        // order for a Chinese interface and swapped otherwise.
        const bool ca = containsChinese(a.first), cb = containsChinese(b.first);
        if (ca != cb)
            return chineseInterface ? ca : cb;
        return a.first < b.first;
    });
    QList<Font> fonts;
    for (const auto &[name, family] : std::as_const(sorted)) {
        // With id 0 the constructor gives every system font the same family, so the host's family
        // has to be set before the contains check, or only one font would remain. Of several pairs
        // with one family, the first in sorted order is kept.
        Font font(0, name, QString(), QStringLiteral("CN"), 0);
        font.fontFamily = family;
        if (!fonts.contains(font))
            fonts << font;
    }
    _systemFonts = fonts;
    // The answer may come after the print mode was set, so in Picture mode the fonts are added
    // here. In another mode they wait in _systemFonts until handlePrintModeChanged switches to
    // Picture.
    if (GlobalConfig::globalPrintMode == PrintMode::Picture)
        for (const Font &f : std::as_const(_systemFonts))
            addUsable(f);
    kLog(QStringLiteral("FontManager初始化，systemFonts:%1").arg(_systemFonts.size()));
}

QString FontManager::standIn(const Font &font) const
{
    // Only the packaged fonts have stand-ins; a system or imported font is its own face.
    if (!_standIn || !font.id || !_appFonts.contains(font))
        return {};
    return _standIn(font.fontFamily);
}

std::optional<Font> FontManager::findLoadedFont(const QString &family) const
{
    std::optional<Font> found;
    // Compares the exact string, without familyKey, and searches only the usable list: a system
    // font that is not usable in the current mode is not found.
    for (const Font &f : _usableFonts) {
        if (f.fontFamily == family) {
            found = f;
            break;
        }
    }
    kLog(QStringLiteral("fontFamily=>%1, font=%2").arg(family, found ? found->fontFamily : QStringLiteral("null")));
    return found;
}

// Saves the whole list on each call. After the last font is deleted an empty array is stored, so
// the next init finds a value and does not scan the folder.
void FontManager::writeUserFontList() const
{
    Json list = Json::array();
    for (const Font &f : _userFonts)
        list.push_back(f.toJson());
    SpUtils::saveValue(SpKeys::userFontList, QString::fromUtf8(dumpJson(list)));
}
