// The refresh of stored elements before a data page is shown or printed.

#include "ElDateStyle.h"
#include "ElQRCodeStyle.h"
#include "TElement.h"
#include "Template.h"

bool TElement::isVolatile() const
{
    if (sourceType == 1 || sourceType == 2)
        return true;
    if (contents.anyVolatile())
        return true;
    switch (elementType()) {
    case ElementType::date: {
        ElDateStyle date;
        date.parseStyle(style);
        return date.timeType == 0;
    }
    case ElementType::table:
        for (const auto *group : {&cells, &combineCells})
            for (const TElement &cell : *group)
                if (cell.isVolatile())
                    return true;
        return false;
    case ElementType::qr: {
        ElQRCodeStyle qr;
        qr.parseStyle(style);
        return qr.qrType == ElQRCodeStyle::kTemplateQR;
    }
    default:
        return false;
    }
}

void TElement::updateContentAndSN(qint64 pageIndex)
{
    if (pageIndex < 0 || !isVolatile())
        return;
    if (elementType() == ElementType::table) {
        for (auto *group : {&cells, &combineCells})
            for (TElement &cell : *group)
                cell.updateContentAndSN(pageIndex);
        return;
    }
    contents.updateContentAndSN(pageIndex);
}

bool TElement::updateContentIfVolatile(qint64 pageIndex)
{
    if (!isVolatile())
        return false;
    updateContentAndSN(pageIndex);
    if (elementType() == ElementType::date && !contents.empty()) {
        ElDateStyle date;
        date.parseStyle(style);
        contents.front().content = date.getDisplayTime(date.time);
        return true;
    }
    return false;
}

bool TElement::updateContentIfDependOthers(const std::vector<TElement> &elements)
{
    if (!isVolatile())
        return false;
    if (elementType() == ElementType::table) {
        bool changed = false;
        for (auto *group : {&cells, &combineCells})
            for (TElement &cell : *group)
                changed = cell.updateContentIfDependOthers(elements) || changed;
        return changed;
    }
    for (size_t i = 0; i < contents.size(); ++i) {
        if (std::as_const(contents)[i].list) {
            contents[i].getUnionContent(elements);
            return true;
        }
    }
    return false;
}

bool Template::needUpdateBeforePrint() const
{
    for (const TElement &e : elements)
        if (e.isVolatile())
            return true;
    return false;
}

void Template::upDataContentForSN(qint64 pageIndex)
{
    for (TElement &e : elements)
        e.updateContentAndSN(pageIndex);
}

bool Template::updateIfNecessary(qint64 pageIndex)
{
    bool changed = false;
    for (TElement &e : elements)
        changed = e.updateContentIfVolatile(pageIndex) || changed;
    for (TElement &e : elements)
        changed = e.updateContentIfDependOthers(elements) || changed;
    return changed;
}
