/*
 * Lays out linear codes as bars and text boxes, and holds the content checks and the UTF-8 and
 * error helpers. Text becomes UTF-8 bytes, and makeBytes only records them with the box; the first
 * read of the sequence then runs layout, which decodes, converts, places the bars and last makes
 * the texts. Margins, bar heights and text boxes are virtual steps that a symbology can override
 * one at a time. The sizing methods run convert on their own and reuse nothing from a layout.
 */
#include "barcode/Barcode.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

// The character whose UTF-8 form holds the byte at index (the byte itself when the bytes
// there are no valid UTF-8).
QString typedCharacterAt(const QByteArray &bytes, qsizetype index)
{
    // The message names what the user typed, not one byte of its UTF-8 form.
    const auto continuation = [&](qsizetype i) { return (uchar(bytes[i]) & 0xC0) == 0x80; };
    // Steps back to the lead byte, at most three bytes since a UTF-8 character has at most four.
    // For "é" (C3 A9) refused at index 1, start becomes 0 and end 2, so both bytes are decoded.
    qsizetype start = index;
    while (start > 0 && index - start < 3 && continuation(start))
        --start;
    qsizetype end = start + 1;
    while (end < bytes.size() && end - start < 4 && continuation(end))
        ++end;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString character = decoder(bytes.mid(start, end - start));
    // Invalid bytes fall back to the character numbered like the byte: a lone FF is quoted as "ÿ".
    // Empty output counts as failure too, so the message always quotes something.
    if (decoder.hasError() || character.isEmpty() || end <= index)
        return QString(QChar(uchar(bytes[index])));
    return character;
}

} // namespace

// what() hands out a pointer into _what, so the UTF-8 form has to be stored. It is made from
// _message because the parameter has been moved from, which relies on _message being declared
// before _what.
BarcodeException::BarcodeException(QString message)
    : _message(std::move(message)), _what(_message.toUtf8())
{
}

QString BarcodeException::toString() const
{
    return QStringLiteral("BarcodeException: ") + _message;
}

BarcodeFormatError::BarcodeFormatError(const QByteArray &bytes)
    : std::runtime_error("Invalid UTF-8 in barcode content: " + barcodeByteList(bytes).toStdString())
{
}

QString decodeUtf8(QByteArrayView bytes)
{
    // Most contents are ASCII; they need no decoder.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // A leading byte order mark is content like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw BarcodeFormatError(bytes.toByteArray());
    return text;
}

QString barcodeByteList(const QByteArray &bytes)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        // Without the cast, a byte above 127 would print as negative where char is signed: C3 has
        // to read 195, not -61.
        out += QString::number(uchar(bytes[i]));
    }
    return out + u']';
}

// The limits count UTF-8 bytes, not characters: "é" takes two of maxLength.
void Barcode::verify(const QString &text) const
{
    verifyBytes(text.toUtf8());
}

void Barcode::verifyBytes(const QByteArray &bytes) const
{
    if (bytes.size() > maxLength())
        throw BarcodeException(QStringLiteral("Unable to encode \"%1\", maximum length is %2 for %3 Barcode")
                                   .arg(barcodeByteList(bytes)).arg(maxLength()).arg(name()));
    if (bytes.size() < minLength())
        throw BarcodeException(QStringLiteral("Unable to encode \"%1\", minimum length is %2 for %3 Barcode")
                                   .arg(barcodeByteList(bytes)).arg(minLength()).arg(name()));
    const BarcodeCharSet accepted = charSet();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A negative char would become an index far beyond 255, for which test throws
        // std::out_of_range; hence the cast. The first refused byte ends the check.
        if (!accepted.test(uchar(bytes[i])))
            throw BarcodeException(QStringLiteral("Unable to encode \"") + typedCharacterAt(bytes, i)
                                   + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
    }
}

BarcodeElements Barcode::make(const QString &text, double width, double height,
                              std::optional<double> moduleWidth,
                              const BarcodeOptions &options) const
{
    return makeBytes(text.toUtf8(), width, height, moduleWidth, options);
}

QString Barcode::toString() const
{
    return QStringLiteral("Barcode ") + name();
}

// The sequence keeps its own hold on the content but only a plain pointer to this object, so the
// barcode has to outlive it.
BarcodeElements Barcode1D::makeBytes(const QByteArray &bytes, double width, double height,
                                     std::optional<double> moduleWidth,
                                     const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        layout(content, box.width, box.height, box.moduleWidth(), box.options, row);
    });
}

void Barcode1D::layout(QByteArrayView bytes, double width, double height,
                       std::optional<double> moduleWidth, const BarcodeOptions &options,
                       BarcodeRow &row) const
{
    const double fontHeight = options.fontHeight;
    const int position = options.textPosition;
    const bool drawText = position == 1 || position == 2;

    const QString text = decodeUtf8(bytes);
    row.modules = convert(text);
    // placeRow divides by the module count, so a content without modules has to stop here.
    if (row.modules.empty())
        return;
    // Has to come before makeText: it sets row.moduleWidth and answers the width the texts span.
    const double textWidth = placeRow(width, height, moduleWidth, options, row);
    if (drawText)
        row.texts = makeText(text, textWidth, height, fontHeight, row.moduleWidth, position == 2,
                             options.align);
}

double Barcode1D::placeRow(double width, double height, std::optional<double> moduleWidth,
                           const BarcodeOptions &options, BarcodeRow &row) const
{
    const double fontHeight = options.fontHeight;
    const int position = options.textPosition;
    const bool drawText = position == 1 || position == 2;
    const int n = int(row.modules.size());

    const double top = marginTop(width, fontHeight, options.textTopPadding);
    const double left = marginLeft(drawText, width, fontHeight);
    const double right = marginRight(drawText, width, fontHeight);
    // A derived module width shares out what the margins leave: width 100, no margins and 50
    // modules give 2. With 1 given instead, the bars span 50, and so does the width returned
    // below.
    const double m = moduleWidth ? *moduleWidth : (width - left - right) / n;

    const double padding = position == 1 ? options.textTopPadding : options.textPadding;
    // With the default steps, height 50, font height 10 and padding 2 leave bars 38 high; with
    // text above they run from 12 to 50.
    row.heights = barHeights(width, height - top, fontHeight, padding, drawText);
    row.left = left;
    row.moduleWidth = m;
    // Text above: the bars stand on the bottom edge.
    row.standing = position == 1;
    row.top = top;
    row.bottom = height;
    return n * m + left + right;
}

double Barcode1D::marginTop(double, double, double) const { return 0; }
double Barcode1D::marginLeft(bool, double, double) const { return 0; }
double Barcode1D::marginRight(bool, double, double) const { return 0; }

BarcodeBarHeights Barcode1D::barHeights(double, double height, double fontHeight, double padding,
                                        bool drawText) const
{
    return BarcodeBarHeights(drawText ? height - (fontHeight + padding) : height);
}

std::vector<BarcodeText> Barcode1D::makeText(const QString &text, double width, double height,
                                             double fontHeight, double, bool below,
                                             BarcodeTextAlign align) const
{
    // For height 50 and font height 10, text below starts at 40, so its box ends on the bottom
    // edge.
    return {BarcodeText(text, 0, below ? height - fontHeight : 0, width, fontHeight, align)};
}

double Barcode1D::getWidth(const QString &content, bool drawText, double moduleWidth,
                           double fontHeight) const
{
    return widthOf(convert(content).size(), drawText, moduleWidth, fontHeight);
}

double Barcode1D::widthOf(std::size_t modules, bool drawText, double moduleWidth,
                          double fontHeight) const
{
    if (modules == 0)
        return 0;
    const double w = moduleWidth * double(modules);
    // The margins see the width of the bars alone.
    return w + marginLeft(drawText, w, fontHeight) + marginRight(drawText, w, fontHeight);
}

double Barcode1D::getLineWidth(const QString &content, double totalWidth, bool drawText,
                               double fontHeight) const
{
    const auto n = convert(content).size();
    if (n == 0)
        return 0;
    // The margins see the total width, as in placeRow, so this is the module width placeRow
    // derives for a box that wide.
    return (totalWidth - marginLeft(drawText, totalWidth, fontHeight)
            - marginRight(drawText, totalWidth, fontHeight))
        / double(n);
}
