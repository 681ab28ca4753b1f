#pragma once

#include "ExcelBudget.h"
#include "ExcelData.h"
#include "XlsxReader.h"
#include "XlsxSharedStrings.h"
#include "XlsxStyles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// What every sheet of a workbook is read with.
struct XlsxSheetContext {
    const XlsxSharedStrings::Strings &strings;
    const XlsxStyles &styles;
    bool date1904;
    XlsxReader::Mode mode;
    // Counts what the sheets read so far expand to; a sheet's used range (rows to the last
    // value times columns to the last value) counts as its cells.
    ExcelBudget &budget;
};

// One cell as a sheet part writes it, before its value becomes text: UTF-8 bytes that stay
// valid until the cell is added.
struct XlsxCellRecord {
    QByteArrayView ref;
    QByteArrayView type;
    QByteArrayView style;
    std::optional<QByteArrayView> value, formula, inlineText;
};

// Collects the cells of one sheet into rows; shared by both scanners so they cannot differ
// in what a cell means.
class XlsxSheetBuilder {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    XlsxSheetBuilder(const QString &partName, const XlsxSheetContext &ctx) : _part(partName), _ctx(ctx) {}

    std::optional<Error> startRow(QByteArrayView r);
    std::optional<Error> addCell(const XlsxCellRecord &cell);
    Result<std::vector<ExcelRow>> finish();

private:
    // The cells of a row while it is being filled, in buffers kept from row to row.
    class OpenRow {
    public:
        void clear() { _count = 0; }
        size_t size() const { return _count; }

        // The cell's text, emptied; cells skipped before it are absent.
        QByteArray &cell(int col);
        void sharedCell(int col, size_t index);
        void load(const ExcelCells &cells);
        // Into a row of exactly the size it needs; rows that show shared strings hold them.
        void storeInto(ExcelCells &cells, const XlsxSharedStrings::Strings &strings) const;

    private:
        enum : char { kAbsent, kText, kShared };

        size_t claim(int col);

        std::vector<QByteArray> _texts;
        std::vector<char> _kind;
        std::vector<size_t> _shared;
        size_t _count = 0;
    };

    OpenRow &rowToFill(int row);
    void closeOpenRow();
    size_t cellsOf(int row) const;

    const QString &_part;
    const XlsxSheetContext &_ctx;
    std::vector<ExcelRow> _rows;
    OpenRow _open;
    int _openIndex = -1;
    std::map<int, OpenRow> _reopened;
    int _lastRow = -1; // last row that holds a value
    int _width = 0;    // used columns
    int _rowIndex = -1;
    QString _wideRef, _wideValue;
};
