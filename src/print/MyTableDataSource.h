#pragma once

#include "storage/PrintLogEntity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rows of the print log table: one line of texts per logged job, and what its two
// buttons do (0 edit, 1 print) with the set's id.
class MyTableDataSource {
public:
    using ItemClick = std::function<void(int action, qint64 setId)>;

    MyTableDataSource(QList<PrintLogEntity> rows, ItemClick onItemClick, bool showUser);

    int rowCount() const { return int(_rows.size()); }
    bool showUser() const { return _showUser; }
    const PrintLogEntity &entry(int index) const { return _rows[index]; }
    // The cell texts of a row, in column order; the operation column has none.
    QStringList getRow(int index) const;
    void click(int index, int action) const;

    // The user name as shown: the part before "@" of an e-mail address, a phone number of
    // 11 characters with its 4th to 7th replaced by "****", anything else unchanged.
    static QString displayUsername(const std::optional<QString> &name);
    static QString sizeText(const PrintLogEntity &entry);
    static QString timeText(qint64 ms);

private:
    QList<PrintLogEntity> _rows;
    ItemClick _onItemClick;
    bool _showUser;
};
