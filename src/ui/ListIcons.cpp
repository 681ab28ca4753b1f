#include "ListIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace {

using Drawer = std::function<void(QPainter &, const QRectF &, const QColor &)>;

QPen linePen(const QRectF &r, const QColor &c) { return QPen(c, qMax(1.0, r.width() / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPointF at(const QRectF &r, qreal x, qreal y) { return {r.left() + r.width() * x, r.top() + r.height() * y}; }

void folderShape(QPainter &p, const QRectF &r, const QColor &back, const QColor &front)
{
    QPainterPath tab;
    tab.moveTo(at(r, 0.06, 0.22));
    tab.lineTo(at(r, 0.38, 0.22));
    tab.lineTo(at(r, 0.46, 0.32));
    tab.lineTo(at(r, 0.94, 0.32));
    tab.lineTo(at(r, 0.94, 0.84));
    tab.lineTo(at(r, 0.06, 0.84));
    tab.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawPath(tab);
    p.setBrush(front);
    p.drawRoundedRect(QRectF(at(r, 0.06, 0.38), at(r, 0.94, 0.86)), r.width() * 0.04, r.width() * 0.04);
}

void folder(QPainter &p, const QRectF &r, const QColor &)
{
    folderShape(p, r, QColor(0xF5, 0xB7, 0x3B), QColor(0xFF, 0xCB, 0x5C));
}

void newFolder(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(at(r, 0.9, 0.5));
    path.lineTo(at(r, 0.9, 0.84));
    path.lineTo(at(r, 0.08, 0.84));
    path.lineTo(at(r, 0.08, 0.18));
    path.lineTo(at(r, 0.38, 0.18));
    path.lineTo(at(r, 0.46, 0.3));
    path.lineTo(at(r, 0.6, 0.3));
    p.drawPath(path);
    p.drawLine(at(r, 0.8, 0.1), at(r, 0.8, 0.4));
    p.drawLine(at(r, 0.65, 0.25), at(r, 0.95, 0.25));
}

void sort(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.drawLine(at(r, 0.3, 0.15), at(r, 0.3, 0.85));
    p.drawLine(at(r, 0.3, 0.15), at(r, 0.12, 0.35));
    p.drawLine(at(r, 0.7, 0.15), at(r, 0.7, 0.85));
    p.drawLine(at(r, 0.7, 0.85), at(r, 0.88, 0.65));
}

void multiple(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at(r, 0.28, 0.1), at(r, 0.9, 0.72)), 2, 2);
    QPainterPath back;
    back.moveTo(at(r, 0.2, 0.28));
    back.lineTo(at(r, 0.1, 0.28));
    back.lineTo(at(r, 0.1, 0.9));
    back.lineTo(at(r, 0.72, 0.9));
    back.lineTo(at(r, 0.72, 0.8));
    p.drawPath(back);
    p.drawLine(at(r, 0.59, 0.6), at(r, 0.59, 0.24));
    p.drawLine(at(r, 0.59, 0.24), at(r, 0.45, 0.38));
    p.drawLine(at(r, 0.59, 0.24), at(r, 0.73, 0.38));
}

void cross(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.drawLine(at(r, 0.25, 0.25), at(r, 0.75, 0.75));
    p.drawLine(at(r, 0.75, 0.25), at(r, 0.25, 0.75));
}

void clearText(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c.isValid() ? c : QColor(0xC0, 0xC4, 0xCC));
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    cross(p, r.adjusted(r.width() * 0.12, r.height() * 0.12, -r.width() * 0.12, -r.height() * 0.12), Qt::white);
}

void trash(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(r, 0.12, 0.22), at(r, 0.88, 0.22));
    p.drawLine(at(r, 0.38, 0.1), at(r, 0.62, 0.1));
    QPainterPath bin;
    bin.moveTo(at(r, 0.22, 0.22));
    bin.lineTo(at(r, 0.28, 0.9));
    bin.lineTo(at(r, 0.72, 0.9));
    bin.lineTo(at(r, 0.78, 0.22));
    p.drawPath(bin);
    p.drawLine(at(r, 0.43, 0.38), at(r, 0.43, 0.74));
    p.drawLine(at(r, 0.57, 0.38), at(r, 0.57, 0.74));
}

void edit(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    QPainterPath pen;
    pen.moveTo(at(r, 0.2, 0.8));
    pen.lineTo(at(r, 0.24, 0.6));
    pen.lineTo(at(r, 0.68, 0.16));
    pen.lineTo(at(r, 0.84, 0.32));
    pen.lineTo(at(r, 0.4, 0.76));
    pen.closeSubpath();
    p.drawPath(pen);
    p.drawLine(at(r, 0.12, 0.92), at(r, 0.88, 0.92));
}

void print(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(at(r, 0.28, 0.1), at(r, 0.72, 0.34)));
    p.drawRoundedRect(QRectF(at(r, 0.1, 0.34), at(r, 0.9, 0.72)), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at(r, 0.28, 0.56), at(r, 0.72, 0.9)));
}

void calendar(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at(r, 0.12, 0.2), at(r, 0.88, 0.9)), 2, 2);
    p.drawLine(at(r, 0.12, 0.4), at(r, 0.88, 0.4));
    p.drawLine(at(r, 0.34, 0.1), at(r, 0.34, 0.28));
    p.drawLine(at(r, 0.66, 0.1), at(r, 0.66, 0.28));
    p.drawLine(at(r, 0.3, 0.6), at(r, 0.7, 0.6));
    p.drawLine(at(r, 0.3, 0.75), at(r, 0.55, 0.75));
}

void chevronRight(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(linePen(r, c));
    p.drawLine(at(r, 0.4, 0.25), at(r, 0.62, 0.5));
    p.drawLine(at(r, 0.62, 0.5), at(r, 0.4, 0.75));
}

void newTag(QPainter &p, const QRectF &r, const QColor &)
{
    // A red ribbon with "NEW"; the box is 20 px high and about twice as wide.
    QPainterPath ribbon;
    ribbon.moveTo(r.topLeft());
    ribbon.lineTo(r.topRight());
    ribbon.lineTo(at(r, 0.88, 0.5));
    ribbon.lineTo(r.bottomRight());
    ribbon.lineTo(r.bottomLeft());
    ribbon.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0x6C, 0x6C));
    p.drawPath(ribbon);
    QFont f = p.font();
    f.setPixelSize(int(r.height() * 0.6));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left(), r.top(), r.width() * 0.88, r.height()), Qt::AlignCenter, QStringLiteral("NEW"));
}

void errorPicture(QPainter &p, const QRectF &r, const QColor &)
{
    const QColor grey(0xC8, 0xCB, 0xD2);
    p.setPen(QPen(grey, qMax(1.0, r.width() / 30.0)));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = QRectF(at(r, 0.22, 0.28), at(r, 0.78, 0.72));
    p.drawRoundedRect(frame, 3, 3);
    QPainterPath hill;
    hill.moveTo(at(r, 0.26, 0.68));
    hill.lineTo(at(r, 0.42, 0.5));
    hill.lineTo(at(r, 0.54, 0.62));
    hill.lineTo(at(r, 0.62, 0.54));
    hill.lineTo(at(r, 0.74, 0.68));
    p.drawPath(hill);
    p.drawEllipse(at(r, 0.64, 0.38), r.width() * 0.04, r.width() * 0.04);
}

void noTemplates(QPainter &p, const QRectF &r, const QColor &)
{
    folderShape(p, r, QColor(0xE4, 0xE7, 0xED), QColor(0xEE, 0xF0, 0xF4));
}

const std::map<QString, Drawer> &drawers()
{
    static const std::map<QString, Drawer> table = {
        {QStringLiteral("ic_folder"), folder},
        {QStringLiteral("ic_new_folder"), newFolder},
        {QStringLiteral("ic_sort"), sort},
        {QStringLiteral("ic_template_multiple"), multiple},
        {QStringLiteral("ic_search_clear_text"), clearText},
        {QStringLiteral("ic_search_clear"), trash},
        {QStringLiteral("ic_close"), cross},
        {QStringLiteral("ic_menu_edit"), edit},
        {QStringLiteral("ic_menu_print"), print},
        {QStringLiteral("ic_date_range"), calendar},
        {QStringLiteral("ic_chevron_right"), chevronRight},
        {QStringLiteral("new_template_tag"), newTag},
        {QStringLiteral("ic_error"), errorPicture},
        {QStringLiteral("ico_template_no"), noTemplates},
    };
    return table;
}

} // namespace

namespace ListIcons {

bool has(const QString &name) { return drawers().count(name) > 0; }

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    const auto it = drawers().find(name);
    if (it == drawers().end())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    it->second(painter, box, color.isValid() ? color : QColor(0x66, 0x66, 0x66));
    painter.restore();
}

} // namespace ListIcons
