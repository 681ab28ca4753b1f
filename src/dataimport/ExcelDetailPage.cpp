/*
 * Shows a read spreadsheet as a scrollable grid and hands the cells picked in it to the caller's
 * callback as elements. readExcelForSheet turns the shown sheet into _columns, _rows and
 * _firstRowTexts and resets the selection; the body and the two headers hold no cell data and
 * paint from the page. Their mouse events go to the page's methods, which update _selection or the
 * column widths and then call gridChanged to redraw. The body owns the scroll position and passes
 * it on to both headers. Confirming or cancelling reports through _result.
 */
#include "ExcelDetailPage.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// "Column 3" in the language's own order: a language that has no word before or after the
// number leaves that word empty, and the empty word is left out rather than shown as its key.
QString columnName(int column)
{
    QStringList parts;
    for (const QString &key : {QStringLiteral("colF"), QStringLiteral("colE")}) {
        const QString word = I18n::tr(key);
        if (word != key)
            parts << word;
        // The number goes after the colF word and before the colE word. Columns count from 0 in
        // the code and from 1 on screen, so column 2 is shown as 3.
        if (key == QLatin1String("colF"))
            parts << QString::number(column + 1);
    }
    return parts.join(QLatin1Char(' '));
}
const QColor kText(0x1A, 0x1A, 0x1A);
const QColor kStart(0x15, 0x9C, 0x4B);
const QColor kBorder(0xD5, 0xD5, 0xD5);
const QColor kHeader(0xF5, 0xF5, 0xF5);
const QColor kHeaderTinted(0xEC, 0xEC, 0xEC);

QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void drawCell(QPainter &p, const QRectF &r, const QString &text, const QColor &fill, const QColor &ink, int px)
{
    p.fillRect(r, fill);
    p.setPen(QPen(kBorder, 0.5));
    p.drawRect(r);
    p.setPen(ink);
    // The font has to be set before fontMetrics is asked, because the text is shortened by the
    // metrics of the painter's current font. The 8 taken off the width is the margin of 4 on
    // either side.
    p.setFont(pixelFont(px));
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter,
               p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width()) - 8));
}
} // namespace

namespace ExcelGrid {

// The data cells; only the rows in view are painted.
class Body : public QAbstractScrollArea {
public:
    explicit Body(ExcelDetailPage *page) : QAbstractScrollArea(page), _page(page)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setMouseTracking(false);
    }

    // Has to run whenever the view size, the row count or a column width changes. Content 1000
    // high in a view 400 high scrolls from 0 to 600; content that fits gets an empty range, and
    // its bar goes away under ScrollBarAsNeeded.
    void updateRanges()
    {
        const int w = int(std::ceil(_page->contentWidth()));
        const int h = int(_page->rowCount() * ExcelDetailPage::kRowHeight);
        horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(int(ExcelDetailPage::kRowHeight));
        viewport()->update();
    }

    // Called after each scroll. The page sets it once the headers exist, so it may still be empty
    // before that.
    std::function<void()> scrolled;

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateRanges();
    }

    void scrollContentsBy(int, int) override
    {
        // The whole view is repainted instead of shifting its pixels, since paintEvent places each
        // cell from the bars' current values.
        viewport()->update();
        if (scrolled)
            scrolled();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), Qt::white);
        const int hOff = horizontalScrollBar()->value();
        const int vOff = verticalScrollBar()->value();
        const int first = int(vOff / ExcelDetailPage::kRowHeight);
        // The row cut off by the lower edge is included. Without rows the result is -1, so the
        // loop below doesn't run.
        const int last = std::min(_page->rowCount() - 1, int((vOff + viewport()->height()) / ExcelDetailPage::kRowHeight));
        const ExcelSelection &sel = _page->selection();
        const QColor primary = ThemeModelColors::primary_blue_black;
        const int nColumns = int(_page->columns().size());
        const auto [c0, c1] = _page->columnsInView(hOff, viewport()->width());
        for (int r = first; r <= last; ++r) {
            const double y = r * ExcelDetailPage::kRowHeight - vOff;
            for (int c = c0; c <= c1 && c < nColumns; ++c) {
                // In single column mode the shown column is drawn at the left edge, whatever its
                // place in the sheet.
                const double x = (_page->singleColumnMode() ? 0 : _page->columnX(c)) - hOff;
                const QRectF rect(x, y, _page->columns()[size_t(c)].width, ExcelDetailPage::kRowHeight);
                if (rect.right() < 0 || rect.left() > viewport()->width())
                    continue;
                // A row may be shorter than the list of columns; a place it holds no cell for gets
                // an outline but no text and no selection colour.
                if (!sel.hasCell(r, c)) {
                    p.setPen(QPen(kBorder, 0.5));
                    p.drawRect(rect);
                    continue;
                }
                const bool selected = sel.isSelected(r, c);
                const bool start = selected && sel.isStart(r, c);
                // The start cell is selected as well, so its own fill is tested before that of the
                // other selected cells.
                drawCell(p, rect, _page->cellText(r, c), start ? kStart : (selected ? primary : QColor(Qt::white)),
                         selected ? QColor(Qt::white) : kText, 14);
            }
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        const auto [row, column] = cellAt(e->position());
        // The modifiers come first, so that the selection's single and area flags are up to date
        // when the press reaches it.
        _page->applyModifiers(e->modifiers());
        _page->pointerPress(row, column);
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const auto [row, column] = cellAt(e->position());
        _page->pointerMove(row, column);
    }

    void mouseReleaseEvent(QMouseEvent *) override { _page->pointerRelease(); }

private:
    // Gives content coordinates as a row and a column, without clamping. Flooring matters above
    // the first row: a pointer at y = -5 gives row -1, where a plain cast would give row 0. Past
    // the last column the column equals the number of columns. In single column mode any x counts
    // as the shown column.
    std::pair<int, int> cellAt(QPointF pos) const
    {
        const double x = pos.x() + horizontalScrollBar()->value();
        const double y = pos.y() + verticalScrollBar()->value();
        const int column = _page->singleColumnMode() ? _page->shownColumn() : _page->columnAt(x);
        return {int(std::floor(y / ExcelDetailPage::kRowHeight)), column};
    }

    ExcelDetailPage *_page;
};

// The kind choosers (or the column chooser) over the column headers; follows the body's
// horizontal scroll.
class TopHeader : public QWidget {
public:
    explicit TopHeader(ExcelDetailPage *page) : QWidget(page), _page(page)
    {
        setFixedHeight(int(ExcelDetailPage::kHeaderBandHeight));
        // With tracking on, moves arrive without a button held, which the resize cursor over a
        // column edge needs.
        setMouseTracking(true);
    }

    // The choosers of the columns in view, in column order; a wide sheet would otherwise
    // hold thousands of them. Each carries its column in the "column" property.
    std::vector<QComboBox *> choosers;
    // The body's horizontal scroll, taken off content positions to get positions in this widget.
    int offset = 0;
    // Makes a chooser that is not bound to a column yet; its "column" property starts at -1.
    std::function<QComboBox *()> makeChooser;
    // Binds a chooser to a column and shows the kind that column has now.
    std::function<void(QComboBox *, int column)> showColumn;

    // Reuses a pool of choosers that grows as needed and hides those left over. With columns 5 to
    // 8 in view, four choosers serve 5, 6, 7 and 8; after a scroll to columns 6 to 9 the first one
    // serves column 6. Call it after every change of scroll, width or columns.
    void layoutChoosers()
    {
        // Here the pool holds the one column chooser from rebuildHeaderControls, which is sized to
        // the shown column and not bound to a kind.
        if (_page->singleColumnMode()) {
            for (QComboBox *box : choosers)
                if (_page->shownColumn() < int(_page->columns().size()))
                    box->setGeometry(-offset, 0, int(_page->columns()[size_t(_page->shownColumn())].width),
                                     int(ExcelDetailPage::kRowHeight));
            update();
            return;
        }
        const auto [c0, c1] = _page->columnsInView(offset, width());
        // columnsInView gives both ends inclusive, so columns 5 to 8 make 8 - 5 + 1 = 4 choosers.
        const size_t wanted = _page->columns().empty() ? 0 : size_t(std::max(0, c1 - c0 + 1));
        while (choosers.size() < wanted && makeChooser)
            choosers.push_back(makeChooser());
        for (size_t i = 0; i < choosers.size(); ++i) {
            QComboBox *box = choosers[i];
            if (i >= wanted) {
                box->hide();
                // A hidden chooser forgets its column, so setColumnKind doesn't take it for that
                // column's chooser and its next use binds it afresh.
                box->setProperty("column", -1);
                continue;
            }
            const int c = c0 + int(i);
            // A chooser that keeps its column is only moved. A new one carries -1, which matches
            // no column, so it is bound here.
            if (box->property("column").toInt() != c && showColumn)
                showColumn(box, c);
            box->setGeometry(int(_page->columnX(c)) - offset, 0, int(_page->columns()[size_t(c)].width),
                             int(ExcelDetailPage::kRowHeight));
            box->show();
        }
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        layoutChoosers();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), kHeader);
        const auto &cols = _page->columns();
        const auto [c0, c1] = _page->columnsInView(offset, width());
        for (int c = c0; c <= c1 && c < int(cols.size()); ++c) {
            // columnHeaderRect works in content coordinates, so the scroll is taken off here.
            const QRectF r = _page->columnHeaderRect(c).translated(-offset, 0);
            drawCell(p, r, _page->columnLabel(c), _page->selection().columnHasSelection(c) ? kHeaderTinted : kHeader, kText, 16);
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // The upper row of the band belongs to the choosers; presses act on the row of labels
        // below it.
        if (e->button() != Qt::LeftButton || e->position().y() < ExcelDetailPage::kRowHeight)
            return;
        // The edge is tested before the column, so that a press on the resize strip starts a drag
        // and doesn't select the column.
        const int edge = edgeAt(e->position().x());
        if (edge >= 0) {
            _resizing = edge;
            _lastX = e->position().x();
            return;
        }
        const int c = columnAt(e->position().x());
        _page->applyModifiers(e->modifiers());
        if (c >= 0)
            _page->columnHeaderClicked(c);
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (_resizing >= 0) {
            // The width changes by the distance since the last move, not since the press. _lastX
            // follows the pointer even while resizeColumn holds the width at its minimum, so the
            // column grows again as soon as the pointer turns back.
            const double dx = e->position().x() - _lastX;
            _lastX = e->position().x();
            _page->resizeColumn(_resizing, _page->columns()[size_t(_resizing)].width + dx);
            return;
        }
        setCursor(e->position().y() >= ExcelDetailPage::kRowHeight && edgeAt(e->position().x()) >= 0
                      ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *) override { _resizing = -1; }

private:
    int columnAt(double x) const
    {
        // A point to the right of the shown column hits nothing and gives -1, which
        // mousePressEvent leaves out.
        if (_page->singleColumnMode())
            return x + offset < _page->columns()[size_t(_page->shownColumn())].width ? _page->shownColumn() : -1;
        return _page->columnAt(x + offset);
    }

    // The column whose right edge strip lies under x.
    int edgeAt(double x) const
    {
        const auto &cols = _page->columns();
        // Searches one strip width to each side of x, not x alone: a point right on a boundary
        // counts as the next column, yet the edge belongs to the one before. If the strip were 5
        // wide and a column ended at 100, x = 97 would search from 92 to 102 and hit, as 95 <= 97
        // <= 100.
        const auto [c0, c1] = _page->columnsInView(offset + x - ExcelDetailPage::kResizeStrip, ExcelDetailPage::kResizeStrip * 2);
        for (int c = c0; c <= c1 && c < int(cols.size()); ++c) {
            const QRectF r = _page->columnHeaderRect(c).translated(-offset, 0);
            if (x >= r.right() - ExcelDetailPage::kResizeStrip && x <= r.right())
                return c;
        }
        return -1;
    }

    ExcelDetailPage *_page;
    // The column whose edge is being dragged, or -1 while there is no drag.
    int _resizing = -1;
    double _lastX = 0;
};

// Row numbers from 1; follows the body's vertical scroll.
class LeftHeader : public QWidget {
public:
    explicit LeftHeader(ExcelDetailPage *page) : QWidget(page), _page(page)
    {
        setFixedWidth(int(ExcelDetailPage::kRowHeaderWidth));
    }

    // The body's vertical scroll, set by the page whenever the body scrolls.
    int offset = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), kHeader);
        // Rows end where the body's view ends, above its scroll bar.
        p.setClipRect(0, 0, width(), _page->body()->height());
        const int first = int(offset / ExcelDetailPage::kRowHeight);
        const int last = std::min(_page->rowCount() - 1, int((offset + height()) / ExcelDetailPage::kRowHeight));
        for (int r = first; r <= last; ++r)
            drawCell(p, _page->rowHeaderRect(r).translated(0, -offset), QString::number(r + 1),
                     _page->selection().rowHasSelection(r) ? kHeaderTinted : kHeader, kText, 16);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // In single column mode the row numbers are only labels and take no clicks.
        if (e->button() != Qt::LeftButton || _page->singleColumnMode())
            return;
        // Floored so that a point above the first row gives a negative number, which the range
        // test below drops; a click under the last row is dropped there too.
        const int row = int(std::floor((e->position().y() + offset) / ExcelDetailPage::kRowHeight));
        _page->applyModifiers(e->modifiers());
        if (row >= 0 && row < _page->rowCount())
            _page->rowHeaderClicked(row);
    }

private:
    ExcelDetailPage *_page;
};

// The sheet tabs in a row as wide as their names: past the grid's width they scroll, with a
// bar below them, rather than squeeze the names away (a workbook often has dozens of sheets).
class TabStrip : public QScrollArea {
public:
    explicit TabStrip(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The row is stretched to the strip's width when its tabs are narrower, but is not made
        // smaller than its minimum size, so wide rows scroll.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
    }

    // The bar shows only while the tabs are wider than the strip.
    void fit()
    {
        QWidget *row = widget();
        if (!row)
            return;
        const bool overflow = row->sizeHint().width() > width();
        setHorizontalScrollBarPolicy(overflow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // The bar takes its height from inside the strip, so its own height is added while it
        // shows. A row 40 high with a bar 15 high needs 55, or the bar would cover the lower part
        // of the tabs.
        setFixedHeight(row->sizeHint().height() + (overflow ? horizontalScrollBar()->sizeHint().height() : 0));
    }
    // A minimum width of 0 lets the page become narrower than its tabs.
    QSize minimumSizeHint() const override { return {0, height()}; }
    // The shown sheet's tab, brought into view once the row is laid out.
    void setShownTab(QWidget *tab) { _shown = tab; }
    // Tabs come and go with the sheet shown: the row's layout tells when they have.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea installs itself as the event filter of its widget, which is how the row's
        // events arrive here. The base class goes first, so the row has its new size before the
        // strip is fitted and scrolled.
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            fit();
            if (_shown)
                ensureWidgetVisible(_shown, 12, 0);
        }
        return handled;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }

private:
    // A QPointer, because rebuildTabs disposes of the old tabs while the strip may still remember
    // one of them.
    QPointer<QWidget> _shown;
};

} // namespace ExcelGrid

// Builds all widgets first and reads the data last, since readSheets ends in code that uses the
// tabs, both headers, the body, the select-all button and the title box.
ExcelDetailPage::ExcelDetailPage(int importMode, ElementType elementType, int codeType, ExcelData data,
                                 ResultCallback result, QWidget *parent)
    : QWidget(parent), _importMode(importMode), _elementType(elementType), _codeType(codeType),
      _data(std::move(data)), _result(std::move(result))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _tabStrip = new ExcelGrid::TabStrip(this);
    _tabBar = new QWidget(_tabStrip);
    _tabs = new QHBoxLayout(_tabBar);
    _tabs->setContentsMargins(12, 6, 12, 6);
    _tabStrip->setWidget(_tabBar);
    _tabBar->setAutoFillBackground(false); // the page's own background, as before it scrolled
    root->addWidget(_tabStrip);

    _stack = new QStackedWidget(this);
    _empty = new QLabel(I18n::tr(QStringLiteral("emptySheet")), _stack);
    _empty->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_empty);

    _grid = new QWidget(_stack);
    auto *grid = new QGridLayout(_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *corner = new QWidget(_grid);
    corner->setFixedSize(int(kRowHeaderWidth), int(kHeaderBandHeight));
    _selectAll = new QToolButton(corner);
    // Placed in the lower half of the corner, level with the column labels.
    _selectAll->setGeometry(0, int(kRowHeight), int(kRowHeaderWidth), int(kRowHeight));
    _selectAll->setToolTip(I18n::tr(QStringLiteral("selectAll")));
    _selectAll->setAutoRaise(true);
    connect(_selectAll, &QToolButton::clicked, this, &ExcelDetailPage::selectAllPressed);
    _top = new ExcelGrid::TopHeader(this);
    _top->makeChooser = [this] {
        auto *box = new QComboBox(_top);
        // The order of these items counts: showColumn and setColumnKind set index 0 for text, 1
        // for barcode and 2 for qr.
        box->addItem(I18n::tr(QStringLiteral("text")), int(ElementType::text));
        box->addItem(I18n::tr(QStringLiteral("bar")), int(ElementType::barcode));
        box->addItem(I18n::tr(QStringLiteral("qr")), int(ElementType::qr));
        box->setProperty("column", -1);
        // The activated signal comes from a choice by the user and not from setCurrentIndex, so
        // binding a chooser to another column doesn't overwrite a kind. The column is read when
        // the choice is made, because the same chooser serves different columns as the grid
        // scrolls.
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            setColumnKind(box->property("column").toInt(), ElementType(box->itemData(index).toInt()));
        });
        return box;
    };
    _top->showColumn = [this](QComboBox *box, int column) {
        const ElementType kind = _columns[size_t(column)].kind.elementType;
        box->setProperty("column", column);
        box->setCurrentIndex(kind == ElementType::barcode ? 1 : kind == ElementType::qr ? 2 : 0);
    };
    _left = new ExcelGrid::LeftHeader(this);
    _body = new ExcelGrid::Body(this);
    // Scrolling sideways may bring other columns into view, so the choosers are laid out again,
    // which repaints the top header too; the row numbers need no more than a repaint.
    _body->scrolled = [this] {
        _top->offset = _body->horizontalScrollBar()->value();
        _top->layoutChoosers();
        _left->offset = _body->verticalScrollBar()->value();
        _left->update();
    };
    grid->addWidget(corner, 0, 0);
    grid->addWidget(_top, 0, 1);
    grid->addWidget(_left, 1, 0);
    grid->addWidget(_body, 1, 1);
    _stack->addWidget(_grid);
    root->addWidget(_stack, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    _titleBox = new QCheckBox(I18n::tr(QStringLiteral("excelFirstRowAsTitle")), this);
    // The clicked signal is used because gridChanged calls setChecked: toggled would fire on that
    // as well and read the sheet again.
    connect(_titleBox, &QCheckBox::clicked, this, &ExcelDetailPage::setFirstRowAsTitle);
    auto *cancelButton = new QPushButton(I18n::tr(QStringLiteral("cancel")), this);
    auto *importButton = new QPushButton(I18n::tr(QStringLiteral("templateImport")), this);
    importButton->setDefault(true);
    importButton->setObjectName(QStringLiteral("importButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &ExcelDetailPage::cancel);
    connect(importButton, &QPushButton::clicked, this, &ExcelDetailPage::addExcelElement);
    bottom->addWidget(_titleBox);
    bottom->addStretch(1);
    bottom->addWidget(cancelButton);
    bottom->addWidget(importButton);
    root->addLayout(bottom);

    // Shortcuts reach the page as bus events and not as key events of this widget, so they work
    // whichever child has the focus.
    _keys = EventBusExt::getDefault().listen<ExcelShortKeyEvent>(
        this, [this](const ExcelShortKeyEvent &e) { handleExcelShortKeyEvent(e.state); });
    readSheets();
}

ExcelDetailPage::~ExcelDetailPage() = default;

// The viewport and not the scroll area, so its height leaves out the horizontal bar and its
// coordinates are those of cellRect.
QWidget *ExcelDetailPage::body() const { return _body->viewport(); }
QWidget *ExcelDetailPage::columnHeader() const { return _top; }
QWidget *ExcelDetailPage::rowHeader() const { return _left; }
bool ExcelDetailPage::isEmptySheetShown() const { return _stack->currentWidget() == _empty; }

// Any position may be asked for. Outside the grid, or past the end of a row shorter than the
// others, the text is empty.
QString ExcelDetailPage::cellText(int row, int column) const
{
    if (row < 0 || row >= int(_rows.size()) || column < 0 || column >= int(_rows[size_t(row)].size()))
        return {};
    return _rows[size_t(row)][size_t(column)];
}

// _columnX has one entry more than there are columns, so asking for the column count gives the
// full width; other positions out of range are clamped to the nearest entry.
double ExcelDetailPage::columnX(int column) const
{
    if (_columnX.empty())
        return 0;
    return _columnX[size_t(std::clamp(column, 0, int(_columnX.size()) - 1))];
}

// Sums up the widths: 100, 60 and 80 give 0, 100, 160 and 240. It must run after every change of a
// width or of the columns, since columnX and columnAt read the sums and not the widths.
void ExcelDetailPage::measureColumns()
{
    _columnX.assign(_columns.size() + 1, 0);
    for (size_t c = 0; c < _columns.size(); ++c)
        _columnX[c + 1] = _columnX[c] + _columns[c].width;
}

std::pair<int, int> ExcelDetailPage::columnsInView(double left, double width) const
{
    // An end before the start is an empty range, so loops over it do nothing.
    if (_columns.empty())
        return {0, -1};
    // One column at a time, drawn at the left: every other one would paint over it.
    if (singleColumnMode())
        return {_shownColumn, _shownColumn};
    // Both ends are inclusive. columnAt gives the column count for a point past the last column,
    // which is brought back to the last one here.
    return {std::min(columnAt(left), int(_columns.size()) - 1), std::min(columnAt(left + width), int(_columns.size()) - 1)};
}

double ExcelDetailPage::contentWidth() const
{
    if (singleColumnMode())
        return _shownColumn < int(_columns.size()) ? _columns[size_t(_shownColumn)].width : 0;
    return columnX(int(_columns.size()));
}

int ExcelDetailPage::columnAt(double x) const
{
    // A position on a boundary belongs to the column to its right; past the last column
    // there is no cell.
    if (_columnX.size() < 2)
        return int(_columns.size());
    // Looks for the first right edge beyond x. With edges at 100, 160 and 240, x = 99 gives column
    // 0, x = 100 gives column 1, and x = 240 gives 3, the number of columns. A negative x gives
    // column 0.
    return int(std::upper_bound(_columnX.begin() + 1, _columnX.end(), x) - (_columnX.begin() + 1));
}

// Relative to the body's viewport, with the scroll already taken off. The two header rects below
// are in content coordinates, and the headers shift them by their offset when they paint.
QRect ExcelDetailPage::cellRect(int row, int column) const
{
    const double x = singleColumnMode() ? 0 : columnX(column);
    const double w = column < int(_columns.size()) ? _columns[size_t(column)].width : kCellWidth;
    return QRectF(x - _body->horizontalScrollBar()->value(), row * kRowHeight - _body->verticalScrollBar()->value(), w,
                  kRowHeight).toRect();
}

QRect ExcelDetailPage::columnHeaderRect(int column) const
{
    const double x = singleColumnMode() ? 0 : columnX(column);
    // Starts one row down, below the row of choosers; the column must exist.
    return QRectF(x, kRowHeight, _columns[size_t(column)].width, kRowHeight).toRect();
}

QRect ExcelDetailPage::rowHeaderRect(int row) const
{
    return QRectF(0, row * kRowHeight, kRowHeaderWidth, kRowHeight).toRect();
}

QString ExcelDetailPage::columnLabel(int column) const
{
    return column < int(_columns.size()) ? _columns[size_t(column)].text : QString();
}

void ExcelDetailPage::readSheets()
{
    _sheetNames = _data.sheetNames();
    _sheetIndex = 0;
    // Needed for data without sheets, where readExcelForSheet and its own rebuilding of the tabs
    // are not reached.
    rebuildTabs();
    if (!_sheetNames.isEmpty())
        readExcelForSheet(0);
    else
        _stack->setCurrentWidget(_empty);
}

// Rebuilds everything that depends on the shown sheet. The order counts: columns and rows, then
// their positions, the selection's shape, the tabs and the choosers, with gridChanged last because
// it reads them all. Widths and kinds return to their defaults on each call, also when only the
// title box was clicked. With resetColumnSelectMode, single column mode goes back to the first
// column.
void ExcelDetailPage::readExcelForSheet(int index, bool resetColumnSelectMode)
{
    if (_sheetNames.isEmpty())
        return;
    _sheetIndex = std::clamp(index, 0, int(_sheetNames.size()) - 1);
    const ExcelSheet *sheet = nullptr;
    for (const ExcelSheet &s : _data.sheets)
        if (s.name == _sheetNames[_sheetIndex]) {
            sheet = &s;
            break;
        }

    // Rows without any text are left out, so grid rows are not the file's rows. If rows 1, 3 and 4
    // of the file hold text and the first is the title, the grid's row number 1 is the file's row
    // 3. The pointers lead into _data, which stays unchanged during the call.
    std::vector<const ExcelRow *> kept;
    if (sheet)
        for (const ExcelRow &row : sheet->rows)
            if (row.rowCells.holdsText())
                kept.push_back(&row);

    _columns.clear();
    _rows.clear();
    _firstRowTexts.clear();
    if (resetColumnSelectMode)
        _shownColumn = 0;

    if (!kept.empty()) {
        const ExcelRow &first = *kept.front();
        int column = 0;
        // The first row kept sets how many columns there are, whether or not it serves as the
        // title, and its texts are remembered in both cases.
        for (const std::optional<QString> &title : first.rowCells) {
            ExcelTitleCell col;
            col.column = column;
            col.width = singleColumnMode() ? kSingleCellWidth : kCellWidth;
            col.text = _firstRowAsTitle ? title.value_or(QStringLiteral(" ")) : columnName(column);
            col.kind = singleColumnMode() ? ExcelElementType{_elementType, _codeType} : ExcelElementType{};
            _columns.push_back(col);
            _firstRowTexts.push_back(title.value_or(QString()));
            ++column;
        }
        // The title row is not data. A sheet with nothing but a title row therefore ends up
        // without rows and shows the empty label.
        for (size_t i = _firstRowAsTitle ? 1 : 0; i < kept.size(); ++i) {
            std::vector<QString> cells;
            cells.reserve(kept[i]->rowCells.size());
            for (const auto &c : kept[i]->rowCells)
                cells.push_back(c.value_or(QString()));
            _rows.push_back(std::move(cells));
        }
    }
    // The column shown before may lie past the end of this sheet. The inner max keeps the upper
    // bound from being -1 without columns, as std::clamp needs its bounds in order.
    _shownColumn = std::clamp(_shownColumn, 0, std::max(0, int(_columns.size()) - 1));
    measureColumns();
    syncSelectionShape();
    rebuildTabs();
    rebuildHeaderControls();
    _stack->setCurrentWidget(_rows.empty() ? static_cast<QWidget *>(_empty) : _grid);
    // Moving a bar runs the scrolled callback, which lays out the choosers from _columns and
    // _columnX, so both must be complete by now.
    _body->horizontalScrollBar()->setValue(0);
    _body->verticalScrollBar()->setValue(0);
    gridChanged();
}

// Gives the selection the length of each row on its own, since rows may differ, and drops what was
// selected before. It must follow every change of the rows, the columns or the shown column.
void ExcelDetailPage::syncSelectionShape()
{
    std::vector<int> lengths;
    lengths.reserve(_rows.size());
    for (const auto &r : _rows)
        lengths.push_back(int(r.size()));
    _selection.reset(std::move(lengths), int(_columns.size()), singleColumnMode(), _shownColumn);
}

void ExcelDetailPage::rebuildTabs()
{
    // Deleting a layout item leaves its widget alive, so the two are disposed of separately. The
    // stretch at the end is an item too, and its widget() is null.
    while (QLayoutItem *item = _tabs->takeAt(0)) {
        retireWidget(item->widget()); // the tapped tab may be one of them
        delete item;
    }
    for (int i = 0; i < _sheetNames.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(_tabBar);
            divider->setFrameShape(QFrame::VLine);
            divider->setStyleSheet(QStringLiteral("color: #D5D5D5;"));
            _tabs->addWidget(divider);
        }
        auto *tab = new QPushButton(_sheetNames[i], _tabBar);
        tab->setFlat(true);
        tab->setObjectName(QStringLiteral("sheetTab%1").arg(i));
        const bool shown = i == _sheetIndex;
        tab->setStyleSheet(shown ? QStringLiteral("QPushButton{font-weight:bold;font-size:18px;color:#159C4B;"
                                                  "border:none;border-bottom:2px solid #159C4B;padding:4px 8px;}")
                                 : QStringLiteral("QPushButton{font-weight:bold;font-size:18px;color:#1A1A1A;"
                                                  "border:none;padding:4px 8px;}"));
        // Clicking the tab already shown does nothing, so the selection and the widths set there
        // are kept.
        connect(tab, &QPushButton::clicked, this, [this, i] {
            if (i != _sheetIndex)
                showSheet(i);
        });
        _tabs->addWidget(tab);
        if (shown)
            _tabStrip->setShownTab(tab);
    }
    _tabs->addStretch(1);
    _tabStrip->fit();
}

void ExcelDetailPage::rebuildHeaderControls()
{
    // The choosers are deleted at once, so this must not run from a chooser's own signal.
    // setColumnKind and setShownColumn, which do run from one, leave the choosers in place.
    for (QComboBox *box : _top->choosers)
        delete box;
    _top->choosers.clear();
    if (_columns.empty())
        return;
    if (singleColumnMode()) {
        auto *box = new QComboBox(_top);
        for (int c = 0; c < int(_columns.size()); ++c)
            box->addItem(columnName(c));
        box->setCurrentIndex(_shownColumn);
        connect(box, &QComboBox::activated, this, &ExcelDetailPage::setShownColumn);
        box->show();
        _top->choosers.push_back(box);
    }
    // The kind choosers come with the columns in view.
    _top->layoutChoosers();
}

// Brings the widgets in line with the state after a change of selection, width or shape; it
// changes none of these itself. updateRanges repaints the body and layoutChoosers the top header,
// so only the row numbers need an update of their own.
void ExcelDetailPage::gridChanged()
{
    _selectAll->setText(_selection.checkAllCellSelected() ? QStringLiteral("☒") : QStringLiteral("☐"));
    _body->updateRanges();
    _top->layoutChoosers();
    _left->update();
    _titleBox->setChecked(_firstRowAsTitle);
}

void ExcelDetailPage::showSheet(int index)
{
    showLoading(I18n::tr(QStringLiteral("msgNet")));
    // The sheet is read right here and holds up the event loop, so the notice has to be painted
    // before the read to be seen.
    paintLoadingNow();
    readExcelForSheet(index, true);
    hideLoading();
}

void ExcelDetailPage::setFirstRowAsTitle(bool on)
{
    _firstRowAsTitle = on;
    // The shown column is kept, but the selection is not: taking the first row as the title moves
    // every data row up by one.
    readExcelForSheet(_sheetIndex, false);
}

void ExcelDetailPage::setColumnKind(int column, ElementType type)
{
    // Also stops the -1 of a chooser that is not bound to a column.
    if (column < 0 || column >= int(_columns.size()))
        return;
    _columns[size_t(column)].kind.elementType = type;
    // The only chooser in this mode lists columns and not kinds, so its index must stay as it is.
    if (singleColumnMode())
        return;
    // A column out of view has no chooser; it shows the new kind when showColumn binds one to it.
    for (QComboBox *box : _top->choosers)
        if (box->property("column").toInt() == column)
            box->setCurrentIndex(type == ElementType::barcode ? 1 : type == ElementType::qr ? 2 : 0);
}

void ExcelDetailPage::setShownColumn(int column)
{
    if (column < 0 || column >= int(_columns.size()))
        return;
    _shownColumn = column;
    syncSelectionShape(); // clears the selection and the start
    // Keeps the chooser in step when the call doesn't come from the chooser itself.
    if (!_top->choosers.empty())
        _top->choosers.front()->setCurrentIndex(column);
    gridChanged();
}

void ExcelDetailPage::resizeColumn(int column, double width)
{
    if (column < 0 || column >= int(_columns.size()))
        return;
    _columns[size_t(column)].width = std::max(kMinColumnWidth, width);
    // The positions of all columns to the right shift, and gridChanged lays out from them, so they
    // are summed again first.
    measureColumns();
    gridChanged();
}

void ExcelDetailPage::selectAllPressed()
{
    // Works as a toggle: with every cell selected it clears the selection, and with some or none
    // selected it selects all.
    _selection.handleSelectAll(!_selection.checkAllCellSelected());
    gridChanged();
}

// A key counts as held if either the event or the shortcut flag says so; if only the flag does,
// the selection's setting is left alone. The two settings run opposite ways: Ctrl turns
// singleSelect off, while Shift turns areaSelect on.
void ExcelDetailPage::applyModifiers(Qt::KeyboardModifiers modifiers)
{
    // The pointer event knows which modifiers are held, even when the key itself went to
    // another window; a held key seen by the shortcuts counts as well.
    if (modifiers & Qt::ControlModifier)
        _selection.singleSelect = false;
    else if (!_ctrlKeyHeld)
        _selection.singleSelect = true;
    if (modifiers & Qt::ShiftModifier)
        _selection.areaSelect = true;
    else if (!_shiftKeyHeld)
        _selection.areaSelect = false;
}

void ExcelDetailPage::pointerPress(int row, int column)
{
    _selection.press(row, column);
    gridChanged();
}

// The position may lie outside the grid, as a drag can go on past its edges, and it is passed on
// as it is.
void ExcelDetailPage::pointerMove(int row, int column)
{
    _selection.move(row, column);
    gridChanged();
}

void ExcelDetailPage::pointerRelease()
{
    _selection.release();
    gridChanged();
}

void ExcelDetailPage::rowHeaderClicked(int row)
{
    _selection.handleRowSelect(row);
    gridChanged();
}

void ExcelDetailPage::columnHeaderClicked(int column)
{
    _selection.handleColumnSelect(column);
    gridChanged();
}

void ExcelDetailPage::handleExcelShortKeyEvent(ExcelState state)
{
    switch (state) {
    case ExcelState::selectedAll:
        _selection.handleSelectAll(true);
        break;
    case ExcelState::unSelectedAll:
        _selection.handleSelectAll(false);
        break;
    case ExcelState::multiSelect: // once when the key goes down, once when it goes up
        // Each event flips the flag, so the events for down and up have to come in pairs for the
        // flag to match the key.
        _ctrlKeyHeld = !_ctrlKeyHeld;
        _selection.singleSelect = !_ctrlKeyHeld;
        break;
    case ExcelState::area:
        _shiftKeyHeld = !_shiftKeyHeld;
        _selection.areaSelect = _shiftKeyHeld;
        break;
    // Enter and tab return and skip the gridChanged below: adding elements leaves the grid as it
    // is, and showSheet has refreshed it already.
    case ExcelState::enter:
        addExcelElement();
        return;
    case ExcelState::tab:
        // Wraps round after the last sheet: with three sheets, index 2 leads to (2 + 1) % 3 = 0.
        // The test for sheets also keeps the divisor from being 0.
        if (!_sheetNames.isEmpty())
            showSheet((_sheetIndex + 1) % int(_sheetNames.size()));
        return;
    default:
        kLog(QStringLiteral("excel detail: ignored key ") + enumText(state));
        return;
    }
    gridChanged();
}

void ExcelDetailPage::addExcelElement()
{
    // With nothing selected the callback is not called, so the page stays as it is and the user
    // can go on selecting.
    if (_selection.selectedCells().empty()) {
        toast(I18n::tr(QStringLiteral("excel.noDataSelectMsg")), 0);
        return;
    }
    ExcelElementSource source;
    // Rows are counted as in the grid, so row 0 is the first data row and the title row is not
    // among them; its texts go along in firstRowTexts. The lambda reads from this page, so it may
    // be used only while the page lives.
    source.cellText = [this](int row, int column) { return cellText(row, column); };
    for (const ExcelTitleCell &c : _columns)
        source.columnKinds.push_back(c.kind);
    source.sheetIndex = _sheetIndex;
    source.sheetName = _sheetNames.value(_sheetIndex);
    source.fileName = _data.fileName;
    source.path = _data.path;
    source.firstRowAsTitle = _firstRowAsTitle;
    source.firstRowTexts = _firstRowTexts;
    source.sheetNames = _sheetNames;
    auto elements = buildExcelElements(_selection.selectedCells(), source);
    if (!elements) {
        toast(I18n::tr(QStringLiteral("excel.importCellsError")), -1);
        // An empty list tells the caller that building the elements failed, as opposed to the
        // std::nullopt that cancel gives.
        if (_result)
            _result(std::vector<ExcelElement>{});
        return;
    }
    if (_result)
        _result(std::move(*elements));
}

void ExcelDetailPage::cancel()
{
    if (_result)
        _result(std::nullopt);
}
