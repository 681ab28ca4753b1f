#include "ScalePainter.h"

#include "model/ScreenUtils.h"

#include <QFont>
#include <QPainter>

namespace {

const QColor kCanvasGrey = QColor::fromRgba(0xFFE4E4E4);
const QColor kInk(0, 0, 0, 222);         // black at 87 %
const QColor kSelection(0x19, 0x76, 0xD2, 48); // a translucent blue
constexpr double kBase = 3;
constexpr double kMinorEnd = 8, kFiveEnd = 10, kTenEnd = 13;
constexpr double kNumberGap = 2, kNumberTop = 8;
constexpr int kFontSize = 8;

} // namespace

double ScalePainter::zeroAt(double boxLength) const
{
    const double s = ScreenUtils::mm1OrDefault() * _zoom.value();
    const QPointF t = _translation.value();
    return (boxLength - _length * s) / 2 + (_isVertical ? t.y() : t.x());
}

std::vector<ScalePainter::Tick> ScalePainter::ticks(double boxLength) const
{
    const double s = ScreenUtils::mm1OrDefault() * _zoom.value();
    const double x0 = zeroAt(boxLength);
    std::vector<Tick> out;
    for (int i = 0; i <= _length; ++i) {
        const double at = x0 + i * s;
        if (i % 10 == 0)
            out.push_back({at, kTenEnd, i});
        else if (i % 5 == 0)
            out.push_back({at, kFiveEnd, std::nullopt});
        else if (s > kMinorTickMinSpacing)
            out.push_back({at, kMinorEnd, std::nullopt});
    }
    return out;
}

std::optional<std::pair<double, double>> ScalePainter::band(double boxLength) const
{
    if (!_selectedStart || !_selectedSize)
        return std::nullopt;
    const double z = _zoom.value();
    const double extent = _isVertical ? _selectedSize->height() : _selectedSize->width();
    return std::pair{zeroAt(boxLength) + *_selectedStart * z, extent * z};
}

void ScalePainter::paint(QPainter &painter, const QSizeF &box) const
{
    const double along = _isVertical ? box.height() : box.width();
    const double across = _isVertical ? box.width() : box.height();
    // Draws on a horizontal ruler; the vertical one swaps the axes.
    const auto point = [this](double a, double c) { return _isVertical ? QPointF(c, a) : QPointF(a, c); };
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), box), kCanvasGrey);
    if (const auto b = band(along)) {
        painter.setPen(QPen(kSelection, across, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(point(b->first, across / 2), point(b->first + b->second, across / 2));
    }
    QFont font = painter.font();
    font.setPixelSize(kFontSize);
    painter.setFont(font);
    painter.setPen(QPen(kInk, 1));
    const std::vector<Tick> marks = ticks(along);
    for (const Tick &t : marks) {
        painter.drawLine(point(t.at, kBase), point(t.at, t.end));
        if (!t.number)
            continue;
        const QString text = QString::number(*t.number);
        if (_isVertical) {
            // Turned a quarter counter-clockwise, so it reads upward from above its tick.
            painter.save();
            painter.rotate(-90);
            painter.drawText(QRectF(kNumberGap - t.at, kNumberTop, 100, kFontSize + 4),
                             Qt::AlignLeft | Qt::AlignTop, text);
            painter.restore();
        } else {
            painter.drawText(QRectF(t.at + kNumberGap, kNumberTop, 100, kFontSize + 4), Qt::AlignLeft | Qt::AlignTop,
                             text);
        }
    }
    const double x0 = zeroAt(along);
    painter.drawLine(point(x0, kBase), point(x0 + _length * ScreenUtils::mm1OrDefault() * _zoom.value(), kBase));
    painter.restore();
}
