#pragma once

#include "barcode/QRCode.h"

#include <QString>

class QPainter;
class QRectF;

// The QR code of a link that comes from outside and that no content check has judged (a
// vendor's app link): at level M, fitted to its box. The link is checked once per text,
// not at every repaint; one the code cannot hold shows the error mark in the code's place.
class LinkQRPainter {
public:
    // Answers whether the link's code was drawn.
    bool paint(QPainter &painter, const QRectF &box, const QString &link);
    bool accepts(const QString &link);

private:
    BarcodeQR _symbology{std::nullopt, BarcodeQRCorrectionLevel::medium};
    std::optional<QString> _checked;
    bool _accepted = false;
};
