/*
 * Turns print log entries into the cell texts of a table and forwards button clicks with the row's
 * set id.
 */
#include "MyTableDataSource.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
constexpr int kDotsPerMm = 8;
constexpr int kPhoneLength = 11;
} // namespace

MyTableDataSource::MyTableDataSource(QList<PrintLogEntity> rows, ItemClick onItemClick, bool showUser)
    : _rows(std::move(rows)), _onItemClick(std::move(onItemClick)), _showUser(showUser)
{
}

QString MyTableDataSource::displayUsername(const std::optional<QString> &name)
{
    if (!name)
        return {};
    static const QRegularExpression email(QStringLiteral("^\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*$"));
    if (email.match(*name).hasMatch())
        return name->left(name->indexOf(QLatin1Char('@')));
    // Comes after the e-mail test, so an address of 11 characters is not masked. "12345678901"
    // becomes "123****8901".
    if (name->size() == kPhoneLength)
        return name->left(3) + QStringLiteral("****") + name->mid(7);
    return *name;
}

QString MyTableDataSource::sizeText(const PrintLogEntity &entry)
{
    // Whole-number division drops the remainder: a width of 405 and a height of 240 with 2 columns
    // give "50 x 30 x 2".
    return QStringLiteral("%1 x %2 x %3").arg(entry.width / kDotsPerMm).arg(entry.height / kDotsPerMm).arg(entry.column);
}

QString MyTableDataSource::timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList MyTableDataSource::getRow(int index) const
{
    // The index is not checked here, unlike in click(), so callers must keep it below rowCount().
    const PrintLogEntity &e = _rows[index];
    QStringList cells{QString::number(index + 1), e.tempName, sizeText(e), e.printer, QString::number(e.copy),
                      timeText(e.createTime)};
    if (_showUser)
        cells << displayUsername(e.username);
    return cells;
}

void MyTableDataSource::click(int index, int action) const
{
    if (_onItemClick && index >= 0 && index < rowCount())
        _onItemClick(action, _rows[index].tempId);
}
