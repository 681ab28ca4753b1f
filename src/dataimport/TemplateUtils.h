#pragma once

#include "model/ElData.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Keeping the canvas elements of one data page composed: page contents and serial numbers,
// current-time dates, quotes between elements, and the sizes that follow from the texts.
namespace TemplateUtils {

using ElDataList = std::vector<ElDataPtr>;

// The element list of the page the canvas shows; the canvas sets it when it loads its
// data, on every pointer press and after the quote picker closes.
std::optional<ElDataList> &pageElements();

// Re-deriving an element's frame from its text belongs to the element views, which
// install these; until then sizes stay as they are.
struct Sizers {
    std::function<void(ElData &)> text;
    std::function<void(ElData &)> barcode;
    std::function<void(ElData &, bool refreshSymbology)> qr;
};
void setSizers(Sizers sizers);
// Re-derives the frame of an element from its text (codes keep theirs).
void sizeAsText(ElData &element);

// The refresh pass: current-time dates first (so quotes of dates read the new time),
// then every quote of the text, 2D-code, barcode and table elements, then their sizes.
// Serial numbers change only with the page (composePage).
void updateTextAndSerialAll(const ElDataList *elements, bool barcode = true, bool qr = false);

// Shows data page `pageIndex` (0-based): each element and table cell takes that page's
// content with its serial numbers, sizes follow, then one refresh pass with qr.
void composePage(const ElDataList &elements, int pageIndex);

// The display texts of the listed elements, in the order of the ids, joined without
// separator; unknown ids add nothing.
QString getElDataAboutUnionByViewIDS(const ElDataList &elements, const QStringList &ids);

// Another text, 2D-code or barcode element of the current page quotes this one, so it
// may not quote in turn.
bool isByQuote(const ElData &element);

} // namespace TemplateUtils
