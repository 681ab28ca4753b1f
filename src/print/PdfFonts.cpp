#include "PdfFonts.h"

#include "elements/FontRegistry.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/TemplateSet.h"

#include <QFontMetricsF>
#include <QSet>

bool PdfFonts::isSeparator(char32_t c)
{
    return c == 9 || c == 10 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) || c == 8239 || c == 8287
        || c == 12288;
}

bool PdfFonts::isAvailable(const QString &family)
{
    FontRegistry::ensureRegistered();
    return !FontRegistry::resolvedFamily(family).isEmpty() || FontUtil::isFontLoaded(family);
}

QFont PdfFonts::captionFont(const QString &family)
{
    QFont font(isAvailable(family) ? family : QStringLiteral("Times"));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::NoFontMerging));
    return font;
}

bool PdfFonts::canDraw(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    for (const char32_t c : text.toUcs4())
        if (!isSeparator(c) && !metrics.inFontUcs4(c))
            return false;
    return true;
}

QStringList PdfFonts::familiesNotLoaded(const TemplateSet &set)
{
    QSet<QString> missing;
    const auto check = [&missing](const QString &family) {
        if (!family.isEmpty() && !isAvailable(family))
            missing.insert(family);
    };
    const auto ofText = [](const TElement &e) {
        ElTextStyle style;
        style.parseStyle(e.style);
        return style.getFontFamily();
    };
    for (const Template &t : set.templates)
        for (const TElement &e : t.elements) {
            switch (e.elementType()) {
            case ElementType::text:
                check(ofText(e));
                break;
            case ElementType::date: {
                ElDateStyle style;
                style.parseStyle(e.style);
                check(style.getFontFamily());
                break;
            }
            case ElementType::barcode: {
                ElBarcodeStyle style;
                style.parseStyle(e.style);
                check(style.getFontFamily());
                break;
            }
            case ElementType::table:
                for (const auto *cells : {&e.cells, &e.combineCells})
                    for (const TElement &cell : *cells) {
                        ElTableCellStyle style;
                        style.parseStyle(cell.style);
                        check(style.getFontFamily());
                    }
                break;
            default:
                break;
            }
        }
    QStringList sorted(missing.begin(), missing.end());
    sorted.sort();
    return sorted;
}
