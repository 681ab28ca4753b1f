#pragma once

#include "model/Result.h"

#include <QString>

#include <optional>

// What one read spreadsheet may expand to, on every road that reads one on the machine: the
// cells of its sheets (a sheet counts its used range, a CSV file its fields) and the bytes of
// their texts, a shared string counted at every cell that shows it. The grid, the data pages
// and the template file all hold what the file expands to, so a small file that expands past
// this is refused instead of exhausting memory.
class ExcelBudget {
public:
    static constexpr qint64 kMaxCells = 10'000'000;
    static constexpr qint64 kMaxTextBytes = qint64(256) << 20;

    // Refusals start so, whatever their detail.
    static constexpr const char *kTooLargeTag = "sheet too large:";
    static QString tooLargeMessage(const QString &where, const QString &what);
    static bool isTooLarge(const QString &error);

    // The cells of a finished sheet; an error past the budget.
    std::optional<Error> addCells(qint64 cells, const QString &where);
    // Whether so many more cells would still fit.
    bool fitsCells(qint64 more) const { return more <= kMaxCells - _cells; }
    std::optional<Error> addText(qint64 bytes, const QString &where)
    {
        if (bytes > kMaxTextBytes - _textBytes)
            return textError(where);
        _textBytes += bytes;
        return std::nullopt;
    }

    qint64 cells() const { return _cells; }
    qint64 textBytes() const { return _textBytes; }

private:
    static Error textError(const QString &where);

    qint64 _cells = 0;
    qint64 _textBytes = 0;
};
