#pragma once

#include "ui/KState.h"

#include <QStringList>

#include <functional>

// The search history under the search field: the stored keywords as chips, newest first.
// A chip repeats its search; each chip, or all of them, can be deleted.
class SearchRecordsPage : public KState {
    Q_OBJECT
public:
    static constexpr int kChipHeight = 30;

    SearchRecordsPage(std::function<void(const QString &)> onSelect, std::function<void()> onKeepFocus,
                      QWidget *parent = nullptr);

    const QStringList &records() const { return _records; }
    void deleteSearchRecord(const QString &record);
    void deleteAllSearchRecords();
    // The chip of a record and its close button, for the tests.
    QWidget *chipOf(const QString &record) const;
    QWidget *deleteAllButton() const { return _deleteAll; }

protected:
    void rebuild() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void(const QString &)> _onSelect;
    std::function<void()> _onKeepFocus;
    QStringList _records;
    QWidget *_deleteAll = nullptr;
};
