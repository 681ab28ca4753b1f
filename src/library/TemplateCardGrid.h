#pragma once

#include "model/Enums.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class LocalTemplateItemV1;
class QAbstractScrollArea;
class QScrollBar;
struct TemplateSet;

// A grid of template cards that makes cards only for the rows in sight, so a folder of
// thousands of sets draws as fast as a folder of ten. It sits inside a scroll area and is
// as high as all its rows; cards are reused as the view scrolls.
class TemplateCardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 220;
    static constexpr qreal kAspect = 0.72; // width : height
    static constexpr int kCrossSpacing = 20;
    static constexpr int kRowSpacing = 40;
    // Rows made beyond the visible ones, so a short scroll shows finished cards.
    static constexpr int kSpareRows = 1;

    struct CardSettings {
        LocalTemplateDisplayType displayType = LocalTemplateDisplayType::local;
        TemplateSource source = TemplateSource::create;
        bool interactive = true;
        // Whether a set starts hovered; none: never.
        std::function<bool(const TemplateSet &)> isHover;
    };

    explicit TemplateCardGrid(CardSettings settings, QWidget *parent = nullptr);

    void setItems(QList<std::shared_ptr<TemplateSet>> items);
    const QList<std::shared_ptr<TemplateSet>> &items() const { return _items; }
    void setSettings(CardSettings settings);

    int columnsFor(int width) const;
    QSize cardSize(int width) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // The cards made now, in index order, and the card of a set when it is in sight.
    QList<LocalTemplateItemV1 *> liveCards() const;
    LocalTemplateItemV1 *cardOf(qint64 id) const;
    // Makes the cards of the rows now in sight; the scroll area's movements call it.
    void layoutVisible();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followScrollArea();
    QRect cardRect(int index, const QSize &card, int columns) const;

    CardSettings _settings;
    QList<std::shared_ptr<TemplateSet>> _items;
    std::map<int, LocalTemplateItemV1 *> _live; // index to card
    QList<LocalTemplateItemV1 *> _spare;
    QPointer<QScrollBar> _followed;
    QPointer<QAbstractScrollArea> _area;
};
