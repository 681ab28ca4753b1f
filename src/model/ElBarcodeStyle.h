#pragma once

#include "ElStyle.h"

#include <QList>

// One entry of a code-kind choice list; entries are equal by number.
struct BarCodeType {
    int codeType = 0;
    QString codeName;
    QString codeImage;

    bool operator==(const BarCodeType &other) const { return codeType == other.codeType; }
    QString toJsonText() const;
};

inline size_t qHash(const BarCodeType &t, size_t seed = 0) { return ::qHash(t.codeType, seed); }

// A 1D barcode element: the symbology number and its options, the module width, the
// human-readable text and the sizing mode. The symbology object for a style is made by
// the barcode library (getBarcodeType there), which knows the encoders.
class ElBarcodeStyle : public ElStyle {
public:
    static constexpr const char *kVersion = "4.0";
    static constexpr int kDefaultCodeType = 10; // Code 128

    double fontSize = 20;       // print dots
    int textPosition = 2;       // 0 none, 1 above, 2 below, 3 ISBN, 4/5 add-on combinations
    double lineWidth = 2;       // module width, print dots
    double textPadding = 2;
    double textTopPadding = 2;
    int codeType = kDefaultCodeType;
    bool mixedCodeType = false; // not stored
    int contentState = 0;       // 0 accepted, 1 warning, 2 error; not stored
    QString contentMessage;     // not stored
    bool bold = false;
    bool italic = false;
    std::optional<int> fontId = 25;
    std::optional<QString> fontFamily;
    bool mixedFontSize = false;
    bool mixedFontFamily = false;
    bool mixedFontId = false;
    int textAlign = 1;
    int characterNum = 0;       // Code 128 sets: 0 all, 1 A, 2 B, 3 C
    double borderWidth = 1;     // ITF-14/16 border, print dots
    int itfType = 0;            // 0 module width, 1 borderWidth, 2 the symbology's own
    int drawSpacers = 0;        // 0: start/stop, end and side marks on
    int operateType = 0;        // 0 stretch with the frame, 1 whole-dot modules

    std::unique_ptr<ElStyle> clone() const override { return std::make_unique<ElBarcodeStyle>(*this); }
    // Every field of the code alike, a field added later included; the base's fields are
    // left to ElStyle::equals, which takes any two styles for equal.
    bool operator==(const ElBarcodeStyle &) const = default;

    QString toStyle() const override;
    void parseStyle(const std::optional<QString> &styleString) override;
    void fromTElement(const TElement &element, double k, int pageIndex = 0, double dpiRatio = 1.0,
                      bool isEditPage = false) override;
    void copyStyle(const ElStyle &other) override;
    bool styleIsOutdate() const override { return versionNumber(versions) > 4.0; }

    void restoreDefaultAttribute();
    QString getFontFamily() const;
    // The translated hint of the characters the current symbology accepts.
    QString getBarTypeHintMsg() const;

    // The 25 linear symbologies offered to the user, in list order.
    static const QList<BarCodeType> &barcodeTypes();
};
