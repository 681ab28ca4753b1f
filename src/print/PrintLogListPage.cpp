/*
 * Shows the stored print jobs of a date range in a paged table and lets a row's template be edited
 * or printed again. The dates go through queryBounds to the library, whose answer replaces
 * _logRows and picks the load state. Paging then works on those rows in memory without a new
 * query. Changes are made to the fields inside setState, and rebuild copies the fields to the
 * widgets, filling the table only in the content state. Library answers arrive later, so their
 * handlers check that the page still exists before touching it.
 */
#include "PrintLogListPage.h"

#include "DateRangPickerDialog.h"
#include "MyTableDataSource.h"
#include "PrintEnvironment.h"
#include "PrintPage.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/KitText.h"
#include "ui/ListIcons.h"
#include "ui/Toast.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

const QString kRoute = QStringLiteral("/print/log");
constexpr int kIdWidth = 48;
constexpr int kOperationWidth = 90;
constexpr int kRowHeight = 48;
constexpr int kUserColumn = 6;
constexpr int kOperationColumn = 7;

QIcon drawnIcon(const QString &name, int edge)
{
    // The pixmap has twice the edge in pixels and gets its ratio of 2 only after painting, so the
    // painter works in raw pixels: edge 22 is drawn on 44 × 44 and shown at 22.
    QPixmap pixmap(edge * 2, edge * 2);
    // A new pixmap holds undefined pixels, so it is cleared before the icon is painted over it.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixel ratio is changed and the icon takes
        // the pixmap.
        QPainter p(&pixmap);
        ListIcons::paint(p, pixmap.rect(), name, QColor(0x4C, 0x4C, 0x4C));
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QToolButton *iconButton(const QString &name, int edge, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(drawnIcon(name, edge));
    button->setIconSize(QSize(edge, edge));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PrintLogListPage::PrintLogListPage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("PrintLogListPage"));
    // The range has to be set before the refreshLogList call at the end of the constructor, which
    // builds its query from it.
    std::tie(_startTime, _endTime) = initialRange(QDateTime::currentDateTime());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 10);
    auto *header = new QHBoxLayout;
    _rangeButton = iconButton(QStringLiteral("ic_date_range"), 22, this);
    _rangeButton->setObjectName(QStringLiteral("dateRangeButton"));
    connect(_rangeButton, &QToolButton::clicked, this, &PrintLogListPage::chooseRange);
    header->addWidget(_rangeButton);
    _range = new QLabel(this);
    _range->setObjectName(QStringLiteral("dateRange"));
    _range->setStyleSheet(QStringLiteral("font-size: 14px; color: #333333;"));
    header->addWidget(_range);
    header->addStretch();
    column->addLayout(header);

    auto *tableBox = new QWidget;
    auto *tableColumn = new QVBoxLayout(tableBox);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    _table = new QTableWidget(tableBox);
    _table->setObjectName(QStringLiteral("printLogTable"));
    // The count comes before the resize modes below, because those address columns by number and
    // the columns must exist by then.
    _table->setColumnCount(8);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->verticalHeader()->hide();
    _table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    _table->setWordWrap(true);
    _table->setFocusPolicy(Qt::NoFocus);
    _table->installEventFilter(this);
    _table->setStyleSheet(QStringLiteral("QTableWidget { background: white; border: none; gridline-color: #EEEEEE; }"
                                         "QHeaderView::section { background: #F5F6F8; border: none; padding: 6px;"
                                         " font-weight: bold; color: #333333; }"));
    QHeaderView *h = _table->horizontalHeader();
    h->setDefaultAlignment(Qt::AlignCenter);
    // This call sets the mode of all columns at once, so the two fixed columns must follow it; the
    // other way round they would stretch again.
    h->setSectionResizeMode(QHeaderView::Stretch);
    h->setSectionResizeMode(0, QHeaderView::Fixed);
    h->resizeSection(0, kIdWidth);
    h->setSectionResizeMode(kOperationColumn, QHeaderView::Fixed);
    h->resizeSection(kOperationColumn, kOperationWidth);
    tableColumn->addWidget(_table, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    _pageSize = new QComboBox(tableBox);
    _pageSize->setObjectName(QStringLiteral("rowsPerPage"));
    for (int n : {10, 20, 50, 100})
        _pageSize->addItem(QString::number(n), n);
    // Listens to activated, which only the user's choice emits. fillTable sets the current index
    // itself, and with currentIndexChanged that could call back into setRowsPerPage and throw the
    // table to its first page.
    connect(_pageSize, &QComboBox::activated, this, [this](int index) { setRowsPerPage(_pageSize->itemData(index).toInt()); });
    footer->addWidget(_pageSize);
    _pageText = new QLabel(tableBox);
    _pageText->setObjectName(QStringLiteral("pageText"));
    footer->addSpacing(20);
    footer->addWidget(_pageText);
    _previous = new QToolButton(tableBox);
    _previous->setArrowType(Qt::LeftArrow);
    _previous->setAutoRaise(true);
    connect(_previous, &QToolButton::clicked, this, [this] { setTablePage(_tablePage - 1); });
    _next = new QToolButton(tableBox);
    _next->setArrowType(Qt::RightArrow);
    _next->setAutoRaise(true);
    connect(_next, &QToolButton::clicked, this, [this] { setTablePage(_tablePage + 1); });
    footer->addWidget(_previous);
    footer->addWidget(_next);
    tableColumn->addLayout(footer);

    _view = new PageLoadView(tableBox, PageLoadState::empty, this);
    column->addWidget(_view, 1);

    _refreshSubscription = EventBusExt::getDefault().listen<HomePageRefreshEvent>(this, [this](const HomePageRefreshEvent &e) {
        // An event for another route leaves the list as it is.
        if (e.route == kRoute)
            refreshLogList();
    });
    refreshLogList();
}

// Defined here, where MyTableDataSource is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
PrintLogListPage::~PrintLogListPage() = default;

std::pair<QDateTime, QDateTime> PrintLogListPage::initialRange(const QDateTime &now)
{
    const QDateTime end(now.date(), QTime(0, 0));
    return {end.addSecs(-qint64(kRangeDays) * 24 * 3600), end};
}

// The end is the midnight that begins the last day, so one day is added to take that day in. An
// end of 10 May 00:00 gives a bound of 11 May 00:00.
std::pair<qint64, qint64> PrintLogListPage::queryBounds(const QDateTime &start, const QDateTime &end)
{
    return {start.toMSecsSinceEpoch(), end.addDays(1).toMSecsSinceEpoch()};
}

void PrintLogListPage::setRange(const QDateTime &start, const QDateTime &end)
{
    _startTime = start;
    _endTime = end;
    refreshLogList();
    setState();
}

QString PrintLogListPage::headerText() const
{
    return _startTime.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" ~ ") +
           _endTime.toString(QStringLiteral("yyyy-MM-dd"));
}

void PrintLogListPage::refreshLogList()
{
    _loadState = PageLoadState::loading;
    setState();
    const auto [from, to] = queryBounds(_startTime, _endTime);
    // A counter and not a flag, since a second refresh can start before the first has answered;
    // loading() stays true until both have.
    ++_pending;
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance().getPrintLogListByDate(from, to).then(qApp, whileAlive(this, [this, self](const Result<QList<PrintLogEntity>> &rows) {
            // Counted down before the early returns, so a failed query does not leave loading()
            // true.
            --_pending;
            if (!self.mounted())
                return;
            // A failure keeps the earlier rows and page number and changes only the load state.
            // The text is set before the state, so it is in place when the fail view is shown.
            if (!rows) {
                hideLoading();
                kLog(rows.error());
                _view->setFailText(rows.error() == TemplateDbHelper::kLibraryUnreadable ? QStringLiteral("libraryUnreadable")
                                                                                        : QStringLiteral("pageLoadStatusNoNet"));
                setState([this] { _loadState = PageLoadState::fail; });
                return;
            }
            setState([this, rows] {
                _logRows = *rows;
                // The page shown before may lie past the end of the new rows, so the table starts
                // at its first page.
                _tablePage = 0;
                _loadState = _logRows.isEmpty() ? PageLoadState::empty : PageLoadState::content;
            });
        }));
}

void PrintLogListPage::chooseRange()
{
    const KState::Ref self = ref();
    DateRangPickerDialog::show(this, _startTime.date(), _endTime.date())
        .then(qApp, whileAlive(this, [this, self](const std::optional<DateRangPickerDialog::Period> &period) {
            // Without a period the range and the rows stay as they are.
            if (!self.mounted() || !period)
                return;
            // Both dates become midnights, the form queryBounds counts on when it adds a day to
            // the end.
            setRange(QDateTime(period->first, QTime(0, 0)), QDateTime(period->second, QTime(0, 0)));
        }));
}

// rows must be above zero, as the page count divides by it. The first page is taken because the
// old page number would begin at a different row under the new size.
void PrintLogListPage::setRowsPerPage(int rows)
{
    setState([this, rows] {
        _rowsPerPage = rows;
        _tablePage = 0;
    });
}

void PrintLogListPage::setTablePage(int page)
{
    // Division rounded up: 23 rows at 10 a page give (23 + 9) / 10 = 3 pages, numbered 0 to 2, so
    // a request for page 3 lands on 2. With no rows the count is still 1, which keeps the upper
    // bound at 0 instead of -1.
    const int pages = qMax(1, int((_logRows.size() + _rowsPerPage - 1) / _rowsPerPage));
    setState([this, page, pages] { _tablePage = qBound(0, page, pages - 1); });
}

bool PrintLogListPage::userColumnShown() const { return _table->width() >= kUserColumnMinWidth; }

void PrintLogListPage::fillTable()
{
    const bool showUser = userColumnShown();
    // A new source is made on each fill, with the rows and the column choice of this moment;
    // followTableWidth later compares that choice with the current width.
    _source = std::make_unique<MyTableDataSource>(
        _logRows, [this](int action, qint64 setId) { onItemClick(action, setId); }, showUser);
    _table->setHorizontalHeaderLabels({QStringLiteral("ID"), I18n::tr(QStringLiteral("templateName")),
                                       I18n::tr(QStringLiteral("templateSize")) + QStringLiteral("(mm)"),
                                       I18n::tr(QStringLiteral("printer")), I18n::tr(QStringLiteral("printNum")),
                                       I18n::tr(QStringLiteral("printTime")), I18n::tr(QStringLiteral("user")),
                                       I18n::tr(QStringLiteral("operation"))});
    // Hiding keeps the column numbers, so the operation column is still kOperationColumn.
    _table->setColumnHidden(kUserColumn, !showUser);
    const int first = _tablePage * _rowsPerPage;
    // The last page can be short: with 23 rows at 10 a page, page 2 starts at 20 and gets 3 rows.
    // A start past the end gives 0, not a negative count.
    const int count = qMax(0, qMin(_rowsPerPage, _source->rowCount() - first));
    _table->clearContents();
    _table->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const QStringList cells = _source->getRow(first + r);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            item->setToolTip(plainToolTip(cells[c]));
            _table->setItem(r, c, item);
        }
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(4, 0, 4, 0);
        QToolButton *edit = iconButton(QStringLiteral("ic_menu_edit"), 22, buttons);
        edit->setObjectName(QStringLiteral("logEdit"));
        QToolButton *print = iconButton(QStringLiteral("ic_menu_print"), 20, buttons);
        print->setObjectName(QStringLiteral("logPrint"));
        // The index counts in the whole list, not on the page: row 3 of page 2 at 10 a page is 23.
        // The buttons look up _source at the click, so they use the one made in this fill.
        const int index = first + r;
        connect(edit, &QToolButton::clicked, this, [this, index] { _source->click(index, 0); });
        connect(print, &QToolButton::clicked, this, [this, index] { _source->click(index, 1); });
        row->addStretch();
        row->addWidget(edit);
        row->addStretch();
        row->addWidget(print);
        row->addStretch();
        _table->setCellWidget(r, kOperationColumn, buttons);
    }
    const int pages = qMax(1, int((_logRows.size() + _rowsPerPage - 1) / _rowsPerPage));
    // The text counts from 1, so the short last page of 23 rows reads "21-23 / 23".
    _pageText->setText(count == 0 ? QStringLiteral("0")
                                  : QStringLiteral("%1-%2 / %3").arg(first + 1).arg(first + count).arg(_logRows.size()));
    _previous->setEnabled(_tablePage > 0);
    _next->setEnabled(_tablePage < pages - 1);
    // A size the box does not offer is not found and gives -1, which leaves the box without a
    // selection.
    _pageSize->setCurrentIndex(_pageSize->findData(_rowsPerPage));
}

void PrintLogListPage::rebuild()
{
    _range->setText(headerText());
    _view->setLoadState(_loadState);
    if (_loadState == PageLoadState::content)
        fillTable();
    update();
}

void PrintLogListPage::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    followTableWidth();
}

bool PrintLogListPage::eventFilter(QObject *watched, QEvent *event)
{
    // The user column follows the width the table really has once the layout has run.
    if (watched == _table && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &PrintLogListPage::followTableWidth, Qt::QueuedConnection);
    return KState::eventFilter(watched, event);
}

void PrintLogListPage::followTableWidth()
{
    // Refills only when the width has crossed kUserColumnMinWidth since the last fill. Going from
    // 700 to 730 builds the table again, from 730 to 900 does not.
    if (_loadState == PageLoadState::content && _source && _source->showUser() != userColumnShown())
        fillTable();
}

// The log row gives only the set's id, so the template is read from the library as it is now, not
// as it was when printed.
void PrintLogListPage::onItemClick(int action, qint64 setId)
{
    QPointer<PrintLogListPage> guard(this);
    TemplateDbHelper::getInstance().getTemplateSetById(setId).then(qApp, whileAlive(this, [guard, action](const Result<std::optional<TemplateSet>> &found) {
            if (!guard)
                return;
            // Two cases share this message: the read failed, or it went through and found no set
            // with this id.
            if (!found || !*found) {
                toast(I18n::tr(QStringLiteral("msgTemplateDeleted")), -1);
                return;
            }
            const TemplateFile entry = TemplateFile::fromTemplateSet(**found);
            if (action == 0) {
                EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateFile>(entry)));
                return;
            }
            // These hooks may be unset, so each is tested before it is called. A template open in
            // a tab is not printed from here.
            if (PrintEnvironment::isOpenInTab && PrintEnvironment::isOpenInTab(entry.id)) {
                if (PrintEnvironment::showEditHint)
                    PrintEnvironment::showEditHint(guard);
                return;
            }
            const std::optional<int> stored = SpUtils::getTemplateIndex(QString::number(entry.id));
            // No stored page, or one below 1, means page 1; a page past the set's end is brought
            // back by the dialog.
            const int page = stored && *stored >= 1 ? *stored : 1;
            // showPrintDialog takes the set by reference and returns while the dialog is still
            // open. The continuation's capture keeps the copy alive until the dialog's page is
            // gone; a local set would end with this handler.
            auto held = std::make_shared<TemplateSet>(entry);
            showPrintDialog(guard, *held, page).then(qApp, [held](const QVariant &) { ScreenUtils::initialize(); });
        }));
}
