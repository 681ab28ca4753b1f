/*
 * Answers which font families a page can use and, for a whole template set, which it cannot or
 * which another face stands in for. familiesOf() parses the style of each text, date, code and
 * table cell and gathers the names; familiesNotLoaded() and standIns() filter that set and return
 * it sorted. canDraw() and isSeparator() work on single characters instead, independent of any
 * template.
 */
#include "PdfFonts.h"

#include "elements/FontRegistry.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/TemplateSet.h"
#include "storage/FontManager.h"

#include <QFontMetricsF>
#include <QSet>

#include <algorithm>

// The plain space (32) is not in this list, so canDraw() asks the font for it as for a letter. The
// range 8192 to 8202 runs from Unicode's en quad to its hair space; the zero-width space 8203 lies
// just outside.
bool PdfFonts::isSeparator(char32_t c)
{
    return c == 9 || c == 10 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) || c == 8239 || c == 8287
        || c == 12288;
}

bool PdfFonts::isAvailable(const QString &family)
{
    // Registration comes first, or the lookups below could miss families not registered yet.
    FontRegistry::ensureRegistered();
    return !FontRegistry::resolvedFamily(family).isEmpty() || FontUtil::isFontLoaded(family);
}

QFont PdfFonts::captionFont(const QString &family)
{
    QFont font(isAvailable(family) ? family : QStringLiteral("Times"));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Merging stays allowed for the drawing: without it the writer drops the slant of a
    // face that has no italic of its own. canDraw looks at the face alone.
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

bool PdfFonts::canDraw(const QFont &font, const QString &text)
{
    // A copy with merging off, added to the other strategy flags: with merging on, a character
    // found in a fallback font could count as drawable. Empty text passes.
    QFont alone = font;
    alone.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    const QFontMetricsF metrics(alone);
    for (const char32_t c : text.toUcs4())
        if (!isSeparator(c) && !metrics.inFontUcs4(c))
            return false;
    return true;
}

namespace {

// The font families of the set's texts, dates, codes and table cells, each once.
QSet<QString> familiesOf(const TemplateSet &set)
{
    QSet<QString> families;
    const auto add = [&families](const QString &family) {
        if (!family.isEmpty())
            families.insert(family);
    };
    for (const Template &t : set.templates)
        for (const TElement &e : t.elements) {
            switch (e.elementType()) {
            case ElementType::text: {
                ElTextStyle style;
                style.parseStyle(e.style);
                add(style.getFontFamily());
                break;
            }
            case ElementType::date: {
                ElDateStyle style;
                style.parseStyle(e.style);
                add(style.getFontFamily());
                break;
            }
            case ElementType::barcode: {
                ElBarcodeStyle style;
                style.parseStyle(e.style);
                add(style.getFontFamily());
                break;
            }
            case ElementType::table:
                for (const auto *cells : {&e.cells, &e.combineCells})
                    for (const TElement &cell : *cells) {
                        ElTableCellStyle style;
                        style.parseStyle(cell.style);
                        add(style.getFontFamily());
                    }
                break;
            default:
                break;
            }
        }
    return families;
}

QStringList sorted(const QSet<QString> &set)
{
    // A hash set's order can differ from run to run; sorting makes the list stable.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

QStringList PdfFonts::familiesNotLoaded(const TemplateSet &set)
{
    QSet<QString> missing;
    for (const QString &family : familiesOf(set))
        if (!isAvailable(family))
            missing.insert(family);
    return sorted(missing);
}

QStringList PdfFonts::standIns(const TemplateSet &set)
{
    QSet<QString> drawn;
    const QList<Font> packaged = FontManager::packagedFonts();
    for (const QString &family : familiesOf(set)) {
        const QString face = FontRegistry::standIn(family);
        if (face.isEmpty())
            continue;
        // The packaged entry supplies the name shown; a family without one appears under its own
        // name. Inserting into a set folds equal lines into one.
        const auto entry = std::find_if(packaged.begin(), packaged.end(),
                                        [&family](const Font &f) { return f.fontFamily == family; });
        drawn.insert((entry != packaged.end() ? entry->name : family) + QStringLiteral(" → ") + face);
    }
    return sorted(drawn);
}
