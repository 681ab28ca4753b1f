#pragma once

#include "storage/PrintLogEntity.h"
#include "model/events/EventBus.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QDateTime>
#include <QList>

#include <memory>

class MyTableDataSource;
class QComboBox;
class QLabel;
class QTableWidget;
class QToolButton;

// "Print Log": the jobs of the local print log for a range of days, newest first, in a
// paged table. A row opens its template for editing or prints it again.
class PrintLogListPage : public KState {
    Q_OBJECT
public:
    static constexpr int kDefaultRowsPerPage = 10;
    static constexpr int kUserColumnMinWidth = 720;
    static constexpr int kRangeDays = 7;

    explicit PrintLogListPage(QWidget *parent = nullptr);
    ~PrintLogListPage() override;

    // The range the page starts with: today at midnight and seven days before it.
    static std::pair<QDateTime, QDateTime> initialRange(const QDateTime &now);
    // The query's bounds in ms: the first day's midnight up to the day after the last.
    static std::pair<qint64, qint64> queryBounds(const QDateTime &start, const QDateTime &end);

    QDateTime startTime() const { return _startTime; }
    QDateTime endTime() const { return _endTime; }
    void setRange(const QDateTime &start, const QDateTime &end);
    PageLoadState loadState() const { return _loadState; }
    const QList<PrintLogEntity> &logRows() const { return _logRows; }
    int rowsPerPage() const { return _rowsPerPage; }
    void setRowsPerPage(int rows);
    int tablePage() const { return _tablePage; }
    void setTablePage(int page);
    QString headerText() const;
    QTableWidget *table() const { return _table; }
    bool userColumnShown() const;
    bool loading() const { return _pending > 0; }

    void refreshLogList();
    // The row buttons: 0 opens the set for editing, 1 prints it again.
    void onItemClick(int action, qint64 setId);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followTableWidth();
    void fillTable();
    void chooseRange();

    QList<PrintLogEntity> _logRows;
    QDateTime _startTime;
    QDateTime _endTime;
    PageLoadState _loadState = PageLoadState::empty;
    int _rowsPerPage = kDefaultRowsPerPage;
    int _tablePage = 0;
    int _pending = 0;
    std::unique_ptr<MyTableDataSource> _source;
    QLabel *_range;
    QToolButton *_rangeButton;
    PageLoadView *_view;
    QTableWidget *_table;
    QComboBox *_pageSize;
    QLabel *_pageText;
    QToolButton *_previous;
    QToolButton *_next;
    EventSubscription _refreshSubscription;
};
