#pragma once

#include "barcode/Ean.h"
#include "barcode/EanAddOn.h"

#include <memory>

// A main EAN or UPC symbol followed by a two- or five-digit add-on. The content is the
// main digits followed by the add-on digits. Text positions: 0 none, 1 both above, 2 both
// below, 4 main above and add-on below, 5 main below and add-on above.
class BarcodeEanAddOnCombination : public Barcode1D {
public:
    // How the main part sets the gap before the add-on.
    enum class Gap { ean13, ean8, upc };

    BarcodeCharSet charSet() const override { return _main->charSet(); }
    void verifyBytes(const QByteArray &bytes) const override;
    BarcodeModules convert(const QString &text) const override;
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;
    double getWidth(const QString &content, bool drawText, double moduleWidth,
                    double fontHeight) const override;
    double getLineWidth(const QString &content, double totalWidth, bool drawText,
                        double fontHeight) const override;

    const BarcodeEan &mainPart() const { return *_main; }
    const BarcodeEan2 &addOnPart() const { return *_addOn; }
    // The main text and the add-on text (the last digits) of a content.
    std::pair<QString, QString> split(const QString &content) const;

protected:
    BarcodeEanAddOnCombination(std::shared_ptr<const BarcodeEan2> addOn,
                               std::shared_ptr<const BarcodeEan> main, Gap gap);

private:
    // What the add-on part needs from the main part.
    struct MainPart {
        BarcodeDigits addOnText;
        double moduleWidth = 0;
        double width = 0; // the main part's getWidth
    };
    void mainRow(QByteArrayView bytes, double width, double height,
                 std::optional<double> moduleWidth, const BarcodeOptions &options,
                 MainPart &main, BarcodeRow &row) const;
    void addOnRow(const MainPart &main, double width, double height,
                  const BarcodeOptions &options, BarcodeRow &row) const;
    std::shared_ptr<const BarcodeEan2> _addOn;
    std::shared_ptr<const BarcodeEan> _main;
    Gap _gap;
    int _addOnDigits;
};

class BarcodeEan13AndEan2 final : public BarcodeEanAddOnCombination {
public:
    BarcodeEan13AndEan2();
    QString name() const override { return QStringLiteral("EAN 13 and EAN 2"); }
};

class BarcodeEan13AndEan5 final : public BarcodeEanAddOnCombination {
public:
    BarcodeEan13AndEan5();
    QString name() const override { return QStringLiteral("EAN 13 and EAN 5"); }
};

class BarcodeEan8AndEan2 final : public BarcodeEanAddOnCombination {
public:
    BarcodeEan8AndEan2();
    QString name() const override { return QStringLiteral("EAN 8 and EAN 2"); }
};

class BarcodeEan8AndEan5 final : public BarcodeEanAddOnCombination {
public:
    BarcodeEan8AndEan5();
    QString name() const override { return QStringLiteral("EAN 8 and EAN 5"); }
};

class BarcodeUpcAAddEan2 final : public BarcodeEanAddOnCombination {
public:
    BarcodeUpcAAddEan2();
    QString name() const override { return QStringLiteral("UPC A Add 2"); }
};

class BarcodeUpcAAddEan5 final : public BarcodeEanAddOnCombination {
public:
    BarcodeUpcAAddEan5();
    QString name() const override { return QStringLiteral("UPC A Add ean5"); }
};

class BarcodeUpcEAddEan2 final : public BarcodeEanAddOnCombination {
public:
    BarcodeUpcEAddEan2();
    QString name() const override { return QStringLiteral("UPC E Add 2"); }
};

class BarcodeUpcEAddEan5 final : public BarcodeEanAddOnCombination {
public:
    BarcodeUpcEAddEan5();
    QString name() const override { return QStringLiteral("UPC E Add ean5"); }
};
