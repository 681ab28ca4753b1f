#pragma once

#include "Font.h"

#include "model/Enums.h"
#include "model/Result.h"

#include <QList>

#include <functional>
#include <optional>

// The process-wide font lists: built-in application fonts, the fonts of the system and the
// fonts the user imported, each in display order, and the fonts text elements may use in
// the current print mode. Registering a font's bytes with the text engine needs more than
// this layer, so the text layout installs the loader (setFontLoader) before init runs.
class FontManager {
public:
    static FontManager &instance();

    const QList<Font> &appFonts() const { return _appFonts; }
    const QList<Font> &systemFonts() const { return _systemFonts; }
    const QList<Font> &userFonts() const { return _userFonts; }

    void setAppFonts(QList<Font> fonts) { _appFonts = std::move(fonts); }
    void setSystemFonts(QList<Font> fonts) { _systemFonts = std::move(fonts); }
    void setUserFonts(QList<Font> fonts) { _userFonts = std::move(fonts); }

    // How many times the user font list was read; the font drop-down caches its entries
    // and must not read the list again until its cache is emptied.
    int userFontReads() const { return _userFontReads; }
    const QList<Font> &readUserFonts()
    {
        ++_userFontReads;
        return _userFonts;
    }

    // Registers a font's bytes with the text engine under the font's family; the reason,
    // translated, when the font cannot be drawn.
    using Loader = std::function<Status(const Font &font)>;
    void setFontLoader(Loader loader) { _loader = std::move(loader); }
    // Takes a deleted font's family back from the text engine.
    using Unloader = std::function<void(const Font &font)>;
    void setFontUnloader(Unloader unloader) { _unloader = std::move(unloader); }
    // Whether the text engine or the application already answers for a family (an
    // installed face, one the application draws with, the interface face); a user's font
    // then gets a family of its own. The text layout installs the lookup.
    using FamilyTaken = std::function<bool(const QString &family)>;
    void setFamilyTaken(FamilyTaken taken) { _familyTaken = std::move(taken); }

    // The face that stands in for a packaged family whose own face is not installed, ""
    // for one drawn in its own face; the text layout installs the lookup.
    using StandInLookup = std::function<QString(const QString &family)>;
    void setStandInLookup(StandInLookup lookup) { _standIn = std::move(lookup); }
    QString standIn(const Font &font) const;

    // Asks the host for the system fonts; its answer comes back through setHostSystemFonts.
    void setSystemFontLoader(std::function<void()> loader) { _systemFontLoader = std::move(loader); }

    bool isInitialized() const { return _initialized; }
    // Ordered by first appearance, one entry per family.
    const QList<Font> &usableFonts() const { return _usableFonts; }

    // Builds the lists once; a second call does nothing.
    void init();
    // The imported (or already present) font, or the translated reason it was refused.
    Result<Font> addUserTtfFont(const QString &file);
    void deleteUserFont(const Font &font);
    void handlePrintModeChanged(PrintMode mode);
    // The system fonts as the host lists them (display name, family); the manager sorts them.
    void setHostSystemFonts(const QList<std::pair<QString, QString>> &pairs, bool chineseInterface);
    std::optional<Font> findLoadedFont(const QString &family) const;

    // The 15 packaged fonts, in menu order.
    static QList<Font> packagedFonts();
    // Whether the family is one the application knows its own fonts by ("Font#25",
    // "siyuan", the fallback font), in any case and with any blanks: the font engines match
    // families so, and an imported font of such a family would stand in for the packaged one.
    static bool isInternalFamily(const QString &family);
    // The longest name or family a user's font keeps, in characters.
    static constexpr qsizetype kMaxNameLength = 128;

    // Forgets every list and the initialised flag (a new session of the lists).
    void reset();

    FontManager(const FontManager &) = delete;
    FontManager &operator=(const FontManager &) = delete;

private:
    FontManager() = default;
    void addUsable(const Font &font);
    void writeUserFontList() const;
    Status load(const Font &font) const
    {
        return _loader ? _loader(font) : Status(Error{QStringLiteral("no font loader")});
    }
    // The family the font is known by: its own when nothing answers for it yet, else with
    // a number after it; `others` are the user's fonts it must differ from.
    QString familyOfItsOwn(const QString &family, const QList<Font> &others) const;

    QList<Font> _appFonts;
    QList<Font> _systemFonts;
    QList<Font> _userFonts;
    QList<Font> _usableFonts;
    bool _initialized = false;
    int _userFontReads = 0;
    Loader _loader;
    Unloader _unloader;
    FamilyTaken _familyTaken;
    std::function<void()> _systemFontLoader;
    StandInLookup _standIn;
};
