#pragma once

#include "storage/Font.h"

#include "model/Result.h"

#include <QString>

// Makes the packaged font families (Font#25, "siyuan", Font#8 …) known to the text engine
// and registers imported fonts from their bytes. The packaged families are served by free
// fonts installed with the system; each alias points at the first of its candidates that
// is installed. Where no free package holds an entry's own face, a face of its kind
// stands in. The lookups may be asked from any thread (print
// workers check caption fonts) while the interface thread registers a downloaded font.
namespace FontRegistry {
// Registers the fallback font and the aliases once; cheap afterwards. Every layout calls it.
// Registration talks to the text engine: the first call belongs on the interface thread.
void ensureRegistered();
// The installed family an alias resolves to ("" for a family that is no alias).
QString resolvedFamily(const QString &alias);
// The installed face that stands in for a packaged family whose own face is not installed
// ("" for a family drawn in its own face, or no alias).
QString standIn(const QString &alias);
// Whether a family is one the text engine or the application answers for already: an
// installed face (or a name fontconfig resolves, such as "sans-serif"), a face the
// packaged families or the fallback are drawn in, the interface face, a font registered.
bool isFamilyTaken(const QString &family);
// Installs FontUtil::loadFont, unloadFont and isFamilyTaken in the font manager and runs
// its init.
void initFontManager();
} // namespace FontRegistry

namespace FontUtil {
// Registers a font's bytes under its family, as the only name the engine knows them by;
// the translated reason when it cannot be drawn: its glyphs are damaged, it holds only
// bitmaps, or the engine refuses it.
Status loadFont(const Font &font);
// Takes the family of a registered font back from the engine.
void unloadFont(const Font &font);
bool isFontLoaded(const QString &family);
} // namespace FontUtil
