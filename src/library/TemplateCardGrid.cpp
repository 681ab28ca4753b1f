/*
 * Lays sets out in equal columns and keeps card widgets only for the rows near the visible part of
 * the scroll area. Setting items, resizing, showing and scrolling all end in layoutVisible, which
 * compares the wanted index range with the live cards. Cards that leave the range are hidden and
 * kept as spares, and a new card is built only when no spare is left. Column count and card size
 * follow from the width alone, so the total height is known without making any card.
 */
#include "TemplateCardGrid.h"

#include "LocalTemplateItemV1.h"

#include "model/TemplateSet.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <cmath>

TemplateCardGrid::TemplateCardGrid(CardSettings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TemplateCardGrid::setSettings(CardSettings settings)
{
    _settings = std::move(settings);
    setItems(_items);
}

void TemplateCardGrid::setItems(QList<std::shared_ptr<TemplateSet>> items)
{
    // Cards of sets that stay in sight keep their hover flag; the others are made again.
    std::map<qint64, LocalTemplateItemV1 *> byId;
    // Keyed by set id, because the indexes of the old list mean nothing in the new one.
    for (auto &[index, card] : _live)
        byId[card->templateSet()->id] = card;
    _live.clear();
    _items = std::move(items);
    for (auto &[id, card] : byId) {
        const auto it = std::find_if(_items.begin(), _items.end(), [id = id](const auto &s) { return s->id == id; });
        if (it == _items.end()) {
            card->hide();
            _spare << card;
            continue;
        }
        const int index = int(it - _items.begin());
        // The grid's rebuild hands the card the fresh row without resetting its hover.
        if (card->templateSet() != *it) {
            const bool hovered = card->isHovered();
            card->setTemplateSet(*it, hovered);
        }
        _live[index] = card;
    }
    // The row count may have changed, so the layout has to ask for the height again. The cards are
    // placed at once as well, since an unchanged size brings no resize event.
    updateGeometry();
    layoutVisible();
}

int TemplateCardGrid::columnsFor(int width) const
{
    // As many columns as it takes to keep each card at most kMaxCardWidth wide.
    return qMax(1, int(std::ceil(double(width) / double(kMaxCardWidth + kCrossSpacing))));
}

QSize TemplateCardGrid::cardSize(int width) const
{
    const int columns = columnsFor(width);
    // The gaps come off before the width is shared out. At 700 wide there are 3 columns, so a card
    // is (700 - 40) / 3 = 220 wide and 220 / 0.72, rounded to 306, high.
    const double w = double(width - (columns - 1) * kCrossSpacing) / columns;
    return {int(w), int(std::round(w / kAspect))};
}

int TemplateCardGrid::heightForWidth(int width) const
{
    if (_items.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up so that a part-filled last row counts: 7 sets in 3 columns need 3 rows, which at
    // 306 high take 3 * 306 + 2 * 40 = 998.
    const int rows = int((_items.size() + columns - 1) / columns);
    return rows * cardSize(width).height() + (rows - 1) * kRowSpacing;
}

QSize TemplateCardGrid::sizeHint() const { return {kMaxCardWidth, heightForWidth(qMax(width(), kMaxCardWidth))}; }

QRect TemplateCardGrid::cardRect(int index, const QSize &card, int columns) const
{
    const int row = index / columns;
    const int column = index % columns;
    // Spacing is counted between card bodies; the shadow margins are added afterwards and do not
    // shift the grid. With 220 by 306 cards in 3 columns, index 4 has its body at (240, 346).
    const QRect body(column * (card.width() + kCrossSpacing), row * (card.height() + kRowSpacing), card.width(),
                     card.height());
    return body.adjusted(-LocalTemplateItemV1::kShadowSide, -LocalTemplateItemV1::kShadowTop,
                         LocalTemplateItemV1::kShadowSide, LocalTemplateItemV1::kShadowBottom);
}

void TemplateCardGrid::layoutVisible()
{
    if (_items.isEmpty() || width() <= 0) {
        for (auto &[index, card] : _live) {
            card->hide();
            _spare << card;
        }
        _live.clear();
        return;
    }
    const int columns = columnsFor(width());
    const QSize card = cardSize(width());
    const int rowStep = card.height() + kRowSpacing;
    // The part of the grid the scroll area shows; before the grid is shown, one screen. The
    // viewport says it even while a dialog covers the grid, which the visible region does not.
    QRect seen;
    // mapFrom needs the viewport to be an ancestor, and the remembered area may no longer be one
    // after a move to another parent.
    if (_area && _area->viewport()->isAncestorOf(this))
        seen = QRect(mapFrom(_area->viewport(), QPoint(0, 0)), _area->viewport()->size()) & rect();
    else
        seen = visibleRegion().boundingRect();
    if (seen.isEmpty()) {
        if (!isVisible())
            seen = QRect(0, 0, width(), 900);
        else
            seen = QRect(0, 0, 0, 0);
    }
    int firstRow = qMax(0, seen.top() / rowStep - kSpareRows);
    // An empty view gives -1, which makes last -1 too, so every live card is put away and none is
    // made. Otherwise, with a row step of 346 and 3 columns, a view from 1000 to 1599 covers rows
    // 2 to 4, widened to 1 to 5: indexes 3 to 17, or up to the last set.
    int lastRow = seen.isEmpty() ? -1 : seen.bottom() / rowStep + kSpareRows;
    const int first = firstRow * columns;
    const int last = qMin(int(_items.size()) - 1, (lastRow + 1) * columns - 1);

    // Runs before the filling loop so that cards scrolled out are there to be reused for the rows
    // coming in.
    for (auto it = _live.begin(); it != _live.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            _spare << it->second;
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        LocalTemplateItemV1 *view = nullptr;
        if (auto it = _live.find(i); it != _live.end()) {
            view = it->second;
        } else {
            // Asked only when an index gets a card; one that is already live keeps its present
            // hover state.
            const bool hover = _settings.isHover && _settings.isHover(*_items[i]);
            if (!_spare.isEmpty()) {
                view = _spare.takeLast();
                view->setTemplateSet(_items[i], hover);
            } else {
                view = new LocalTemplateItemV1(_items[i], _settings.displayType, hover, _settings.source,
                                               _settings.interactive, this);
            }
            _live[i] = view;
        }
        // Live cards are placed again too, since a new width changes their size and position.
        view->setGeometry(cardRect(i, card, columns));
        view->show();
    }
}

QList<LocalTemplateItemV1 *> TemplateCardGrid::liveCards() const
{
    QList<LocalTemplateItemV1 *> cards;
    for (const auto &[index, card] : _live)
        cards << card;
    return cards;
}

LocalTemplateItemV1 *TemplateCardGrid::cardOf(qint64 id) const
{
    for (const auto &[index, card] : _live)
        if (card->templateSet() && card->templateSet()->id == id)
            return card;
    return nullptr;
}

void TemplateCardGrid::followScrollArea()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            QScrollBar *bar = area->verticalScrollBar();
            _area = area;
            // Runs on each show, so the bar is connected only when it differs from the last one;
            // repeated connections would lay out several times per scroll step.
            if (bar != _followed) {
                _followed = bar;
                connect(bar, &QScrollBar::valueChanged, this, &TemplateCardGrid::layoutVisible);
            }
            return;
        }
    }
}

void TemplateCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutVisible();
}

void TemplateCardGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Looked up again here because a move of some ancestor into a scroll area sends this widget no
    // ParentChange.
    followScrollArea();
    layoutVisible();
}

bool TemplateCardGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followScrollArea();
    return QWidget::event(event);
}
