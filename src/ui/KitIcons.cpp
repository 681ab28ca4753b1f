#include "KitIcons.h"

#include "Assets.h"
#include "PanelIcons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

QPixmap KitIcons::picture(const QString &name)
{
    QPixmap p = assetPixmap(name);
    if (p.isNull() && !name.isEmpty() && QFileInfo::exists(name))
        p = QPixmap(name);
    return p;
}

void KitIcons::paintTriangle(QPainter &painter, const QRectF &rect, bool up, const QColor &color)
{
    // The material arrow_drop glyph: a triangle half as high as wide in the middle of its box.
    const qreal s = qMin(rect.width(), rect.height());
    const QPointF c = rect.center();
    const qreal halfW = s * 0.29;
    const qreal halfH = s * 0.16;
    QPainterPath path;
    if (up) {
        path.moveTo(c.x() - halfW, c.y() + halfH);
        path.lineTo(c.x() + halfW, c.y() + halfH);
        path.lineTo(c.x(), c.y() - halfH);
    } else {
        path.moveTo(c.x() - halfW, c.y() - halfH);
        path.lineTo(c.x() + halfW, c.y() - halfH);
        path.lineTo(c.x(), c.y() + halfH);
    }
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

void KitIcons::paintChevronDown(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const qreal s = qMin(rect.width(), rect.height());
    const QPointF c = rect.center();
    QPainterPath path;
    path.moveTo(c.x() - s * 0.25, c.y() - s * 0.12);
    path.lineTo(c.x(), c.y() + s * 0.13);
    path.lineTo(c.x() + s * 0.25, c.y() - s * 0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax<qreal>(1.5, s / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void KitIcons::paintHint(QPainter &painter, const QRectF &rect, const QColor &color)
{
    // A ring with a question mark, the usual "more about this" sign.
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax<qreal>(1.0, s / 12.0);
    painter.setPen(QPen(color, w));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    QFont f = painter.font();
    f.setPixelSize(qMax(1, qRound(s * 0.72)));
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

void KitIcons::paintFontManage(QPainter &painter, const QRectF &rect, const QColor &color)
{
    // A capital A beside a small gear tooth row: fonts plus settings.
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont f = painter.font();
    f.setPixelSize(qMax(1, qRound(s * 0.9)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(box.adjusted(0, 0, -s * 0.25, 0), Qt::AlignCenter, QStringLiteral("A"));
    const QRectF gear(box.right() - s * 0.42, box.bottom() - s * 0.42, s * 0.4, s * 0.4);
    painter.setPen(QPen(color, qMax<qreal>(1.0, s / 10.0)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(gear);
    painter.restore();
}

void KitIcons::paintWarning(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    QFont f = painter.font();
    f.setPixelSize(qMax(1, qRound(s * 0.75)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("!"));
    painter.restore();
}

bool KitIcons::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint)
{
    const QPixmap p = picture(name);
    if (!p.isNull()) {
        QSizeF size = p.deviceIndependentSize();
        size.scale(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - size.width() / 2,
                            rect.center().y() - size.height() / 2, size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (tint.isValid()) {
            // Tint over the picture's own shape (source-atop).
            QPixmap tinted(p.size());
            tinted.fill(Qt::transparent);
            QPainter tp(&tinted);
            tp.drawPixmap(0, 0, p);
            tp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            tp.fillRect(tinted.rect(), tint);
            tp.end();
            painter.drawPixmap(target, tinted, tinted.rect());
        } else {
            painter.drawPixmap(target, p, p.rect());
        }
        painter.restore();
        return true;
    }
    const QColor c = tint.isValid() ? tint : QColor::fromRgba(0xFF666666);
    if (name.endsWith(QLatin1String("ico_hint.png"))) {
        paintHint(painter, rect, c);
        return true;
    }
    if (name.endsWith(QLatin1String("ic_font_manage.png"))) {
        paintFontManage(painter, rect, tint.isValid() ? tint : QColor::fromRgba(0xFF397CE8));
        return true;
    }
    if (name.endsWith(QLatin1String("ic_bar_warning.png"))) {
        paintWarning(painter, rect, QColor::fromRgba(0xFFF5A623));
        return true;
    }
    if (name.endsWith(QLatin1String("ic_bar_error.png"))) {
        paintWarning(painter, rect, QColor::fromRgba(0xFFF56C6C));
        return true;
    }
    return PanelIcons::paint(painter, rect, name, tint);
}
