#pragma once

#include "CellNum.h"
#include "Contents.h"
#include "Enums.h"
#include "Json.h"

#include <QString>

#include <optional>
#include <vector>

// The stored form of one element: kind, frame in print dots, style string, contents per
// data page, quotation links, flags and, for tables, the cells.
struct TElement {
    int type = 0;      // ElementType number
    int width = 0;     // print dots
    int height = 0;
    qint64 id = 0;     // creation time in ms
    int zOrder = 0;
    int startX = 0;    // print dots
    int startY = 0;
    std::optional<QString> style;
    Contents contents;
    std::optional<bool> isReferred = false;
    std::optional<std::vector<qint64>> refers = std::vector<qint64>{};
    std::optional<bool> isEditable = true;
    std::optional<bool> isReferencable = true;
    std::optional<bool> isLocalOnly = false;
    std::optional<bool> isSharable = true;
    std::optional<int> sourceType = 0; // 0 typed, 1 spreadsheet data, 2 derived
    std::optional<QString> excelName;
    std::optional<QString> excelPath;
    bool isLock = false;
    std::vector<TElement> cells;
    std::vector<TElement> combineCells;
    qint64 combineId = 0;
    std::vector<CellNum> rowHeights;
    std::vector<CellNum> colWidths;
    // Never stored: a print job's element holding one data page at a time is set when the
    // page drawn lies past its rows.
    bool pastItsRows = false;

    ElementType elementType() const { return static_cast<ElementType>(type); }

    MemorySNType getMemorySNType() const;

    // Refresh before a data page is shown or printed.
    bool isVolatile() const;
    void updateContentAndSN(qint64 pageIndex);
    bool updateContentIfVolatile(qint64 pageIndex);
    bool updateContentIfDependOthers(const std::vector<TElement> &elements);

    // A copy holding only the content of one data page (the first past the last): converting
    // an element copies every content it holds. Non-const only to lend its pages out meanwhile.
    TElement pageCopy(qint64 pageIndex);
    // Nothing of the element is drawn on the data page: its rows end before it, as the
    // editor's element view leaves such an element out. An element of one content shows it
    // on every page.
    bool showsNothingOn(qint64 pageIndex) const
    {
        return pastItsRows || (contents.size() >= 2 && pageIndex >= qint64(contents.size()));
    }

    Json toJson() const;
    // Writes what dumpJson(toJson()) gives, a content at a time.
    void writeJson(JsonWriter &out) const;
    static TElement fromJsonReader(const Json &map, const QString &path);
    static Result<TElement> fromJson(const Json &map);

private:
    // toJson with a placeholder for its contents.
    Json outlineJson() const;
};
