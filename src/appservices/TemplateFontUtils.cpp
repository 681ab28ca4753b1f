/*
 * Replaces fonts that are not among the usable ones with the default font, both in live canvas
 * elements and in stored templates, and adds a few path and dialog helpers. Both ways compare keys
 * made by FontUtil::getFontFamily against one set and share replaceInStyle; canvas styles are
 * changed in place, while stored ones are parsed from their string and written back only after a
 * replacement. The bool results tell whether anything was replaced.
 */
#include "TemplateFontUtils.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/I18n.h"
#include "storage/FontManager.h"
#include "ui/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <type_traits>

namespace {

// An empty family name becomes "no family", so getFontFamily gets the optional form that the
// styles also pass.
std::optional<QString> familyOrNone(const QString &family)
{
    return family.isEmpty() ? std::nullopt : std::optional<QString>(family);
}

// Text, date and table-cell styles derive from the text style; barcodes have their own.
template <typename S>
bool replaceIfUnusable(S &style, const QSet<QString> &usable)
{
    // The key must be made by the same function as in usableFontKeys, or a usable font would not
    // be found in the set and would be replaced.
    if (usable.contains(FontUtil::getFontFamily(style.fontId, style.fontFamily)))
        return false;
    // Id and family are replaced together because the key is made from both.
    style.fontId = TemplateUtils::kDefaultFontId;
    style.fontFamily = TemplateUtils::defaultFontFamily();
    // A layout made with the old face would go on showing it.
    if constexpr (std::is_base_of_v<ElTextStyle, S>)
        style.dropLayouts();
    return true;
}

// A null style is fine: dynamic_cast of null gives null, both tests fail and the answer is false.
bool replaceInStyle(ElStyle *style, const QSet<QString> &usable)
{
    if (auto *text = dynamic_cast<ElTextStyle *>(style))
        return replaceIfUnusable(*text, usable);
    if (auto *code = dynamic_cast<ElBarcodeStyle *>(style))
        return replaceIfUnusable(*code, usable);
    return false;
}

// Tables are left out here because their fonts sit in the cells; the callers handle them in a
// branch of their own.
bool hasFont(ElementType type)
{
    return type == ElementType::text || type == ElementType::date || type == ElementType::barcode;
}

// Rewrites the element's style string when its font is unusable.
bool replaceInStored(TElement &element, ElementType kind, const QSet<QString> &usable)
{
    // The kind picks the style class that reads the string. If getStyle yields none for it, the
    // element stays as it is.
    std::unique_ptr<ElStyle> style = ElData::getStyle(kind);
    if (!style)
        return false;
    style->parseStyle(element.style);
    if (!replaceInStyle(style.get(), usable))
        return false;
    // Writes the whole string anew from the parsed style, which is why the return above leaves
    // strings with a usable font untouched.
    element.style = style->toStyle();
    return true;
}

} // namespace

// Gives "Font#25" for the present default id.
QString TemplateUtils::defaultFontFamily() { return QStringLiteral("Font#") + QString::number(kDefaultFontId); }

QSet<QString> TemplateUtils::usableFontKeys()
{
    QSet<QString> keys;
    for (const Font &font : FontManager::instance().usableFonts())
        keys.insert(FontUtil::getFontFamily(font.id, familyOrNone(font.fontFamily)));
    return keys;
}

bool TemplateUtils::findElDataUnsupportedFontAndReplace2Default(const std::vector<ElDataPtr> &elements)
{
    // The set is built once here and serves all elements. A caller with several lists can build it
    // once and use the other overload.
    return findElDataUnsupportedFontAndReplace2Default(elements, usableFontKeys());
}

bool TemplateUtils::findElDataUnsupportedFontAndReplace2Default(const std::vector<ElDataPtr> &elements,
                                                                const QSet<QString> &usable)
{
    bool changed = false;
    for (const ElDataPtr &element : elements) {
        if (!element)
            continue;
        if (hasFont(element->type)) {
            // The |= runs the replacement for each element; "changed || …" would stop replacing
            // after the first hit.
            changed |= replaceInStyle(element->style.get(), usable);
        } else if (element->type == ElementType::table) {
            if (auto *table = element->styleAs<ElTableStyle>()) {
                for (const ElDataPtr &cell : table->cells)
                    if (cell)
                        changed |= replaceInStyle(cell->style.get(), usable);
                // Merged cells are kept in a list of their own, so going through cells alone would
                // miss their fonts.
                for (const ElDataPtr &cell : table->mergedCells)
                    if (cell)
                        changed |= replaceInStyle(cell->style.get(), usable);
            }
        }
    }
    return changed;
}

bool TemplateUtils::findElementUnsupportedFontAndReplace2Default(TemplateSet &set)
{
    return findElementUnsupportedFontAndReplace2Default(set, usableFontKeys());
}

bool TemplateUtils::findElementUnsupportedFontAndReplace2Default(TemplateSet &set, const QSet<QString> &usable)
{
    bool changed = false;
    for (Template &page : set.templates)
        for (TElement &element : page.elements) {
            const ElementType kind = element.elementType();
            if (hasFont(kind)) {
                changed |= replaceInStored(element, kind, usable);
            } else if (kind == ElementType::table) {
                // Cells are read as tableCell whatever type they carry themselves, and combined
                // cells are treated the same way below.
                for (TElement &cell : element.cells)
                    changed |= replaceInStored(cell, ElementType::tableCell, usable);
                for (TElement &cell : element.combineCells)
                    changed |= replaceInStored(cell, ElementType::tableCell, usable);
            }
        }
    return changed;
}

void TemplateUtils::showEditHint(QWidget *context)
{
    AlertDialogOptions options;
    options.isSingleButton = true;
    options.rightButtonText = I18n::tr(QStringLiteral("warnPrintKnow"));
    options.rightButtonCallBack = [] {}; // so that Enter answers "Got it" too
    showAlertDialog(context, I18n::tr(QStringLiteral("titleHint")), I18n::tr(QStringLiteral("temNeedSave")), options);
}

QString TemplateUtils::getFileName(const QString &path, QChar separator)
{
    // "a/b/c.lbl" with '/' gives "c.lbl"; a path that ends in the separator gives an empty name.
    const qsizetype at = path.lastIndexOf(separator);
    return at < 0 ? path : path.mid(at + 1);
}

QString TemplateUtils::getFileName(const QString &path)
{
#if defined(Q_OS_WIN)
    return getFileName(path, QLatin1Char('\\'));
#else
    return getFileName(path, QLatin1Char('/'));
#endif
}

// A relative path is resolved against the current directory. The file itself need not exist.
QString TemplateUtils::fileDirOf(const QString &file) { return QFileInfo(file).absolutePath(); }

void TemplateUtils::OpenFileDir(const QString &file)
{
    if (!QFileInfo::exists(file))
        return;
    // The URL names the folder and not the file, so the file itself is not opened by its own
    // program.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileDirOf(file)));
}
