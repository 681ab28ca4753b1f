#include "barcode/BarcodePainter.h"

#include "barcode/Ean.h"
#include "barcode/EanCombination.h"
#include "barcode/Upc.h"

#include "model/I18n.h"
#include "model/Log.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr QRgb kErrorRed = 0xFFFF5252;

BarcodeTextAlign alignOf(int alignment)
{
    return alignment == 0 ? BarcodeTextAlign::left
                          : alignment == 2 ? BarcodeTextAlign::right : BarcodeTextAlign::center;
}

// The EAN and UPC families place their digits in their own boxes.
bool placesDigitsInBoxes(const Barcode &code)
{
    return dynamic_cast<const BarcodeEan13 *>(&code) || dynamic_cast<const BarcodeEan8 *>(&code)
        || dynamic_cast<const BarcodeUpcA *>(&code) || dynamic_cast<const BarcodeUpcE *>(&code)
        || dynamic_cast<const BarcodeEanAddOnCombination *>(&code);
}

// The size at which the digits fit the box width, at most pixelSize.
int fittingPixelSize(const QFont &font, int pixelSize, const QString &text, double boxWidth)
{
    QFont f = font;
    const auto advance = [&f, &text](int size) {
        f.setPixelSize(size);
        return QFontMetricsF(f).horizontalAdvance(text);
    };
    const double natural = advance(pixelSize);
    if (natural <= boxWidth)
        return pixelSize;
    // Advances grow nearly in proportion to the size; hinting may leave a pixel over.
    int size = std::max(1, int(std::floor(pixelSize * boxWidth / natural)));
    while (size > 1 && advance(size) > boxWidth)
        --size;
    return size;
}

void paintText(QPainter &p, const QPointF &origin, const BarcodeText &t, int pixelSize, const Barcode &code,
               const BarcodePaintOptions &o)
{
    QFont font = o.font;
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    const double w = t.width;
    // The natural one-line width; a code text never wraps.
    const double c = std::ceil(std::min(metrics.horizontalAdvance(t.text), 300 * o.millimetre));
    double e = t.left;
    double boxWidth = w;
    Qt::Alignment align = t.align == BarcodeTextAlign::left ? Qt::AlignLeft
                          : t.align == BarcodeTextAlign::right ? Qt::AlignRight : Qt::AlignHCenter;
    const bool isbnCaption = dynamic_cast<const BarcodeIsbn *>(&code) && t.top == 0;
    if (isbnCaption) {
        e = t.left - (c - w) / 2;
        boxWidth = c;
    } else if (!placesDigitsInBoxes(code)) {
        boxWidth = c;
        e = o.alignment == 1 ? t.left - (c - w) / 2 : o.alignment == 2 ? t.left - (c - w) : 0;
    }
    // The line sits a descent higher than its box (its ideographic baseline on the box's
    // alphabetic one), then a quarter millimetre lower to keep the digits clear of the bars.
    const double top = origin.y() + t.top - metrics.descent() + o.millimetre / 4;
    const QRectF rect(origin.x() + e, top, boxWidth, metrics.height());
    p.setFont(font);
    p.setPen(o.color);
    p.drawText(rect, int(align | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip, t.text);
}

// Saves the painter's state and puts it back however the painting ends.
class PainterState {
public:
    explicit PainterState(QPainter &p) : _p(p) { _p.save(); }
    ~PainterState() { _p.restore(); }
    PainterState(const PainterState &) = delete;
    PainterState &operator=(const PainterState &) = delete;

private:
    QPainter &_p;
};

bool paintElements(QPainter &p, const QRectF &box, const Barcode &code, const BarcodeElements &elements,
                   const BarcodePaintOptions &o)
{
    const PainterState state(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(o.color);
    try {
        std::vector<BarcodeText> texts;
        for (const BarcodeElement &element : elements.drawn()) {
            if (const BarcodeBar *bar = element.asBar()) {
                if (bar->black)
                    p.fillRect(QRectF(box.x() + bar->left, box.y() + bar->top, bar->width, bar->height), o.color);
            } else if (const BarcodeText *text = element.asText()) {
                texts.push_back(*text);
            }
        }
        const std::vector<int> sizes = captionPixelSizes(code, o.font, texts);
        for (size_t i = 0; i < texts.size(); ++i)
            paintText(p, box.topLeft(), texts[i], sizes[i], code, o);
    } catch (const BarcodeException &e) {
        // A content the symbology refuses shows no code; the log says why. Any other
        // failure is a fault, not a content, and passes on.
        kLog(QStringLiteral("Barcode Widget: ") + e.message());
        return false;
    }
    return true;
}

BarcodeOptions optionsFor(const BarcodePaintOptions &o)
{
    BarcodeOptions opts;
    opts.align = alignOf(o.alignment);
    opts.fontHeight = o.font.pixelSize() > 0 ? o.font.pixelSize() : o.font.pointSizeF();
    opts.textPadding = o.textPadding;
    opts.textPosition = o.textPosition;
    opts.textTopPadding = o.textTopPadding;
    return opts;
}

template <typename Make>
bool paintWith(QPainter &p, const QRectF &box, const Barcode &code, const BarcodePaintOptions &o, Make make)
{
    // A sample code in the place of data a scanner would read as that data, at a till or
    // in a store: nothing of it is drawn.
    if (o.error) {
        paintNoDataMark(p, box, o.millimetre, o.printed);
        return false;
    }
    try {
        return paintElements(p, box, code, make(), o);
    } catch (const BarcodeException &e) {
        kLog(QStringLiteral("Barcode Widget: ") + e.message());
        return false;
    }
}

} // namespace

bool BarcodePaintOptions::operator==(const BarcodePaintOptions &o) const
{
    return textPosition == o.textPosition && font == o.font && textPadding == o.textPadding
        && textTopPadding == o.textTopPadding && moduleWidth == o.moduleWidth && alignment == o.alignment
        && error == o.error && printed == o.printed && color == o.color && millimetre == o.millimetre;
}

bool paintBarcode(QPainter &p, const QRectF &box, const Barcode &code, const QString &text,
                  const BarcodePaintOptions &o)
{
    return paintWith(p, box, code, o, [&] {
        return code.make(text, box.width(), box.height(), o.moduleWidth, optionsFor(o));
    });
}

bool paintBarcodeBytes(QPainter &p, const QRectF &box, const Barcode &code, const QByteArray &bytes,
                       const BarcodePaintOptions &o)
{
    return paintWith(p, box, code, o, [&] {
        return code.makeBytes(bytes, box.width(), box.height(), o.moduleWidth, optionsFor(o));
    });
}

void paintErrorMark(QPainter &p, const QRectF &box, bool printed)
{
    const double w = box.width(), h = box.height();
    double s = h >= w ? w / 2 : h / 2 - 1;
    s = std::min(s, 15.0);
    const double r = s / 1.5;
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r + 1, r + 1);
    p.setBrush(printed ? QColor(Qt::black) : QColor::fromRgba(kErrorRed));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(c + QPointF(-r / 2, -r / 2), c + QPointF(r / 2, r / 2));
    p.drawLine(c + QPointF(r / 2, -r / 2), c + QPointF(-r / 2, r / 2));
    p.restore();
}

void paintErrorMark(QPainter &p, const QRectF &box, double millimetre, bool printed)
{
    const double f = millimetre > 0 ? millimetre / 8 : 1;
    p.save();
    p.translate(box.topLeft());
    p.scale(f, f);
    paintErrorMark(p, QRectF(0, 0, box.width() / f, box.height() / f), printed);
    p.restore();
}

std::vector<int> captionPixelSizes(const Barcode &code, const QFont &font, const std::vector<BarcodeText> &pieces,
                                   double unit)
{
    std::vector<int> sizes;
    sizes.reserve(pieces.size());
    for (const BarcodeText &t : pieces)
        sizes.push_back(std::max(1, int(std::lround(t.height / unit))));
    if (!placesDigitsInBoxes(code))
        return sizes;
    // One size for a line of digits (the pieces at one height): the one the narrowest fits.
    std::map<double, int> lineSize;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const BarcodeText &t = pieces[i];
        if (t.text.isEmpty() || !(t.height > 0) || !(t.width > 0))
            continue;
        const int fit = fittingPixelSize(font, sizes[i], t.text, t.width / unit);
        const auto [at, fresh] = lineSize.try_emplace(t.top, fit);
        if (!fresh)
            at->second = std::min(at->second, fit);
    }
    for (size_t i = 0; i < pieces.size(); ++i)
        if (const auto line = lineSize.find(pieces[i].top); line != lineSize.end())
            sizes[i] = std::min(sizes[i], line->second);
    return sizes;
}

void paintNoDataMark(QPainter &p, const QRectF &box, double millimetre, bool printed)
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double mm = millimetre > 0 ? millimetre : 8.0;
    const QColor color = printed ? QColor(Qt::black) : QColor::fromRgba(kErrorRed);
    const double stroke = std::min({mm / 4, box.width() / 4, box.height() / 4});
    const QRectF inner = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const PainterState state(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(inner);
    p.drawLine(inner.topLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomLeft());

    // The words, on white over the crossing, as large as a third of the box allows.
    const QString words = I18n::tr(QStringLiteral("barcodeNoData"));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(100);
    const double natural = QFontMetricsF(font).horizontalAdvance(words);
    if (!(natural > 0))
        return;
    const double size = std::min({box.height() / 3, 100 * box.width() * 0.7 / natural, 4 * mm});
    if (size < mm)
        return; // too small to read: the cross says enough
    font.setPixelSize(std::max(1, int(size)));
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(words), metrics.height());
    const QRectF plate(box.center() - QPointF(text.width() / 2 + size / 4, text.height() / 2),
                       QSizeF(text.width() + size / 2, text.height()));
    p.fillRect(plate, Qt::white);
    p.setFont(font);
    p.setPen(color);
    p.drawText(plate, int(Qt::AlignCenter) | Qt::TextSingleLine | Qt::TextDontClip, words);
}

QSizeF barcodeBoxSize(double maxWidth, double maxHeight)
{
    if (maxWidth < 0) {
        if (maxHeight < 0)
            return QSizeF(200, 100);
        return QSizeF(2 * maxHeight, maxHeight);
    }
    return QSizeF(maxWidth, maxHeight < 0 ? maxWidth / 2 : maxHeight);
}

BarcodeWidget::BarcodeWidget(std::shared_ptr<const Barcode> symbology, const QString &text,
                             std::optional<double> height, std::optional<double> moduleWidth, bool error,
                             std::optional<double> width, const QString &message, QWidget *parent)
    : QWidget(parent), _symbology(std::move(symbology)), _text(text), _message(message)
{
    _options.moduleWidth = moduleWidth;
    _options.error = error;
    if (width || height) {
        const QSizeF size = barcodeBoxSize(width.value_or(-1), height.value_or(-1));
        setFixedSize(size.toSize());
    }
    if (error && !message.isEmpty()) {
        // The refused content's look: white 16 px text in a red-accent box 200 wide.
        setStyleSheet(QStringLiteral("QToolTip { color: white; background-color: #FF5252; border: 1px solid #E4E4E4;"
                                     " border-radius: 10px; font-size: 16px; max-width: 200px; }"));
        setToolTip(message);
    }
}

BarcodeWidget *BarcodeWidget::fromBytes(std::shared_ptr<const Barcode> symbology, const QByteArray &bytes,
                                        const BarcodePaintOptions &options, const QString &message,
                                        QWidget *parent)
{
    auto *w = new BarcodeWidget(std::move(symbology), QString(), std::nullopt, options.moduleWidth,
                                options.error, std::nullopt, message, parent);
    w->_bytes = bytes;
    w->_options = options;
    return w;
}

QByteArray BarcodeWidget::data() const { return _bytes ? *_bytes : _text.toUtf8(); }

void BarcodeWidget::update(std::shared_ptr<const Barcode> symbology, const std::optional<QByteArray> &bytes,
                           const QString &text, const BarcodePaintOptions &options)
{
    if (symbology == _symbology && bytes == _bytes && text == _text && options == _options)
        return;
    _symbology = std::move(symbology);
    _bytes = bytes;
    _text = text;
    _options = options;
    QWidget::update();
}

QSize BarcodeWidget::sizeHint() const { return QSize(200, 100); }

void BarcodeWidget::paintEvent(QPaintEvent *)
{
    if (!_symbology)
        return;
    QPainter p(this);
    const QRectF box(0, 0, width(), height());
    if (_bytes)
        paintBarcodeBytes(p, box, *_symbology, *_bytes, _options);
    else
        paintBarcode(p, box, *_symbology, _text, _options);
}
