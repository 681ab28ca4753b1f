/*
 * Keeps the running count of cells within its limit and words the refusals. A refusal is
 * recognised by its first characters alone, so the tag has to stay at the front of the message
 * format.
 */
#include "ExcelBudget.h"

QString ExcelBudget::tooLargeMessage(const QString &where, const QString &what)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(kTooLargeTag), where, what);
}

bool ExcelBudget::isTooLarge(const QString &error) { return error.startsWith(QLatin1String(kTooLargeTag)); }

std::optional<Error> ExcelBudget::addCells(qint64 cells, const QString &where)
{
    // Checked before adding, so a refused sheet leaves _cells as it was.
    if (!fitsCells(cells))
        return Error{tooLargeMessage(where, QStringLiteral("the file spans more than %1 cells").arg(kMaxCells))};
    _cells += cells;
    return std::nullopt;
}

Error ExcelBudget::textError(const QString &where)
{
    return Error{tooLargeMessage(where, QStringLiteral("the cells' texts come to more than %1 bytes").arg(kMaxTextBytes))};
}
