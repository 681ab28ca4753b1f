#include "ElTableStyle.h"

#include "Ids.h"
#include "Log.h"
#include "ScreenUtils.h"
#include "StyleRead.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using StyleRead::intOr;
using StyleRead::realOr;

// ---- cells ----

QString ElTableCellStyle::toStyle() const
{
    StyleMap m = toMap();
    // Keeps its place when the text keys wrote it (not 0), else comes after them.
    m.set(QStringLiteral("textAlign"), textAlign);
    if (row != 0) m.set(QStringLiteral("row"), row);
    if (col != 0) m.set(QStringLiteral("col"), col);
    if (minRow != 0) m.set(QStringLiteral("minRow"), minRow);
    if (maxRow != 0) m.set(QStringLiteral("maxRow"), maxRow);
    if (minCol != 0) m.set(QStringLiteral("minCol"), minCol);
    if (maxCol != 0) m.set(QStringLiteral("maxCol"), maxCol);
    return convertJson2StyleString(m);
}

void ElTableCellStyle::parseStyle(const std::optional<QString> &styleString)
{
    ElTextStyle::parseStyle(styleString);
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    row = intOr(map, "row", 0);
    col = intOr(map, "col", 0);
    minRow = intOr(map, "minRow", 0);
    maxRow = intOr(map, "maxRow", 0);
    minCol = intOr(map, "minCol", 0);
    maxCol = intOr(map, "maxCol", 0);
    combined = map.boolValue(QStringLiteral("combined"));
    textAlign = intOr(map, "textAlign", 1);
    if (versions.isEmpty())
        combined = map.boolValue(QStringLiteral("isCombined"));
}

void ElTableCellStyle::fromTElement(const TElement &e, double k, int pageIndex, double dpiRatio, bool)
{
    // Cell sizes are never rounded, even in the editor.
    ElTextStyle::fromTElement(e, k, pageIndex, dpiRatio, false);
    combineId = e.combineId;
    isAntiWhite = false; // cells never print reversed
}

void ElTableCellStyle::toTElement(TElement &e, double ratio)
{
    e.combineId = combineId;
    ElTextStyle::toTElement(e, ratio);
}

void ElTableCellStyle::copyStyle(const ElStyle &other)
{
    ElTextStyle::copyStyle(other);
    if (const auto *o = dynamic_cast<const ElTableCellStyle *>(&other)) {
        row = o->row;
        col = o->col;
        minRow = o->minRow;
        maxRow = o->maxRow;
        minCol = o->minCol;
        maxCol = o->maxCol;
        combined = o->combined;
        combineId = o->combineId;
    }
}

// ---- table ----

QString ElTableStyle::toStyle() const
{
    StyleMap m;
    if (rowCount != 0) m.set(QStringLiteral("rowCount"), rowCount);
    if (rotation != 0) m.set(QStringLiteral("rotation"), rotation);
    if (colCount != 0) m.set(QStringLiteral("colCount"), colCount);
    m.set(QStringLiteral("lineWidth"), lineWidth);
    m.set(QStringLiteral("versions"), QStringLiteral("3.0"));
    return convertJson2StyleString(m);
}

void ElTableStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    rowCount = intOr(map, "rowCount", 0);
    colCount = intOr(map, "colCount", 0);
    rotation = StyleRead::rotation(map);
    lineWidth = std::max(2.0, realOr(map, "lineWidth", 4));
}

namespace {

void loadCells(const std::vector<TElement> &stored, std::vector<ElDataPtr> &into, int pageIndex, double dpiRatio)
{
    for (const TElement &cell : stored) {
        auto loaded = ElData::fromElement(cell, dpiRatio, false, pageIndex);
        if (!loaded.ok()) {
            kLog(QStringLiteral("table cell skipped: ") + loaded.error());
            continue;
        }
        ElDataPtr el = loaded.value();
        if (el->content.contents->empty()) {
            Content c = Content::fromText(QStringLiteral(" "));
            c.list = std::vector<CustomData>{CustomData::typed(QStringLiteral(" "))};
            el->content = ElContent(c);
        }
        into.push_back(el);
    }
}

QList<double> scaledSizes(const std::vector<CellNum> &stored, double dpiRatio)
{
    QList<double> out;
    // A size without a number keeps its place as 0, so the other columns stay put.
    for (const CellNum &n : stored)
        out << std::trunc(n.num.value_or(0) * dpiRatio + 0.5);
    return out;
}

} // namespace

void ElTableStyle::fromTElement(const TElement &e, double k, int pageIndex, double dpiRatio, bool isEditPage)
{
    parseStyle(e.style);
    if (versions.isEmpty() || versionNumber(versions) < 2.0)
        lineWidth = std::max(1.0, lineWidth / k / ScreenUtils::widgetRatio());
    lineWidth = StyleRead::scaled(lineWidth, dpiRatio, isEditPage);

    cells.clear();
    mergedCells.clear();
    loadCells(e.cells, cells, pageIndex, dpiRatio);
    loadCells(e.combineCells, mergedCells, pageIndex, dpiRatio);
    // The merged flag is not stored: a cell of the merged list is a merged cell.
    for (const ElDataPtr &merged : mergedCells)
        if (auto *cs = merged->styleAs<ElTableCellStyle>())
            cs->combined = true;
    colWidths = scaledSizes(e.colWidths, dpiRatio);
    rowHeights = scaledSizes(e.rowHeights, dpiRatio);

    if (versions.isEmpty() && !mergedCells.empty()) {
        // The oldest format reused ids across merged cells; give each a new one.
        for (size_t i = 0; i < mergedCells.size(); ++i) {
            const qint64 oldId = mergedCells[i]->id;
            const qint64 newId = Ids::next();
            for (const ElDataPtr &cell : cells)
                if (auto *cs = cell->styleAs<ElTableCellStyle>(); cs && cs->combineId == oldId)
                    cs->combineId = newId;
            mergedCells[i]->id = newId;
        }
    }
}

void ElTableStyle::toTElement(TElement &e, double ratio)
{
    e.rowHeights.clear();
    for (double h : rowHeights)
        e.rowHeights.push_back(CellNum{h});
    e.colWidths.clear();
    for (double w : colWidths)
        e.colWidths.push_back(CellNum{w});
    for (const ElDataPtr &cell : cells)
        if (auto stored = cell->toTElementIfNeeded(ratio))
            e.cells.push_back(std::move(*stored));
    for (const ElDataPtr &cell : mergedCells)
        if (auto stored = cell->toTElementIfNeeded(ratio))
            e.combineCells.push_back(std::move(*stored));
    e.style = toStyle();
}

void ElTableStyle::copyStyle(const ElStyle &other)
{
    const auto *o = dynamic_cast<const ElTableStyle *>(&other);
    if (!o)
        return;
    rowHeights.clear();
    colWidths.clear();
    cells.clear();
    mergedCells.clear();
    selectedCells.clear();
    rotation = o->rotation;
    lineWidth = o->lineWidth;
    rowCount = o->rowCount;
    colCount = o->colCount;
    rowHeights = o->rowHeights;
    colWidths = o->colWidths;
    int n = 1;
    for (const ElDataPtr &cell : o->cells)
        if (ElDataPtr copy = cell->copyElData(n++))
            cells.push_back(copy);
    QHash<qint64, qint64> renamed; // merged cell ids: original to copy
    for (const ElDataPtr &cell : o->mergedCells)
        if (ElDataPtr copy = cell->copyElData(n++)) {
            renamed.insert(cell->id, copy->id);
            mergedCells.push_back(copy);
        }
    // The copies' merged cells have new ids: the cells under them must name those.
    for (const ElDataPtr &cell : cells)
        if (auto *cs = cell->styleAs<ElTableCellStyle>(); cs && cs->combineId != 0)
            cs->combineId = renamed.value(cs->combineId, cs->combineId);
}

void ElTableStyle::copyTempStyle(const ElTableStyle &other)
{
    rowHeights.clear();
    colWidths.clear();
    cells.clear();
    savedCellStyles.clear();
    mergedCells.clear();
    savedMergedCellStyles.clear();
    selectedCells.clear();
    rotation = other.rotation;
    lineWidth = other.lineWidth;
    rowCount = other.rowCount;
    colCount = other.colCount;
    isMultiSelect = other.isMultiSelect;
    rowHeights = other.rowHeights;
    colWidths = other.colWidths;
    cells = other.cells;
    mergedCells = other.mergedCells;
    selectedCells = other.selectedCells;
    const auto save = [](const std::vector<ElDataPtr> &from, std::vector<ElTableCellStyle> &into) {
        for (const ElDataPtr &cell : from) {
            if (const auto *cs = cell->styleAs<ElTableCellStyle>()) {
                ElTableCellStyle copy;
                copy.copyStyle(*cs);
                into.push_back(copy);
            }
        }
    };
    save(other.cells, savedCellStyles);
    save(other.mergedCells, savedMergedCellStyles);
    const auto saveTexts = [](const std::vector<ElDataPtr> &from, std::vector<ElContent> &into) {
        into.clear();
        for (const ElDataPtr &cell : from) {
            ElContent copy = ElContent::copyElContent(cell->content);
            copy.setPageIndex(cell->content.pageIndex);
            into.push_back(copy);
        }
    };
    saveTexts(other.cells, savedCellContents);
    saveTexts(other.mergedCells, savedMergedCellContents);
}

void ElTableStyle::restoreTempStyle(const ElTableStyle &saved)
{
    cells.clear();
    mergedCells.clear();
    rowHeights.clear();
    colWidths.clear();
    selectedCells.clear();
    rotation = saved.rotation;
    lineWidth = saved.lineWidth;
    rowCount = saved.rowCount;
    colCount = saved.colCount;
    isMultiSelect = saved.isMultiSelect;
    rowHeights = saved.rowHeights;
    colWidths = saved.colWidths;
    cells = saved.cells;
    mergedCells = saved.mergedCells;
    selectedCells = saved.selectedCells;
    const auto restore = [](std::vector<ElDataPtr> &into, const std::vector<ElTableCellStyle> &styles) {
        if (styles.empty() || styles.size() != into.size())
            return;
        for (size_t i = 0; i < into.size(); ++i)
            into[i]->style->copyStyle(styles[i]);
    };
    restore(cells, saved.savedCellStyles);
    restore(mergedCells, saved.savedMergedCellStyles);
    const auto restoreTexts = [](std::vector<ElDataPtr> &into, const std::vector<ElContent> &texts) {
        if (texts.size() != into.size())
            return;
        for (size_t i = 0; i < into.size(); ++i) {
            ElContent &target = into[i]->content;
            const int page = target.pageIndex;
            // Page by page into the cell's own list when it can: others may share that list.
            if (target.contents->size() == texts[i].contents->size()) {
                target.contents->assignCopy(*texts[i].contents);
            } else {
                target.copyContent(texts[i]);
            }
            target.setPageIndex(page);
        }
    };
    restoreTexts(cells, saved.savedCellContents);
    restoreTexts(mergedCells, saved.savedMergedCellContents);
    for (auto *group : {&cells, &mergedCells})
        for (const ElDataPtr &cell : *group)
            if (auto *cs = cell->styleAs<ElTableCellStyle>())
                cs->dropLayouts();
}
