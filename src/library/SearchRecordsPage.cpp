/*
 * Shows the stored search records as a wrapping row of chips, with a button that deletes them all.
 * The list is read once at construction, and rebuild() creates the whole view anew from _records
 * each time it changes. Tapping a chip passes its text to the owner, while its close button
 * removes the record. Deletions are saved to storage at once, but the view follows through a
 * queued call, because the click comes from a widget that the rebuild discards.
 */
#include "SearchRecordsPage.h"

#include "model/I18n.h"
#include "storage/SpUtils.h"
#include "ui/ListIcons.h"
#include "ui/TextIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kChipGround = 0xFFF5F6F8;
constexpr QRgb kGrey = 0xFF999999;
constexpr QRgb kDivider = 0xFFE5E5E5;

// A wrapping row of chips: as many per line as fit, in list order.
class FlowBox : public QWidget {
public:
    explicit FlowBox(QWidget *parent) : QWidget(parent) {}
    // Places the children by their size hints. In a width of 200, chips of 80, 90 and 60 go to x =
    // 0 and x = 90; the third would start at 190 and end at 250, so it wraps to x = 0 on the next
    // line.
    void relayout()
    {
        int x = 0;
        int y = 0;
        const int spacing = 10;
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QSize s = w->sizeHint();
            // The x > 0 test keeps a chip wider than the box at the start of its line; without it,
            // such a first chip would leave an empty line above.
            if (x > 0 && x + s.width() > width()) {
                x = 0;
                y += s.height() + spacing;
            }
            w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + spacing;
            _height = y + s.height();
        }
        // The box has no layout of its own, so this minimum is what makes the surrounding layout
        // reserve room for all lines.
        setMinimumHeight(_height);
    }
    int heightForWidth(int) const override { return _height; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    int _height = 0;
};

// One record: its text and a small close button on a rounded light grey ground.
class RecordChip : public QWidget {
public:
    RecordChip(const QString &text, std::function<void()> onTap, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        // chipOf() finds a chip by this name, so the prefix must be the same in both places.
        setObjectName(QStringLiteral("record:") + text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(SearchRecordsPage::kChipHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 6, 0);
        row->setSpacing(4);
        auto *label = new QLabel(text, this);
        // Records are text the user typed; as plain text, a record such as "<b>a</b>" is shown
        // literally instead of being formatted.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("font-size: 14px; color: #999999; background: transparent;"));
        row->addWidget(label);
        auto *close = new CircleHoverIconButton(
            [](QPainter &p, const QRectF &r, const QColor &) { ListIcons::paint(p, r, QStringLiteral("ic_close"), QColor::fromRgba(kGrey)); },
            std::move(onClose), 20, 14, this);
        close->setObjectName(QStringLiteral("recordClose"));
        row->addWidget(close);
    }
    // FlowBox positions chips by this hint alone. The width comes from the row's contents, the
    // height is the fixed chip height.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), SearchRecordsPage::kChipHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kChipGround));
        // A radius of half the height turns the ends into half circles.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

SearchRecordsPage::SearchRecordsPage(std::function<void(const QString &)> onSelect, std::function<void()> onKeepFocus,
                                     QWidget *parent)
    : KState(parent), _onSelect(std::move(onSelect)), _onKeepFocus(std::move(onKeepFocus)),
      _records(SpUtils::getSearchRecordsList())
{
    // Builds the first view directly; called from a constructor, this runs the version of this
    // class.
    rebuild();
}

void SearchRecordsPage::rebuild()
{
    // The old widgets may still be handling the click that led here, so they are deleted later.
    // Hiding them at once keeps them from showing among the new ones until then.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // A widget accepts a new layout only once the old one is gone. Deleting the layout does not
    // delete the widgets it managed, which is why they are dealt with above.
    delete layout();
    _deleteAll = nullptr;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without records the page keeps an empty column and no minimum height, so neither divider nor
    // title is shown.
    if (_records.isEmpty()) {
        setMinimumHeight(0);
        updateGeometry();
        return;
    }
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kDivider).name()));
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(18, 0, 18, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    column->addSpacing(5);
    auto *title = new QHBoxLayout;
    title->setContentsMargins(28, 0, 10, 0);
    auto *titleText = new QLabel(I18n::tr(QStringLiteral("recentSearch")), this);
    titleText->setStyleSheet(QStringLiteral("font-size: 14px; color: #999999;"));
    title->addWidget(titleText);
    title->addStretch();
    auto *deleteAll = new CircleHoverIconButton(
        [](QPainter &p, const QRectF &r, const QColor &) { ListIcons::paint(p, r, QStringLiteral("ic_search_clear"), QColor::fromRgba(kGrey)); },
        [this] { deleteAllSearchRecords(); }, 28, 16, this);
    deleteAll->setObjectName(QStringLiteral("deleteAllRecords"));
    _deleteAll = deleteAll;
    title->addWidget(deleteAll);
    column->addLayout(title);
    auto *flow = new FlowBox(this);
    // The chips are owned by the flow box and created in list order, which is the order relayout()
    // places them in. Each callback copies its record, as _records may be replaced while the chip
    // still exists.
    for (const QString &record : _records)
        new RecordChip(
            record, [this, record] { if (_onSelect) _onSelect(record); },
            [this, record] {
                if (_onKeepFocus)
                    _onKeepFocus();
                deleteSearchRecord(record);
            },
            flow);
    auto *flowRow = new QHBoxLayout;
    flowRow->setContentsMargins(20, 5, 20, 15);
    flowRow->addWidget(flow);
    column->addLayout(flowRow);
    // The 40 are the side margins of 20 each: a page 300 wide gives a box of 260. Before the page
    // has a real width, 100 is the least used. The height of 10 is provisional.
    flow->resize(qMax(100, width() - 40), 10);
    // Called explicitly because Qt holds back resize events for widgets not yet shown, and the
    // height is needed now.
    flow->relayout();
    updateGeometry();
}

// Gives null when no chip carries that record.
QWidget *SearchRecordsPage::chipOf(const QString &record) const
{
    return findChild<QWidget *>(QStringLiteral("record:") + record);
}

void SearchRecordsPage::deleteSearchRecord(const QString &record)
{
    // Starts from the stored list, not from _records, so records saved since this page was built
    // are not lost. The result is then shown as the new list.
    QStringList stored = SpUtils::getSearchRecordsList();
    stored.removeAll(record);
    SpUtils::saveSearchRecordsList(stored);
    // Deleted from inside one of the chips: rebuild once its click has returned.
    QMetaObject::invokeMethod(this, [this, stored] { setState([this, stored] { _records = stored; }); }, Qt::QueuedConnection);
}

void SearchRecordsPage::deleteAllSearchRecords()
{
    // With nothing listed, storage is left untouched and no rebuild is queued.
    if (_records.isEmpty())
        return;
    SpUtils::saveSearchRecordsList({});
    QMetaObject::invokeMethod(this, [this] { setState([this] { _records.clear(); }); }, Qt::QueuedConnection);
}

void SearchRecordsPage::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the chips keeps the field's focus.
    if (_onKeepFocus)
        _onKeepFocus();
    KState::mousePressEvent(event);
}
