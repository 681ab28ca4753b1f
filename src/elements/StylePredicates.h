#pragma once

#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"

// What views ask of a style instead of testing its class.
namespace StylePredicates {
inline bool isTextStyle(const ElStyle *style) { return dynamic_cast<const ElTextStyle *>(style) != nullptr; }
inline bool isBarcodeStyle(const ElStyle *style) { return dynamic_cast<const ElBarcodeStyle *>(style) != nullptr; }
inline bool isShapeStyle(const ElStyle *style) { return dynamic_cast<const ElShapeStyle *>(style) != nullptr; }
// The shape style derives from the line style but is sized freely.
inline bool isLineStyle(const ElStyle *style)
{
    return dynamic_cast<const ElLineStyle *>(style) && !isShapeStyle(style);
}
inline bool isFreeSize(const ElStyle *style) { return !isTextStyle(style) && !isLineStyle(style); }
inline bool isUniformScale(const ElStyle *style)
{
    if (const auto *qr = dynamic_cast<const ElQRCodeStyle *>(style))
        return qr->isUniformScale();
    if (const auto *image = dynamic_cast<const ElImageStyle *>(style))
        return image->isUniformScale();
    return false;
}
} // namespace StylePredicates
