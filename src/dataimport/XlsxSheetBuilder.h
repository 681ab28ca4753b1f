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

    XlsxSheetBuilder(const QString &partName, const XlsxSheetContext &ctx)
        : _part(partName), _ctx(ctx), _blocks(ctx.strings)
    {
    }

    // The used range the part states ("A1:E100001"): room for its rows is made at once. A
    // range that does not hold is only a hint; the cells decide.
    void expectRange(QByteArrayView ref);
    std::optional<Error> startRow(QByteArrayView r);
    // False when the cell is refused, with the error.
    bool addCell(const XlsxCellRecord &cell, std::optional<Error> &error);
    Result<std::vector<ExcelRow>> finish();
    const QString &part() const { return _part; }

private:
    // The cells of a row while it is being filled, in buffers kept from row to row. Cells that
    // come in column order are written as the row stores them; a cell left of one written
    // before turns the row into a cell per column.
    class OpenRow {
    public:
        void clear()
        {
            _inOrder.clear();
            _ordered = true;
            _count = 0;
        }
        size_t size() const { return _ordered ? _inOrder.size() : _count; }

        // Cells skipped before it are absent.
        void textCell(int col, QByteArrayView text);
        void sharedCell(int col, size_t index);
        void load(const ExcelCells &cells);
        void storeInto(ExcelCells &cells, ExcelCellsBlocks &blocks);

    private:
        enum : char { kAbsent, kText, kShared };

        // False when the cell at `col` cannot follow the ones written in order.
        bool follows(int col);
        size_t claim(int col);

        ExcelCellsWriter _inOrder;
        bool _ordered = true;
        std::vector<QByteArray> _texts;
        std::vector<char> _kind;
        std::vector<size_t> _shared;
        size_t _count = 0;
    };

    OpenRow &rowToFill(int row);
    void closeOpenRow();

    const QString &_part;
    const XlsxSheetContext &_ctx;
    ExcelCellsBlocks _blocks; // what the sheet's rows are stored in
    std::vector<ExcelRow> _rows;
    OpenRow _open;
    int _openIndex = -1;
    std::map<int, OpenRow> _reopened;
    int _lastRow = -1; // last row that holds a value
    int _width = 0;    // used columns
    int _rowIndex = -1;
    int _previousColumn = -1; // of the last cell of the row, held or not
    QString _wideRef, _wideValue;
    QByteArray _text; // a cell's text when it is not the stored one
};
