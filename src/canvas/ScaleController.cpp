#include "ScaleController.h"

#include "elements/ElKindPainter.h"

#include <algorithm>

// Pictures are decoded for the canvas at its highest zoom, 8 device pixels a millimetre at zoom 1.
static_assert(ScaleController::kMaxScale * 8 <= ElKindPainter::kPicturePixelsPerMm);

void ScaleController::setValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    emit valueChanged(value);
}

double ScaleController::clamp(double zoom) const
{
    if (zoom > kMaxScale)
        return kMaxScale;
    if (zoom < minScale)
        return minScale;
    return zoom;
}

void TranslateController::setValue(const QPointF &value)
{
    if (value == _value)
        return;
    _value = value;
    emit valueChanged(value);
}
