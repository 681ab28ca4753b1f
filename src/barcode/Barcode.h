#pragma once

#include "barcode/BarcodeElement.h"
#include "barcode/BarcodeModules.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <bitset>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The code encoders turn a content text into drawing instructions. They are free of units:
// every length is a real number in the caller's unit, and nothing here draws.

// The one error the symbologies raise themselves, with the message to show.
class BarcodeException : public std::exception {
public:
    explicit BarcodeException(QString message);
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }
    // "BarcodeException: " and the message.
    QString toString() const;

private:
    QString _message;
    QByteArray _what;
};

// Bytes given as content that are not valid UTF-8. Deliberately not a BarcodeException:
// it is a caller's fault, not a content the user typed.
class BarcodeFormatError : public std::runtime_error {
public:
    explicit BarcodeFormatError(const QByteArray &bytes);
};

// Decodes UTF-8, raising BarcodeFormatError on malformed input.
QString decodeUtf8(QByteArrayView bytes);

// The content a lazy sequence keeps until it is laid out. Short contents are copied in
// place rather than shared: sharing writes the caller's reference count, which stalls on
// a cache miss where a plain copy does not; longer ones are shared.
class BarcodeBytes {
public:
    explicit BarcodeBytes(const QByteArray &bytes) : _size(bytes.size())
    {
        if (_size <= kInline)
            std::copy(bytes.cbegin(), bytes.cend(), _inline.begin());
        else
            _shared = bytes;
    }
    QByteArrayView view() const
    {
        return _size <= kInline ? QByteArrayView(_inline.data(), _size) : QByteArrayView(_shared);
    }

private:
    static constexpr qsizetype kInline = 48;
    qsizetype _size;
    std::array<char, kInline> _inline;
    QByteArray _shared;
};

// The byte values a symbology accepts.
using BarcodeCharSet = std::bitset<256>;

// The named options of make and makeBytes.
struct BarcodeOptions {
    BarcodeTextAlign align = BarcodeTextAlign::center;
    double fontHeight = 0; // height of the text boxes, which is the font size
    double textPadding = 0; // gap between bars and text below them
    // 0 no text, 1 above, 2 below; 3 is ISBN's caption and digits, 4 and 5 the add-on
    // combinations' split positions; elsewhere anything but 1 and 2 draws no text.
    int textPosition = 0;
    double textTopPadding = 0; // gap between text above and the bars
};

class Barcode1D;

// Common interface of every symbology, linear or two-dimensional. Objects are immutable
// after construction (the 2D matrix cache excepted), so one object serves any layout.
class Barcode {
public:
    virtual ~Barcode() = default;
    Barcode() = default;
    Barcode(const Barcode &) = delete;
    Barcode &operator=(const Barcode &) = delete;

    virtual QString name() const = 0;
    virtual BarcodeCharSet charSet() const = 0;
    virtual int minLength() const { return 1; }
    virtual int maxLength() const { return 1000; }

    // Raise BarcodeException when the content cannot be encoded.
    virtual void verify(const QString &text) const;
    // Default: the length check against minLength/maxLength, then every byte in charSet.
    virtual void verifyBytes(const QByteArray &bytes) const;

    // The drawing instructions for a box of width × height; a given module width is used
    // as is, else it is derived from the width. Lazy: errors surface on first access.
    virtual BarcodeElements make(const QString &text, double width, double height,
                                 std::optional<double> moduleWidth = std::nullopt,
                                 const BarcodeOptions &options = {}) const;
    virtual BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                                      std::optional<double> moduleWidth = std::nullopt,
                                      const BarcodeOptions &options = {}) const = 0;

    // "Barcode " and the name.
    QString toString() const;

    // Factories of the linear codes (the 2D codes have theirs on Barcode2D).
    static std::shared_ptr<const Barcode1D> code128(bool useCode128A = true,
                                                    bool useCode128B = true,
                                                    bool useCode128C = true);
    static std::shared_ptr<const Barcode1D> gs128(bool useCode128A, bool useCode128B,
                                                  bool useCode128C);
    static std::shared_ptr<const Barcode1D> code39(bool showStartStop);
    static std::shared_ptr<const Barcode1D> code93();
    static std::shared_ptr<const Barcode1D> codabar();
    static std::shared_ptr<const Barcode1D> telepen();
    static std::shared_ptr<const Barcode1D> itf();
    static std::shared_ptr<const Barcode1D> itf14(std::optional<double> borderWidth, bool border);
    static std::shared_ptr<const Barcode1D> itf16(std::optional<double> borderWidth, bool border);
    static std::shared_ptr<const Barcode1D> ean13(bool drawEndMark);
    static std::shared_ptr<const Barcode1D> isbn(bool drawEndMark, bool drawCaption);
    static std::shared_ptr<const Barcode1D> ean8(bool drawSideMarks);
    static std::shared_ptr<const Barcode1D> upcA(); // one shared object
    static std::shared_ptr<const Barcode1D> upcE();
    static std::shared_ptr<const Barcode1D> ean2(); // one shared object
    static std::shared_ptr<const Barcode1D> ean5(); // one shared object
    static std::shared_ptr<const Barcode1D> ean13_2();
    static std::shared_ptr<const Barcode1D> ean13_5();
    static std::shared_ptr<const Barcode1D> ean8_2();
    static std::shared_ptr<const Barcode1D> ean8_5();
    static std::shared_ptr<const Barcode1D> upcA_2();
    static std::shared_ptr<const Barcode1D> upcA_5();
    static std::shared_ptr<const Barcode1D> upcE_2();
    static std::shared_ptr<const Barcode1D> upcE_5();
    static std::shared_ptr<const Barcode1D> rm4scc();
};

// The index of each ASCII character among the first count of chars, −1 for the others:
// how the table symbologies find a character without searching.
using BarcodeCharIndex = std::array<signed char, 128>;
constexpr BarcodeCharIndex barcodeCharIndex(const char16_t *chars, int count)
{
    BarcodeCharIndex out {};
    out.fill(-1);
    for (int i = 0; i < count; ++i)
        out[std::size_t(chars[i])] = static_cast<signed char>(i);
    return out;
}
inline int barcodeIndexOf(const BarcodeCharIndex &index, QChar c)
{
    return c.unicode() < index.size() ? index[c.unicode()] : -1;
}

// Byte list in its text form, "[49, 50]", as the length messages quote it.
QString barcodeByteList(const QByteArray &bytes);

// Linear codes laid out from a sequence of modules.
class Barcode1D : public Barcode {
public:
    // Bars (one per run of equal modules, light runs included), then the text boxes.
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;

    // The modules of the content; raises BarcodeException for what cannot be encoded.
    virtual BarcodeModules convert(const QString &text) const = 0;

    virtual double marginTop(double width, double fontHeight, double textTopPadding) const;
    virtual double marginLeft(bool drawText, double width, double fontHeight) const;
    virtual double marginRight(bool drawText, double width, double fontHeight) const;
    // The heights of the bars in a bar area of height (the box's width given too).
    virtual BarcodeBarHeights barHeights(double width, double height, double fontHeight,
                                         double padding, bool drawText) const;
    // Height of the rectangle of the run of count modules starting at index.
    double getHeight(int index, int count, double width, double height, double fontHeight,
                     double padding, bool drawText) const
    {
        return barHeights(width, height, fontHeight, padding, drawText).of(index, count);
    }
    virtual std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                              double fontHeight, double moduleWidth,
                                              bool below, BarcodeTextAlign align) const;

    // Total width of the symbol at a module width; 0 for a content without modules.
    virtual double getWidth(const QString &content, bool drawText, double moduleWidth,
                            double fontHeight) const;
    // getWidth for a symbol of a known number of modules.
    double widthOf(std::size_t modules, bool drawText, double moduleWidth, double fontHeight) const;
    // The module width giving a total width; 0 for a content without modules.
    virtual double getLineWidth(const QString &content, double totalWidth, bool drawText,
                                double fontHeight) const;

    // Appends count modules, the k-th dark when bit k of value is set (low bit first).
    static void add(BarcodeModules &modules, unsigned value, int count)
    {
        modules.append(value, count);
    }

protected:
    // The linear layout of the content into row (makeBytes wraps it lazily).
    void layout(QByteArrayView bytes, double width, double height,
                std::optional<double> moduleWidth, const BarcodeOptions &options,
                BarcodeRow &row) const;
    // The box a one-row sequence lays its row out in.
    struct RowBox {
        RowBox(double width_, double height_, std::optional<double> moduleWidth_,
               const BarcodeOptions &options_)
            : width(width_), height(height_), givenModuleWidth(moduleWidth_.value_or(0)),
              options(options_), hasModuleWidth(moduleWidth_.has_value())
        {
        }
        std::optional<double> moduleWidth() const
        {
            return hasModuleWidth ? std::optional<double>(givenModuleWidth) : std::nullopt;
        }
        double width;
        double height;
        // Kept apart rather than as an optional, so that it is stored as it was passed.
        double givenModuleWidth;
        BarcodeOptions options;
        bool hasModuleWidth;
    };
    // A sequence of one row that lay(content, box, row) lays out when it is first read; lay
    // keeps only what the symbology needs.
    template <class Lay>
    struct OneRow {
        OneRow(const QByteArray &bytes, double width, double height,
               std::optional<double> moduleWidth, const BarcodeOptions &options, const Lay &lay_)
            : content(bytes), box(width, height, moduleWidth, options), lay(lay_)
        {
        }
        bool operator()(std::size_t index, BarcodeRow &row) const
        {
            if (index > 0)
                return false;
            lay(content.view(), box, row);
            return true;
        }
        BarcodeBytes content;
        RowBox box;
        Lay lay;
    };
    template <class Lay>
    static BarcodeElements oneRow(const QByteArray &bytes, double width, double height,
                                  std::optional<double> moduleWidth,
                                  const BarcodeOptions &options, Lay lay)
    {
        return BarcodeElements::rowsMadeOf<OneRow<Lay>>(1, bytes, width, height, moduleWidth,
                                                        options, lay);
    }
    // Places the bars of row.modules (not empty) in the box as layout does; answers the width
    // the texts span.
    double placeRow(double width, double height, std::optional<double> moduleWidth,
                    const BarcodeOptions &options, BarcodeRow &row) const;
};
