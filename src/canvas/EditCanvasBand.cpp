// Rubber-band selection: a drag on the empty canvas selects what lies inside the band.
#include "EditCanvas.h"

#include "model/ScreenUtils.h"
#include "ui/ThemeModelColors.h"

#include <QPainter>

void EditCanvas::startBand(const QPointF &widgetPoint)
{
    _circleStart = _circleEnd = widgetPoint;
}

bool EditCanvas::moveBand(const QPointF &widgetPoint, Qt::MouseButtons buttons)
{
    // A secondary drag or an armed kind starts no band. A press on the empty canvas clears
    // the selection first, unless the multi-select key keeps it: then the band adds to it.
    if (!(buttons & Qt::LeftButton) || buttons == Qt::RightButton || _armedType)
        return false;
    _circleEnd = widgetPoint;
    if (!_circling && (_selectedElements.empty() || !_singleSelectMode)) {
        _circling = true;
        _bandKeeps = _singleSelectMode ? std::vector<ElDataPtr>{} : _selectedElements;
    }
    if (!_circling)
        return false;
    const QPointF a = widgetToCanvas(_circleStart), b = widgetToCanvas(_circleEnd);
    circlingSelectedElement(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                            std::max(a.y(), b.y()));
    update();
    return true;
}

void EditCanvas::endBand()
{
    if (!_circling)
        return;
    _circling = false;
    _bandKeeps.clear();
    update();
}

void EditCanvas::circlingSelectedElement(double left, double top, double right, double bottom)
{
    // An element sticking out by less than a millimetre still counts as inside.
    const double m = ScreenUtils::mm1OrDefault();
    // Selecting adds while the band runs; the mode the user chose comes back after.
    const bool singleSelect = _singleSelectMode;
    _singleSelectMode = false;
    for (const ElDataPtr &el : std::vector<ElDataPtr>(_elements)) {
        if (el->type == ElementType::background)
            continue;
        const ElFrame &f = el->frame;
        const bool inside =
            f.x >= left - m && f.y >= top - m && f.x + f.width <= right + m && f.y + f.height <= bottom + m;
        if (inside && !el->state.isSelected) {
            handleElementSelect(el);
        } else if (!inside && isSelected(el->id)
                   && std::find(_bandKeeps.begin(), _bandKeeps.end(), el) == _bandKeeps.end()) {
            el->state.isSelected = false;
            const auto it = std::find(_selectedElements.begin(), _selectedElements.end(), el);
            if (it != _selectedElements.end())
                _selectedElements.erase(it);
            fireMenuPage();
        }
    }
    _singleSelectMode = singleSelect;
}

void EditCanvas::paintBand(QPainter &painter) const
{
    if (!_circling)
        return;
    const double sx = _circleStart.x(), sy = _circleStart.y(), ex = _circleEnd.x(), ey = _circleEnd.y();
    painter.save();
    painter.setPen(QPen(ThemeModelColors::primary_blue_black, 1));
    painter.drawLine(QPointF(sx, sy), QPointF(ex, sy));
    painter.drawLine(QPointF(sx, ey), QPointF(ex, ey));
    painter.drawLine(QPointF(sx, sy), QPointF(sx, ey));
    painter.drawLine(QPointF(ex, sy), QPointF(ex, ey));
    painter.restore();
}
