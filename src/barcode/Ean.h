#pragma once

#include "barcode/Barcode.h"

#include <algorithm>
#include <array>
#include <cstdint>

// A few characters kept in place: the digits the EAN, UPC and ITF rules complete and show,
// made for every symbol drawn, so without allocating.
class BarcodeDigits {
public:
    static constexpr qsizetype kCapacity = 20;
    BarcodeDigits() = default;
    // The first kCapacity characters of text.
    explicit BarcodeDigits(QStringView text) : _size(std::min(text.size(), kCapacity))
    {
        std::copy(text.begin(), text.begin() + _size, _chars.begin());
    }
    void push_back(QChar c) { _chars[std::size_t(_size++)] = c; }
    qsizetype size() const { return _size; }
    QChar operator[](qsizetype i) const { return _chars[std::size_t(i)]; }
    QStringView view() const { return QStringView(_chars.data(), _size); }

private:
    std::array<QChar, kCapacity> _chars {};
    qsizetype _size = 0;
};

// A content's characters, held in place when they are few and ASCII, as EAN and UPC
// contents are: a symbol is then laid out without allocating for its text.
class BarcodeShortText {
public:
    // Decodes as decodeUtf8 does, raising BarcodeFormatError on malformed bytes.
    explicit BarcodeShortText(QByteArrayView bytes);
    QStringView view() const { return _isShort ? _short.view() : QStringView(_long); }

private:
    BarcodeDigits _short;
    QString _long;
    bool _isShort = false;
};

// Rules shared by the EAN and UPC family and by ITF: the digits, the GS1 modulo-10 check
// digit, the fixed-length rule, the number sets and guard patterns, and the shifted layout
// the add-on combinations put their two parts together with.
class BarcodeEan : public Barcode1D {
public:
    BarcodeCharSet charSet() const override;
    // The layout of Barcode1D, with the content completed once for the bars and the texts.
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;
    // textsOf the content's digits.
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;

    // The symbology's check digit (checkDigit) as a text.
    QString checkSumModulo10(const QString &text) const;
    // The text completed (n − 1 characters) or confirmed (n characters) as an n-digit code
    // with its check digit; raises BarcodeException otherwise.
    QString checkLength(const QString &text, int n) const;
    // checkLength in place (n up to BarcodeDigits::kCapacity).
    BarcodeDigits completed(QStringView text, int n) const;

    // Text boxes of the shifted layout (textsOf of the content's digits).
    std::vector<BarcodeText> makeTextTemp(const QString &text, double width, double height,
                                          double fontHeight, double moduleWidth, bool below,
                                          BarcodeTextAlign align, double tempLeft) const;
    // The GS1 modulo-10 check digit of a text, as BarcodeEan computes it.
    static QChar gs1CheckDigit(QStringView text);

    // The patterns of setA, setB and setC (the module strings they come from are in Ean.cpp).
    static constexpr std::array<unsigned char, 10> kSetA = {88, 76, 100, 94, 98,
                                                            70, 122, 110, 118, 104};
    static constexpr std::array<unsigned char, 10> kSetB = {114, 102, 108, 66, 92,
                                                            78, 80, 68, 72, 116};
    static constexpr std::array<unsigned char, 10> kSetC = {39, 51, 27, 33, 29,
                                                            57, 5, 17, 9, 23};

protected:
    friend class BarcodeEanAddOnCombination;

    // The GS1 modulo-10 check digit by default: weights 3 and 1 from the rightmost character.
    virtual QChar checkDigit(QStringView text) const { return gs1CheckDigit(text); }

    // A symbol is drawn from its digits, made once for the bars and the texts. digitsOf
    // raises what convert raises for the content's length and check digit, modulesOf what
    // it raises for a character. By default the content is taken as it is.
    virtual BarcodeDigits digitsOf(QStringView content) const { return BarcodeDigits(content); }
    // convert by default (for ITF, which lays itself out).
    virtual BarcodeModules modulesOf(const BarcodeDigits &digits) const;
    // The text boxes below (or above) the bars, width being the symbol's; by default one
    // centred box with all digits, shifted right by tempLeft as a combination's part.
    virtual std::vector<BarcodeText> textsOf(const BarcodeDigits &digits, double width,
                                             double height, double fontHeight,
                                             double moduleWidth, bool below,
                                             double tempLeft) const;

    // Seven-module digit patterns of the number sets A (odd), B (even) and C, low bit first.
    // Inline, as every digit of every symbol takes one.
    static unsigned setA(int digit) { return kSetA[std::size_t(digit)]; }
    static unsigned setB(int digit) { return kSetB[std::size_t(digit)]; }
    static unsigned setC(int digit) { return kSetC[std::size_t(digit)]; }
    static constexpr unsigned kGuard = 5; // dark, light, dark
    static constexpr unsigned kCentreGuard = 10; // light, dark, light, dark, light

    // Patterns gathered into whole words before they reach the modules: a symbol takes two
    // appends rather than one per digit.
    class ModuleWords {
    public:
        explicit ModuleWords(BarcodeModules &modules) : _modules(modules) {}
        // Patterns of up to 31 modules, as add() takes them.
        void add(unsigned value, int count)
        {
            if (_count + count > 64)
                flush();
            _word |= std::uint64_t(value & ((1u << count) - 1)) << _count;
            _count += count;
        }
        // Appends what was gathered; called after the last pattern.
        void flush()
        {
            _modules.append(_word, _count);
            _word = 0;
            _count = 0;
        }

    private:
        BarcodeModules &_modules;
        std::uint64_t _word = 0;
        int _count = 0;
    };

    // Raises the "Unable to encode" message naming one character.
    [[noreturn]] void unableToEncode(QChar c) const;
    // The digit value of c, or raises unableToEncode(c).
    int digitOf(QChar c) const
    {
        if (c < u'0' || c > u'9')
            unableToEncode(c);
        return c.unicode() - u'0';
    }

    // One part of an add-on combination laid out into row: shifted right by tempLeft,
    // keeping textReserve free for the other part's text row.
    void layoutTemp(QStringView text, double fontHeight, double height, double moduleWidth,
                    double textReserve, double textPadding, int textPosition,
                    double textTopPadding, double width, double tempLeft,
                    BarcodeRow &row) const;
};

// EAN-13: the leading digit carried by the parity of the left half, the digits printed
// under the bars (the first one left of them) and an optional ">" mark after them.
class BarcodeEan13 : public BarcodeEan {
public:
    explicit BarcodeEan13(bool drawEndMark) : _drawEndMark(drawEndMark) {}
    bool drawEndMark() const { return _drawEndMark; }

    QString name() const override { return QStringLiteral("EAN 13"); }
    int minLength() const override { return 12; }
    int maxLength() const override { return 13; }
    void verifyBytes(const QByteArray &bytes) const override;
    BarcodeModules convert(const QString &text) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeBarHeights barHeights(double width, double height, double fontHeight, double padding,
                                 bool drawText) const override;

protected:
    BarcodeDigits digitsOf(QStringView content) const override;
    BarcodeModules modulesOf(const BarcodeDigits &digits) const override;
    std::vector<BarcodeText> textsOf(const BarcodeDigits &digits, double width, double height,
                                     double fontHeight, double moduleWidth, bool below,
                                     double tempLeft) const override;

private:
    bool _drawEndMark;
};

// An EAN-13 that can also print the caption line "ISBN 978-…-d" above the bars. Text
// position 1 shows the caption only, 3 the caption and the digits below.
class BarcodeIsbn : public BarcodeEan13 {
public:
    BarcodeIsbn(bool drawEndMark, bool drawCaption)
        : BarcodeEan13(drawEndMark), _drawCaption(drawCaption) {}
    bool drawCaption() const { return _drawCaption; }

    QString name() const override { return QStringLiteral("ISBN"); }
    double marginTop(double width, double fontHeight, double textTopPadding) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;

    // "ISBN 978-316148410-0" for the content (completed with its check digit).
    QString caption(const QString &content) const;

private:
    bool _drawCaption;
};

// EAN-8: four digits of set A and four of set C, all printed within the bars, with
// optional "<" and ">" marks at the sides.
class BarcodeEan8 : public BarcodeEan {
public:
    explicit BarcodeEan8(bool drawSideMarks) : _drawSideMarks(drawSideMarks) {}
    bool drawSideMarks() const { return _drawSideMarks; }

    QString name() const override { return QStringLiteral("EAN 8"); }
    int minLength() const override { return 7; }
    int maxLength() const override { return 8; }
    void verifyBytes(const QByteArray &bytes) const override;
    BarcodeModules convert(const QString &text) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeBarHeights barHeights(double width, double height, double fontHeight, double padding,
                                 bool drawText) const override;

protected:
    BarcodeDigits digitsOf(QStringView content) const override;
    BarcodeModules modulesOf(const BarcodeDigits &digits) const override;
    std::vector<BarcodeText> textsOf(const BarcodeDigits &digits, double width, double height,
                                     double fontHeight, double moduleWidth, bool below,
                                     double tempLeft) const override;

private:
    bool _drawSideMarks;
};
