/*
 * Brings a template's elements to one page of the imported data and refreshes the texts that
 * depend on others. composePage sets the page index everywhere, then updateTextAndSerialAll renews
 * dates and fills quote parts with the display text of the elements they name. Measuring is left
 * to the functions given to setSizers, and one that is not set is skipped. The sizers and the
 * page's element list are static state shared by all callers.
 */
#include "TemplateUtils.h"

#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"

namespace {

TemplateUtils::Sizers &sizers()
{
    static TemplateUtils::Sizers s;
    return s;
}

void sizeText(ElData &e)
{
    if (sizers().text)
        sizers().text(e);
}

void dropLayouts(ElData &e)
{
    if (auto *text = e.styleAs<ElTextStyle>())
        text->dropLayouts();
}

bool quotes(ElementType t) { return t == ElementType::text || t == ElementType::qr || t == ElementType::barcode; }

// Resolves the quote parts of the current content; false when it has no part list.
bool resolveQuotes(ElData &e, const TemplateUtils::ElDataList &elements, bool *hadQuote = nullptr)
{
    if (!e.content.current || !e.content.current->list)
        return false;
    for (CustomData &part : *e.content.current->list) {
        if (!part.isQuote())
            continue;
        // part.content holds element ids parted by commas and stays as it is; only changeContent
        // is overwritten, so the same part can be resolved again for the next page.
        part.changeContent = TemplateUtils::getElDataAboutUnionByViewIDS(elements, part.content.split(QLatin1Char(',')));
        if (hadQuote)
            *hadQuote = true;
    }
    return true;
}

void setPage(ElData &e, int pageIndex)
{
    e.content.setPageIndex(pageIndex);
    // The cells of a table have contents of their own, so the table's page index alone would leave
    // them on the old page.
    if (auto *table = e.styleAs<ElTableStyle>(); table && e.type == ElementType::table) {
        for (auto *group : {&table->cells, &table->mergedCells})
            for (const ElDataPtr &cell : *group)
                if (cell)
                    cell->content.setPageIndex(pageIndex);
    }
}

} // namespace

std::optional<TemplateUtils::ElDataList> &TemplateUtils::pageElements()
{
    static std::optional<ElDataList> list;
    return list;
}

void TemplateUtils::setSizers(Sizers s) { sizers() = std::move(s); }

void TemplateUtils::sizeAsText(ElData &element) { sizeText(element); }

void TemplateUtils::updateTextAndSerialAll(const ElDataList *elements, bool barcode, bool qr)
{
    if (!elements || elements->empty())
        return;

    // Dates come first because quotes copy display text: a text quoting a date would otherwise
    // show the time from before this update.
    for (const ElDataPtr &e : *elements) {
        if (!e || e->type != ElementType::date)
            continue;
        auto *date = e->styleAs<ElDateStyle>();
        if (!date || date->timeType != 0)
            continue;
        date->changeTime();
        e->content.setContent(Content::fromText(date->getDisplayTime(date->time)));
        sizeText(*e);
    }

    for (const ElDataPtr &e : *elements) {
        if (!e)
            continue;
        if (quotes(e->type)) {
            // An element without parts has nothing to resolve; the ones after it still do.
            if (!resolveQuotes(*e, *elements))
                continue;
            if (e->type == ElementType::text) {
                // The quoted text may have changed, so the old layouts must go before the text is
                // measured.
                dropLayouts(*e);
                sizeText(*e);
            } else if (e->type == ElementType::qr) {
                // The qr flag is passed on to the sizer, whereas barcode decides whether the
                // barcode sizer runs at all.
                if (sizers().qr)
                    sizers().qr(*e, qr);
            } else if (barcode && sizers().barcode) {
                sizers().barcode(*e);
            }
        } else if (e->type == ElementType::table) {
            auto *table = e->styleAs<ElTableStyle>();
            if (!table)
                continue;
            for (auto *group : {&table->cells, &table->mergedCells}) {
                for (const ElDataPtr &cell : *group) {
                    if (!cell)
                        break;
                    bool hadQuote = false;
                    if (!resolveQuotes(*cell, *elements, &hadQuote))
                        break;
                    if (hadQuote && cell->type == ElementType::tableCell)
                        dropLayouts(*cell);
                }
            }
        }
    }
}

void TemplateUtils::composePage(const ElDataList &elements, int pageIndex)
{
    // Each element is moved to the page before any quote is resolved. Otherwise an element quoting
    // a later one would pick up that one's text from the previous page.
    for (const ElDataPtr &e : elements) {
        if (!e)
            continue;
        setPage(*e, pageIndex);
        sizeText(*e);
    }
    updateTextAndSerialAll(&elements, true, true);
}

QString TemplateUtils::getElDataAboutUnionByViewIDS(const ElDataList &elements, const QStringList &ids)
{
    QString text;
    // The order of the ids decides, not that of the elements: if 3 shows "A" and 7 shows "B", the
    // ids 7 and 3 give "BA", with no separator. An unknown id adds nothing, and a repeated one
    // adds its text again.
    for (const QString &id : ids) {
        for (const ElDataPtr &e : elements) {
            if (!e || QString::number(e->id) != id || !e->content.current)
                continue;
            text += e->content.current->getDisplayContent();
        }
    }
    return text;
}

bool TemplateUtils::isByQuote(const ElData &element)
{
    // The answer rests on the shared list, which composePage does not fill; until a caller sets
    // it, no element counts as quoted.
    const auto &list = pageElements();
    if (!list)
        return false;
    for (const ElDataPtr &e : *list) {
        if (!e || e->id == element.id || !quotes(e->type) || !e->content.current)
            continue;
        if (e->content.current->isByQuote(element.id))
            return true;
    }
    return false;
}
