#include "barcode/LinkQRPainter.h"

#include "barcode/BarcodePainter.h"

#include "model/Log.h"

#include <QPainter>

bool LinkQRPainter::accepts(const QString &link)
{
    if (_checked != link) {
        _checked = link;
        try {
            _symbology.verify(link);
            _accepted = true;
        } catch (const BarcodeException &e) {
            // The message of a long link lists every byte; its start says enough.
            kLog(QStringLiteral("Barcode Widget: ") + e.message().left(200));
            _accepted = false;
        }
    }
    return _accepted;
}

bool LinkQRPainter::paint(QPainter &painter, const QRectF &box, const QString &link)
{
    if (!accepts(link)) {
        paintErrorMark(painter, box);
        return false;
    }
    BarcodePaintOptions options;
    options.millimetre = 1;
    return paintBarcode(painter, box, _symbology, link, options);
}
