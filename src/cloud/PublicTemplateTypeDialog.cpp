/*
 * Lets the user pick a public template category from two lists side by side, groups at the left
 * and the chosen group's sub types at the right. The dialog works with list positions: a tap
 * updates _group or _type, reports both through _onChanged and rebuilds the rows. categoryIds()
 * turns such a pair into server ids by way of the shared group cache. The constructor only reads
 * that cache, so loadGroups() should have filled it before a dialog is made;
 * chooseUploadCategory() joins the chooser, an alert and the translation into ids.
 */
#include "PublicTemplateTypeDialog.h"

#include "TemplateRequest.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBorderGrey = 0xFFDDDDDD;
constexpr QRgb kTypeGround = 0xFFF7F7F7;
constexpr QRgb kNearBlack = 0xFF1A1A1A;
constexpr int kCorner = 4;
constexpr int kMaxTypesWithoutBar = 5;

// One row of either list; it paints its own look.
class CategoryRow : public QWidget {
public:
    enum class Kind { group, type };
    CategoryRow(Kind kind, const QString &name, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _kind(kind), _name(name), _selected(selected), _onTap(std::move(onTap))
    {
        setFixedHeight(PublicTemplateTypeDialog::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        if (_kind == Kind::group) {
            if (_selected)
                p.fillRect(rect(), ThemeModelColors::primary_blue_black);
            p.setPen(_selected ? QColor(Qt::white) : QColor::fromRgba(kNearBlack));
            p.drawText(rect(), Qt::AlignCenter, _name);
            // The triangle mark at the right, 6 high, pointing to the sub types.
            const QColor mark = _selected ? QColor(Qt::white) : ThemeModelColors::primary_blue_black;
            // In a row 300 px wide cx is 286: the triangle's back edge stands at 283 and its tip
            // at 287, 13 px from the right border.
            const qreal cx = width() - 14, cy = height() / 2.0;
            QPainterPath tri;
            tri.moveTo(cx - 3, cy - 3);
            tri.lineTo(cx + 1, cy);
            tri.lineTo(cx - 3, cy + 3);
            tri.closeSubpath();
            if (_selected)
                p.fillPath(tri, mark);
            else
                p.strokePath(tri, QPen(mark, 1));
            p.setPen(QPen(QColor::fromRgba(kBorderGrey), 0.5));
            // The pen is 0.5 wide and centred on the line, so a quarter pixel up keeps it inside
            // the row: at height 40 it covers 39.5 to 40.
            p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
            // Group rows are finished here; what follows draws the sub type rows only.
            return;
        }
        // 15 px space, the 8 px mark, then the name.
        const QRectF markBox(15, height() / 2.0 - 4, 8, 8);
        p.setPen(QPen(ThemeModelColors::primary_blue_black, 1));
        p.setBrush(_selected ? ThemeModelColors::primary_blue_black : QColor(Qt::transparent));
        p.drawEllipse(markBox);
        p.setPen(_selected ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kNearBlack));
        // The name is centred in what remains right of the first 30 px, not in the whole row: at
        // 300 px its middle is at 165. The mark ends at 23, which leaves 7 px between.
        p.drawText(rect().adjusted(30, 0, 0, 0), Qt::AlignCenter, _name);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    Kind _kind;
    QString _name;
    bool _selected;
    std::function<void()> _onTap;
};

// One list of the chooser; style paints its ground. It goes on the list's own content:
// a ground on the scroll area stays hidden behind the viewport.
QScrollArea *listArea(QWidget *parent, QVBoxLayout *&column, const QString &style)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("categoryList"));
    // The selector names the content alone; a bare style would be passed on to the rows inside it
    // as well.
    inner->setStyleSheet(QStringLiteral("#categoryList { %1 }").arg(style));
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

PublicTemplateTypeDialog::PublicTemplateTypeDialog(OnChanged onChanged, QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged))
{
    // Without cached groups both lists stay empty; nothing is fetched from here.
    if (const auto &cached = CloudCaches::publicGroupList())
        _groups = *cached;
    // Up to 600 wide: inside an alert it takes the width the alert's padding leaves.
    setFixedHeight(kHeight);
    setMinimumWidth(kWidth / 2);
    setMaximumWidth(kWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The first arg() fills both %1 and the second both %2, so "left" and 4 give
    // "border-top-left-radius: 4px; border-bottom-left-radius: 4px;".
    const QString corners = QStringLiteral("border-top-%1-radius: %2px; border-bottom-%1-radius: %2px;");
    QScrollArea *groups = listArea(this, _groupColumn,
                                   QStringLiteral("background: white; ") + corners.arg(QStringLiteral("left")).arg(kCorner));
    // The border belongs to the area and the ground to its content, so both need the same rounded
    // corners.
    groups->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid %1; %2 }")
                              .arg(QColor::fromRgba(kBorderGrey).name(), corners.arg(QStringLiteral("left")).arg(kCorner)));
    groups->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _typeScroll = listArea(this, _typeColumn,
                           QStringLiteral("background: %1; ").arg(QColor::fromRgba(kTypeGround).name()) +
                               corners.arg(QStringLiteral("right")).arg(kCorner));
    row->addWidget(groups, 1);
    row->addWidget(_typeScroll, 1);
    // Draws the starting choice without calling _onChanged, so a caller has to assume a start of
    // its own until the first tap.
    rebuild();
}

void PublicTemplateTypeDialog::tapGroup(int index)
{
    // A tap on the group already chosen is ignored; otherwise it would throw the chosen sub type
    // back to the first.
    if (index == _group || index < 0 || index >= _groups.size())
        return;
    _group = index;
    // The old position belongs to the former group's sub types and may not exist in the new one.
    // Position 0 is reported even for a group without sub types; categoryIds() gives type id 0 for
    // it.
    _type = 0;
    if (_onChanged)
        _onChanged(_group, 0);
    rebuild();
}

void PublicTemplateTypeDialog::tapType(int index)
{
    if (_group < 0 || _group >= _groups.size())
        return;
    const auto &sub = _groups[_group].subList;
    if (!sub || index < 0 || index >= sub->size())
        return;
    _type = index;
    if (_onChanged)
        _onChanged(_group, _type);
    rebuild();
}

void PublicTemplateTypeDialog::rebuild()
{
    // A row may be running its own tap: it goes once the tap has returned.
    for (QWidget *old : _groupRows + _typeRows) {
        old->hide();
        old->deleteLater();
    }
    _groupRows.clear();
    _typeRows.clear();
    // Only the layout items, among them the closing stretch, are deleted here; the rows themselves
    // go through deleteLater() above.
    for (QVBoxLayout *column : {_groupColumn, _typeColumn})
        while (QLayoutItem *item = column->takeAt(0))
            delete item;
    for (int i = 0; i < _groups.size(); ++i) {
        auto *r = new CategoryRow(CategoryRow::Kind::group, _groups[i].name, i == _group, [this, i] { tapGroup(i); },
                                  _groupColumn->parentWidget());
        _groupColumn->addWidget(r);
        _groupRows << r;
    }
    _groupColumn->addStretch(1);
    // A lasting empty value lets sub refer to an existing object in both cases, without a copy of
    // the list.
    static const std::optional<QList<SubList>> none;
    const auto &sub = _group >= 0 && _group < _groups.size() ? _groups[_group].subList : none;
    const int count = sub ? int(sub->size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto *r = new CategoryRow(CategoryRow::Kind::type, sub->at(i).name, i == _type, [this, i] { tapType(i); },
                                  _typeColumn->parentWidget());
        _typeColumn->addWidget(r);
        _typeRows << r;
    }
    _typeColumn->addStretch(1);
    // Up to 5 sub types the bar is switched off; from the sixth on it appears if the rows do not
    // fit.
    _typeScroll->setVerticalScrollBarPolicy(count > kMaxTypesWithoutBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// With a filled cache onReady runs before this call returns, otherwise once the server has
// answered. It is not called at all on a failure, on an empty answer or when context has been
// destroyed meanwhile.
void PublicTemplateTypeDialog::loadGroups(QObject *context,
                                          std::function<void(const QList<ListGroupEntity> &groups)> onReady)
{
    if (const auto &cached = CloudCaches::publicGroupList(); cached && !cached->isEmpty()) {
        onReady(*cached);
        return;
    }
    QPointer<QObject> guard(context);
    TemplateRequest::getPublicTemplateGroups(
        [guard, onReady](const QList<ListGroupEntity> &groups) {
            if (groups.isEmpty())
                return;
            // Stored before the guard is tested, so the answer is kept for later callers even if
            // this one is gone.
            CloudCaches::publicGroupList() = groups;
            if (guard)
                onReady(groups);
        },
        [](int, const QString &message) { toast(message, -1); });
}

// If the group at position 1 has id 7 and sub types 31 and 32, then (1, 1) gives (7, 32) and (1,
// 5) gives (7, 0). A bad group position or an empty cache gives no value. The positions fit only
// while the cache keeps the order the dialog showed.
std::optional<std::pair<int, int>> PublicTemplateTypeDialog::categoryIds(int groupIndex, int typeIndex)
{
    const auto &groups = CloudCaches::publicGroupList();
    if (!groups || groupIndex < 0 || groupIndex >= groups->size())
        return std::nullopt;
    const ListGroupEntity &g = groups->at(groupIndex);
    const bool hasType = g.subList && typeIndex >= 0 && typeIndex < g.subList->size();
    return std::make_pair(g.id, hasType ? g.subList->at(typeIndex).id : 0);
}

void PublicTemplateTypeDialog::chooseUploadCategory(QWidget *context, std::function<void(int groupId, int typeId)> onSure)
{
    // Shared by the chooser's callback, which writes it, and the button's, which reads it; both
    // outlive this function. The start at (0, 0) means that confirming without a tap takes the
    // first group and its first sub type.
    auto chosen = std::make_shared<std::pair<int, int>>(0, 0);
    auto *chooser = new PublicTemplateTypeDialog([chosen](int g, int t) { *chosen = {g, t}; });
    AlertDialogOptions options;
    options.rightButtonCallBack = [chosen, onSure] {
        // The positions become ids only on confirmation; if they name no group, onSure is not
        // called.
        if (const auto ids = categoryIds(chosen->first, chosen->second))
            onSure(ids->first, ids->second);
    };
    showAlertDialog(context, I18n::tr(QStringLiteral("selectUploadCategory")), chooser, options);
}
