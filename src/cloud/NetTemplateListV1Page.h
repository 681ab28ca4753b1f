#pragma once

#include "model/events/EventBus.h"
#include "storage/NetTemplate.h"
#include "ui/KState.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QScrollArea;

// The pointer entered (selected) or left a card of the grid whose hash is listHash.
struct NetTemplateListSelectEvent : BusEvent {
    NetTemplateListSelectEvent(NetTemplate netTemplate, bool selected, int listHash)
        : netTemplate(std::move(netTemplate)), selected(selected), listHash(listHash) {}
    NetTemplate netTemplate;
    bool selected;
    int listHash;
};

// The card of one public cloud template: its thumbnail from the network over its name,
// labels per row and size. It reports the pointer entering and leaving it to its grid.
class NetTemplateItemV1 : public KState {
    Q_OBJECT
public:
    static constexpr int kRadius = 8;
    static constexpr int kInfoHeight = 64;

    NetTemplateItemV1(const NetTemplate &templ, int listHash, QWidget *parent = nullptr);

    const NetTemplate &netTemplate() const { return _template; }
    bool isHovered() const { return _isHovered; }
    // "50x30mm".
    static QString sizeText(const NetTemplate &templ);
    // The column count text at the right of the name; empty for one label per row.
    static QString columnText(const NetTemplate &templ);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    NetTemplate _template;
    int _listHash;
    bool _isHovered = false;
    QWidget *_thumbnail;
};

// A grid of public cloud templates. A double click downloads a template and opens it in
// an editor tab; a right click (or a left click while Ctrl is held) opens the context
// menu of the card under the pointer: download and share for everyone, edit and delete
// too for the administrators who manage the template, "Buy" where it has a purchase link.
class NetTemplateListV1Page : public KState {
    Q_OBJECT
public:
    using Action = std::function<void(const NetTemplate &)>;

    static constexpr int kMaxCellWidth = 240;
    static constexpr int kCrossSpacing = 18;
    static constexpr int kMainSpacing = 18;
    static constexpr qreal kAspect = 0.6; // width : height

    NetTemplateListV1Page(QList<NetTemplate> templateList, Action onDelete, Action onShare, Action onEdit,
                          QWidget *parent = nullptr);

    void setTemplateList(QList<NetTemplate> templateList);
    const QList<NetTemplate> &templateList() const { return _templates; }
    // The grid's hash that its cards carry in their hover events.
    int listHash() const { return _listHash; }
    std::optional<NetTemplate> hovered() const { return _hovered; }
    QList<NetTemplateItemV1 *> cards() const { return _cards; }
    QWidget *badgeOf(int index) const { return _badges.value(index); }

    // Who may manage a template: a super administrator every one, a vendor administrator
    // those of the own vendor.
    static bool isAdmin(const NetTemplate &templ);
    // The context menu's entries for a template, as translation keys in order; "share"
    // only where sharing is offered.
    static QStringList menuKeys(const NetTemplate &templ, bool withShare = true);
    void handleOnPointerDown(const QPoint &globalPos, const NetTemplate &templ);
    void handleDownload(const NetTemplate &templ);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rebuild() override;

private:
    void layoutCells();

    QList<NetTemplate> _templates;
    Action _onDelete;
    Action _onShare;
    Action _onEdit;
    int _listHash;
    std::optional<NetTemplate> _hovered;
    QScrollArea *_scroll;
    QWidget *_content;
    QList<NetTemplateItemV1 *> _cards;
    QList<QWidget *> _badges;
    EventSubscription _eventBus;
};
