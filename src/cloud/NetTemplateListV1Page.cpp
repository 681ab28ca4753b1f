/*
 * Shows public cloud templates as a scrolling grid of cards and turns clicks on them into
 * downloads and menu actions. rebuild() makes one card per record and layoutCells() places them,
 * also when just the viewport is resized. A card reports hover over the event bus with its grid's
 * hash; the page keeps the record in _hovered, and a right click acts on it. Mouse events of the
 * cards reach the page through its event filter, which rebuild() installs on each card.
 */
#include "NetTemplateListV1Page.h"

#include "CloudRoles.h"
#include "TemplateTransfer.h"

#include "appservices/LaunchLink.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/ContextMenu.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr QRgb kThumbGround = 0xFFF0F0F0;
constexpr QRgb kThumbGroundHovered = 0xFFDDDDDD;
constexpr QRgb kNameColor = 0xFF1A1A1A;
constexpr QRgb kDetailColor = 0xFF888888;

class VendorBadge : public QLabel {
public:
    explicit VendorBadge(QWidget *parent) : QLabel(QStringLiteral("VENDOR"), parent)
    {
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        setFont(f);
        setStyleSheet(QStringLiteral("color: white; background: #FF9800; border-radius: 3px; padding: 1px 4px;"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages the badge, so it takes its size here, after the font and style sheet
        // that determine it; layoutCells() reads this width to place it.
        adjustSize();
    }
};

} // namespace

NetTemplateItemV1::NetTemplateItemV1(const NetTemplate &templ, int listHash, QWidget *parent)
    : KState(parent), _template(templ), _listHash(listHash)
{
    _thumbnail = new CacheWebImage(templ.thumbnail, CacheWebImage::Fit::contain, -1, this);
    // The picture lets the mouse through, since the page's filter recognises a double click by the
    // card being the watched object.
    _thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

QString NetTemplateItemV1::sizeText(const NetTemplate &templ)
{
    return QString::number(templ.widthInMM()) + QLatin1Char('x') + QString::number(templ.heightInMM()) +
           QStringLiteral("mm");
}

QString NetTemplateItemV1::columnText(const NetTemplate &templ)
{
    if (templ.colNum <= 1)
        return {};
    return I18n::tr(QStringLiteral("columnNum")) + QLatin1Char(' ') + QString::number(templ.colNum);
}

void NetTemplateItemV1::resizeEvent(QResizeEvent *)
{
    // A 236 by 393 card gives min(236, 329) = 236, so the picture is 220 by 220. On a very low
    // card side - 16 turns negative and is held at 0.
    const int side = qMin(width(), height() - kInfoHeight);
    _thumbnail->setGeometry(8, 8, width() - 16, qMax(0, side - 16));
}

void NetTemplateItemV1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int square = qMin(width(), height() - kInfoHeight);
    QPainterPath top;
    // The rounded shape reaches kRadius past the clip, so its lower corners are cut off and just
    // the upper ones look round. The white block below does the same upwards.
    top.addRoundedRect(QRectF(0, 0, width(), square + kRadius), kRadius, kRadius);
    p.save();
    p.setClipRect(QRect(0, 0, width(), square));
    p.fillPath(top, QColor::fromRgba(_isHovered ? kThumbGroundHovered : kThumbGround));
    p.restore();
    QPainterPath bottom;
    bottom.addRoundedRect(QRectF(0, square - kRadius, width(), height() - square + kRadius), kRadius, kRadius);
    p.save();
    p.setClipRect(QRect(0, square, width(), height() - square));
    p.fillPath(bottom, Qt::white);
    p.restore();

    QFont nameFont = font();
    nameFont.setPixelSize(15);
    QFont detailFont = font();
    detailFont.setPixelSize(13);
    const QString columns = columnText(_template);
    // The detail font has to be set before the text is measured, as fontMetrics() answers for the
    // painter's current font.
    p.setFont(detailFont);
    const int columnsWidth = columns.isEmpty() ? 0 : p.fontMetrics().horizontalAdvance(columns) + 8;
    const QRect nameRow(10, square + 8, width() - 20, 24);
    if (!columns.isEmpty()) {
        p.setPen(QColor::fromRgba(kDetailColor));
        p.drawText(nameRow, Qt::AlignRight | Qt::AlignVCenter, columns);
    }
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(kNameColor));
    const QString name = p.fontMetrics().elidedText(StringUtils::shownName(_template.name), Qt::ElideRight, nameRow.width() - columnsWidth);
    p.drawText(nameRow.adjusted(0, 0, -columnsWidth, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setFont(detailFont);
    p.setPen(QColor::fromRgba(kDetailColor));
    p.drawText(QRect(10, square + 34, width() - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, sizeText(_template));
}

void NetTemplateItemV1::setHovered(bool hovered)
{
    setState([this, hovered] { _isHovered = hovered; });
    // Qt sends the leave of one card before the enter of the next, so a move between cards first
    // clears the page's _hovered and then sets it to the new record.
    EventBusExt::getDefault().fire(NetTemplateListSelectEvent(_template, hovered, _listHash));
}

void NetTemplateItemV1::enterEvent(QEnterEvent *) { setHovered(true); }

void NetTemplateItemV1::leaveEvent(QEvent *) { setHovered(false); }

NetTemplateListV1Page::NetTemplateListV1Page(QList<NetTemplate> templateList, Action onDelete, Action onShare,
                                             Action onEdit, QWidget *parent)
    : KState(parent), _templates(std::move(templateList)), _onDelete(std::move(onDelete)), _onShare(std::move(onShare)),
      _onEdit(std::move(onEdit)), _listHash(int(qHash(quintptr(this))))
{
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _content = new QWidget;
    _content->installEventFilter(this);
    _scroll->setWidget(_content);
    // The number of columns depends on the viewport's width, which also changes when the vertical
    // scroll bar comes or goes, so watching the page's own size would not be enough.
    _scroll->viewport()->installEventFilter(this);
    // Other grids may share the bus, so an event counts here just when it carries this page's
    // hash.
    _eventBus = EventBusExt::getDefault().listen<NetTemplateListSelectEvent>(
        this, [this](const NetTemplateListSelectEvent &event) {
            if (event.listHash != _listHash) {
                kLog(QStringLiteral("非本页面选中事件，不进行监听"));
                return;
            }
            if (event.selected)
                _hovered = event.netTemplate;
            else
                _hovered.reset();
        });
    rebuild();
}

void NetTemplateListV1Page::setTemplateList(QList<NetTemplate> templateList)
{
    // The same records again keep the cards, and with them the card under the pointer.
    const auto same = [&] {
        // The comparison goes by position, so the same records in another order count as a new
        // list.
        if (templateList.size() != _templates.size())
            return false;
        for (int i = 0; i < templateList.size(); ++i)
            if (templateList[i].toJson() != _templates[i].toJson())
                return false;
        return true;
    };
    if (same())
        return;
    // _hovered holds a record of the old list; if kept, it would let a right click open a menu for
    // a template no longer shown.
    setState([this, list = std::move(templateList)] {
        _templates = list;
        _hovered.reset();
    });
}

bool NetTemplateListV1Page::isAdmin(const NetTemplate &templ) { return CloudRoles::mayManage(templ.vendorId); }

// With every condition met the order is edit, down, share, delete, templateShoppingPaper; with
// none met just down is left. A key added here needs its own branch in handleOnPointerDown(), or
// it falls into the purchase link case there.
QStringList NetTemplateListV1Page::menuKeys(const NetTemplate &templ, bool withShare)
{
    QStringList keys;
    const bool admin = isAdmin(templ);
    if (admin)
        keys << QStringLiteral("edit");
    keys << QStringLiteral("down");
    if (withShare)
        keys << QStringLiteral("share");
    if (admin)
        keys << QStringLiteral("delete");
    if (templ.purchaseLink && !templ.purchaseLink->isEmpty())
        keys << QStringLiteral("templateShoppingPaper");
    return keys;
}

void NetTemplateListV1Page::handleOnPointerDown(const QPoint &globalPos, const NetTemplate &templ)
{
    QList<ContextMenuEntry> entries;
    for (const QString &key : menuKeys(templ, bool(_onShare))) {
        if (!entries.isEmpty())
            entries << ContextMenuEntry::divider();
        std::function<void()> action;
        // The actions capture the template by value, because the caller passes the record inside
        // _hovered, which is reset when the pointer leaves the card, for instance towards the
        // menu.
        if (key == QLatin1String("edit"))
            action = [this, templ] {
                if (_onEdit)
                    _onEdit(templ);
            };
        else if (key == QLatin1String("down"))
            action = [this, templ] { handleDownload(templ); };
        else if (key == QLatin1String("share"))
            action = [this, templ] {
                if (_onShare)
                    _onShare(templ);
            };
        else if (key == QLatin1String("delete"))
            action = [this, templ] {
                if (_onDelete)
                    _onDelete(templ);
            };
        else
            action = [this, link = templ.purchaseLink.value_or(QString())] { LaunchLink::launcher(this, link); };
        entries << ContextMenuEntry::item(I18n::tr(key), action);
    }
    QWidget *top = window();
    (void)showCommonContextMenu(top, entries, top->mapFromGlobal(globalPos));
}

void NetTemplateListV1Page::handleDownload(const NetTemplate &templ)
{
    const auto wait = LoadingWait::show(QStringLiteral("Downloading..."));
    // Has to be in scope when the download starts, so that its requests join the group of the wait
    // window and can be stopped with it.
    const RequestGroup::Enter within(wait->requests());
    TemplateUtils::downloadNetTemplate(templ.url, TimeUtils::currentTimeMillis(),
                                       [wait](const Result<TemplateSet> &set) {
                                           // After a stop the reply is dropped: no toast appears
                                           // and no editor tab opens.
                                           if (wait->stopped())
                                               return;
                                           wait->end();
                                           if (!set) {
                                               toast(I18n::withReason(I18n::tr(QStringLiteral("downloadFailed")), set.error()), -1);
                                               return;
                                           }
                                           EventBusExt::getDefault().fire(
                                               TemplateEditEvent(std::make_shared<const TemplateSet>(*set)));
                                       });
}

bool NetTemplateListV1Page::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        layoutCells();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (asksForContextMenu(*mouse) && _hovered) {
            handleOnPointerDown(mouse->globalPosition().toPoint(), *_hovered);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (auto *card = qobject_cast<NetTemplateItemV1 *>(watched); card && mouse->button() == Qt::LeftButton) {
            handleDownload(card->netTemplate());
            return true;
        }
    }
    return KState::eventFilter(watched, event);
}

void NetTemplateListV1Page::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    _scroll->setGeometry(rect());
}

void NetTemplateListV1Page::rebuild()
{
    // deleteLater() keeps the old cards alive until control is back in the event loop, so a
    // rebuild may start from a card's own event. Until then they would stay visible, hence hide().
    for (NetTemplateItemV1 *old : std::as_const(_cards)) {
        old->hide();
        old->deleteLater();
    }
    _cards.clear();
    _badges.clear();
    const std::optional<QString> ownVendor = CloudRoles::userVendorId();
    const bool vendorAdmin = CloudRoles::isVendorAdmin();
    for (const NetTemplate &t : std::as_const(_templates)) {
        auto *card = new NetTemplateItemV1(t, _listHash, _content);
        card->installEventFilter(this);
        _cards << card;
        const bool badge = vendorAdmin && ownVendor && t.vendorId && *ownVendor == *t.vendorId;
        QWidget *mark = badge ? new VendorBadge(card) : nullptr;
        // A null entry for a card without a badge keeps _badges in step with _cards, as both are
        // read by the same index.
        _badges << mark;
        card->show();
    }
    layoutCells();
}

void NetTemplateListV1Page::layoutCells()
{
    const int width = _scroll->viewport()->width();
    // Rounds width / 258 (cell plus spacing) up, to at least 1. With 1000 pixels that is 1257 /
    // 258 = 4 columns, each (1000 - 54) / 4 = 236 wide, and 236 / 0.6 gives a height of 393.
    const int columns = qMax(1, (width + kCrossSpacing + kMaxCellWidth - 1) / (kMaxCellWidth + kCrossSpacing));
    const int cellWidth = qMax(60, (width - (columns - 1) * kCrossSpacing) / columns);
    const int cellHeight = int(cellWidth / kAspect);
    for (int i = 0; i < _cards.size(); ++i) {
        _cards[i]->setGeometry((i % columns) * (cellWidth + kCrossSpacing), (i / columns) * (cellHeight + kMainSpacing),
                               cellWidth, cellHeight);
        if (QWidget *badge = _badges.value(i))
            badge->move(cellWidth - badge->width() - 6, 6);
    }
    // Rounds up: 10 cards in 4 columns take 3 rows, and with cells 393 high the content is 3 * 411
    // - 18 = 1215 high, without spacing after the last row. An empty list would give -18, hence
    // the bound of 0.
    const int rows = (int(_cards.size()) + columns - 1) / columns;
    _content->resize(width, qMax(0, rows * (cellHeight + kMainSpacing) - kMainSpacing));
}
