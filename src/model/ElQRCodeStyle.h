#pragma once

#include "ElBarcodeStyle.h"
#include "ElStyle.h"

#include <map>
#include <memory>

// Made by the barcode library; the style only keeps the last one built.
class Barcode2D;

// A 2D code element: the symbology (qrType) with its options, the module width, the sizing
// mode and, for template QR codes, the template the code links to.
class ElQRCodeStyle : public ElStyle {
public:
    static constexpr int kTemplateQR = 4;

    int qrType = 0;             // 0 QR, 1 PDF417, 2 Data Matrix, 3 Aztec, 4 template QR
    bool mixedCodeType = false; // not stored
    QString relevanceId;
    QString relevanceName;
    bool templateCurrent = true;
    double lineWidth = 4;       // module width, print dots
    int qrTypeNumber = 0;       // QR version 1 to 40; 0 automatic
    int qrErrorCorrectLevel = 1; // 1 L, 2 M, 3 Q, 4 H
    double moduleHeight = 8;    // PDF417 row height, print dots
    int securityLevel = 2;      // PDF417 level 0 to 8
    int operateType = 0;        // 0 stretch with the frame, 1 whole-dot modules
    int pdfCols = 0;            // PDF417 data columns; 0 automatic
    int contentState = 0;       // not stored
    QString contentMessage;     // not stored
    std::shared_ptr<const Barcode2D> cachedSymbology; // not stored, not copied

    // The modules of a kind the code left, given back when it returns to that kind: sized
    // at the modules of the kind before, a code made small to fit the label as a PDF417
    // would stay small. For the session only: not stored, not taken over by copyStyle.
    struct KindModules {
        double lineWidth = 0;
        double moduleHeight = 0;
        int operateType = 0;
        bool operator==(const KindModules &) const = default;
    };
    std::map<int, KindModules> modulesLeft;

    ElQRCodeStyle() = default;
    ElQRCodeStyle(const ElQRCodeStyle &other);
    ElQRCodeStyle &operator=(const ElQRCodeStyle &other);

    std::unique_ptr<ElStyle> clone() const override { return std::make_unique<ElQRCodeStyle>(*this); }
    // Every field alike, the cached symbology included (a copy has none of its own); the
    // base's fields are left to ElStyle::equals, which takes any two styles for equal.
    bool operator==(const ElQRCodeStyle &) const = default;

    QString toStyle() const override;
    void parseStyle(const std::optional<QString> &styleString) override;
    void fromTElement(const TElement &element, double k, int pageIndex = 0, double dpiRatio = 1.0,
                      bool isEditPage = false) override;
    void copyStyle(const ElStyle &other) override;

    // PDF417 that stretches with its frame may change width and height apart.
    bool isUniformScale() const { return !(qrType == 1 && operateType == 0); }
    // The text to encode: for a template QR the content with the template and page keys.
    QString getContent(const QString &content, int pageIndex) const;
    void restoreDefaultAttribute();
    // Sets qrType to another kind, keeping the modules of the kind left; when the code had
    // the new kind before, in the same mode, its modules then come back. Whether they did.
    bool switchKind(int kind);

    static const QList<BarCodeType> &barCodeTypes();
};
