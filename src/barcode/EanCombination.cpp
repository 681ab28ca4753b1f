/*
 * Draws a main EAN or UPC symbol and its add-on side by side by delegating to two symbology
 * objects. The content is cut by counting the add-on's digits from the right, and each part checks
 * and encodes its own piece. For drawing, the main part is laid out first and leaves its width,
 * the module width and the add-on digits in a MainPart, from which the add-on's position follows.
 * The gap between the parts is measured in font heights, not modules, so the width calculations
 * handle it separately from the module count.
 */
#include "barcode/EanCombination.h"

#include "barcode/Upc.h"

#include <algorithm>

namespace {

std::shared_ptr<const BarcodeEan2> sharedEan2()
{
    return std::static_pointer_cast<const BarcodeEan2>(Barcode::ean2());
}

// The unchecked cast holds because ean5() makes a BarcodeEan5, which derives from BarcodeEan2. A
// factory returning another type would make the cast undefined behaviour.
std::shared_ptr<const BarcodeEan2> sharedEan5()
{
    return std::static_pointer_cast<const BarcodeEan2>(Barcode::ean5());
}

std::shared_ptr<const BarcodeEan> sharedUpcA()
{
    return std::static_pointer_cast<const BarcodeEan>(Barcode::upcA());
}

// Each part's own text position for the combination's position.
struct Positions {
    int main;
    int addOn;
};

Positions positionsOf(int textPosition)
{
    switch (textPosition) {
    case 1: return {1, 1};
    case 2: return {2, 2};
    case 4: return {1, 2};
    case 5: return {2, 1};
    default: return {0, 0}; // positions without a meaning here draw no text
    }
}

// Folds positions without a meaning here, such as 3, into 0, so that drawText and the gap agree
// with what the parts really draw.
int normalized(int textPosition)
{
    const Positions p = positionsOf(textPosition);
    return p.main == 0 ? 0 : textPosition;
}

} // namespace

// _addOnDigits is read from the member _addOn, as the parameter has been moved from by then;
// _addOn must therefore stay declared before it.
BarcodeEanAddOnCombination::BarcodeEanAddOnCombination(std::shared_ptr<const BarcodeEan2> addOn,
                                                       std::shared_ptr<const BarcodeEan> main,
                                                       Gap gap)
    : _addOn(std::move(addOn)), _main(std::move(main)), _gap(gap),
      _addOnDigits(_addOn->maxLength())
{
}

std::pair<QString, QString> BarcodeEanAddOnCombination::split(const QString &content) const
{
    // A content shorter than the add-on is all add-on, which the add-on's length check
    // then reports.
    const qsizetype k = std::min<qsizetype>(_addOnDigits, content.size());
    // With a two-digit add-on, "978316148410012" gives "9783161484100" and "12", while "7" gives
    // an empty main text and "7".
    return {content.left(content.size() - k), content.right(k)};
}

void BarcodeEanAddOnCombination::verifyBytes(const QByteArray &bytes) const
{
    const auto [mainText, addOnText] = split(decodeUtf8(bytes));
    // The add-on goes first, so that content too short for it is reported as an add-on error
    // rather than as an empty main text.
    _addOn->verifyBytes(addOnText.toUtf8());
    _main->verifyBytes(mainText.toUtf8());
}

// The two module runs are joined with no light modules for the gap, so the result serves for
// counting and encoding but does not show the spacing of the drawn symbol.
BarcodeModules BarcodeEanAddOnCombination::convert(const QString &text) const
{
    const auto [mainText, addOnText] = split(text);
    BarcodeModules modules = _main->convert(mainText);
    const BarcodeModules addOn = _addOn->convert(addOnText);
    modules.append(addOn);
    return modules;
}

double BarcodeEanAddOnCombination::getWidth(const QString &content, bool drawText,
                                            double moduleWidth, double fontHeight) const
{
    const auto [mainText, addOnText] = split(content);
    const double wm = _main->getWidth(mainText, drawText, moduleWidth, fontHeight);
    const double wa = _addOn->getWidth(addOnText, drawText, moduleWidth, fontHeight);
    // A UPC main part with text already counts its right margin in wm, and that margin is the gap;
    // adding a font height again would push the total too wide.
    const double gap = _gap == Gap::upc && drawText ? 0 : fontHeight;
    return wm + wa + gap;
}

double BarcodeEanAddOnCombination::getLineWidth(const QString &content, double totalWidth,
                                                bool drawText, double fontHeight) const
{
    const auto n = convert(content).size();
    if (n == 0)
        return 0;
    // The font heights that are not modules come off before dividing. An EAN-13 with EAN-2 has 95
    // + 21 = 116 modules, so with text, a width of 136 and a font height of 10, each module is
    // (136 - 20) / 116 = 1 wide.
    const double taken = _gap == Gap::ean8 || !drawText ? fontHeight : 2 * fontHeight;
    return (totalWidth - taken) / double(n);
}

void BarcodeEanAddOnCombination::mainRow(QByteArrayView bytes, double width, double height,
                                         std::optional<double> moduleWidth,
                                         const BarcodeOptions &options, MainPart &main,
                                         BarcodeRow &row) const
{
    const int t = normalized(options.textPosition);
    const bool drawText = t != 0;
    const double f = options.fontHeight;
    const BarcodeShortText text(bytes);
    const QStringView all = text.view();
    // As split: a content shorter than the add-on is all add-on.
    const qsizetype k = std::min<qsizetype>(_addOnDigits, all.size());
    const QStringView mainText = all.first(all.size() - k);
    // The add-on digits are copied because text, which the views point into, ends with this call,
    // while addOnRow needs them later.
    main.addOnText = BarcodeDigits(all.last(k));
    // The callers always give the module width; without one the symbol fills the box.
    main.moduleWidth = moduleWidth ? *moduleWidth
                                   : getLineWidth(all.toString(), width, drawText, f);
    // When the texts lie on opposite sides, each part leaves room for the other's text row.
    // Position 4 puts the main text above, so with a font height of 10 and a textPadding of 2 the
    // main part keeps 12 free for the add-on text below.
    const Positions p = positionsOf(t);
    const double reserve = p.main == p.addOn ? 0
        : p.main == 1                        ? f + options.textPadding
                                             : f + options.textTopPadding;
    const BarcodeEan &part = *_main;
    // layoutTemp is protected in BarcodeEan, which names this class as a friend. The main part is
    // the unshifted one, hence the 0 for tempLeft.
    part.layoutTemp(mainText, f, height, main.moduleWidth, reserve, options.textPadding, p.main,
                    options.textTopPadding, width, 0, row);
    // Needs the module count that layoutTemp leaves in the row, so it has to come after that call.
    main.width = part.widthOf(row.modules.size(), drawText, main.moduleWidth, f);
}

void BarcodeEanAddOnCombination::addOnRow(const MainPart &main, double width, double height,
                                          const BarcodeOptions &options, BarcodeRow &row) const
{
    const int t = normalized(options.textPosition);
    const bool drawText = t != 0;
    const double f = options.fontHeight;
    const Positions p = positionsOf(t);
    // The add-on's first module starts one font height after the main part's last one;
    // with text on a UPC main part that gap is its right margin.
    const double shift = main.width + (_gap == Gap::upc && drawText ? 0 : f);
    // Mirrors the choice in mainRow: at position 4 the add-on text is below, so this part keeps
    // the main text's row free above.
    const double reserve = p.main == p.addOn ? 0
        : p.addOn == 1                       ? f + options.textPadding
                                             : f + options.textTopPadding;
    const BarcodeEan &part = *_addOn;
    part.layoutTemp(main.addOnText.view(), f, height, main.moduleWidth, reserve,
                    options.textPadding, p.addOn, options.textTopPadding, width, shift, row);
}

BarcodeElements BarcodeEanAddOnCombination::makeBytes(const QByteArray &bytes, double width,
                                                      double height,
                                                      std::optional<double> moduleWidth,
                                                      const BarcodeOptions &options) const
{
    // The text is split once the elements are first taken, so malformed bytes surface then;
    // the add-on follows once every element of the main part has been produced.
    struct Rows {
        Rows(const BarcodeEanAddOnCombination *symbology_, const QByteArray &bytes, double width,
             double height, std::optional<double> moduleWidth, const BarcodeOptions &options)
            : symbology(symbology_), content(bytes), box(width, height, moduleWidth, options)
        {
        }
        bool operator()(std::size_t index, BarcodeRow &row)
        {
            // Row 0 fills main and row 1 reads it, so the rows must be made in this order on the
            // same Rows object.
            if (index == 0)
                symbology->mainRow(content.view(), box.width, box.height, box.moduleWidth(),
                                   box.options, main, row);
            else if (index == 1)
                symbology->addOnRow(main, box.width, box.height, box.options, row);
            return index < 2;
        }
        // Not owned: the combination must stay alive for as long as elements are still being taken
        // from the result.
        const BarcodeEanAddOnCombination *symbology;
        BarcodeBytes content;
        RowBox box;
        MainPart main;
    };
    return BarcodeElements::rowsMadeOf<Rows>(2, this, bytes, width, height, moduleWidth, options);
}

// The end mark is turned off, as the add-on stands to the right of the main symbol where the mark
// would go.
BarcodeEan13AndEan2::BarcodeEan13AndEan2()
    : BarcodeEanAddOnCombination(sharedEan2(), std::make_shared<BarcodeEan13>(false), Gap::ean13)
{
}
BarcodeEan13AndEan5::BarcodeEan13AndEan5()
    : BarcodeEanAddOnCombination(sharedEan5(), std::make_shared<BarcodeEan13>(false), Gap::ean13)
{
}
BarcodeEan8AndEan2::BarcodeEan8AndEan2()
    : BarcodeEanAddOnCombination(sharedEan2(), std::make_shared<BarcodeEan8>(false), Gap::ean8)
{
}
BarcodeEan8AndEan5::BarcodeEan8AndEan5()
    : BarcodeEanAddOnCombination(sharedEan5(), std::make_shared<BarcodeEan8>(false), Gap::ean8)
{
}
// Takes the UPC-A object from its factory, whereas the UPC-E combinations make their own main
// part.
BarcodeUpcAAddEan2::BarcodeUpcAAddEan2()
    : BarcodeEanAddOnCombination(sharedEan2(), sharedUpcA(), Gap::upc)
{
}
BarcodeUpcAAddEan5::BarcodeUpcAAddEan5()
    : BarcodeEanAddOnCombination(sharedEan5(), sharedUpcA(), Gap::upc)
{
}
BarcodeUpcEAddEan2::BarcodeUpcEAddEan2()
    : BarcodeEanAddOnCombination(sharedEan2(), std::make_shared<BarcodeUpcE>(), Gap::upc)
{
}
BarcodeUpcEAddEan5::BarcodeUpcEAddEan5()
    : BarcodeEanAddOnCombination(sharedEan5(), std::make_shared<BarcodeUpcE>(), Gap::upc)
{
}

// Each call makes a new combination, although the add-on object inside it is shared.
std::shared_ptr<const Barcode1D> Barcode::ean13_2() { return std::make_shared<BarcodeEan13AndEan2>(); }
std::shared_ptr<const Barcode1D> Barcode::ean13_5() { return std::make_shared<BarcodeEan13AndEan5>(); }
std::shared_ptr<const Barcode1D> Barcode::ean8_2() { return std::make_shared<BarcodeEan8AndEan2>(); }
std::shared_ptr<const Barcode1D> Barcode::ean8_5() { return std::make_shared<BarcodeEan8AndEan5>(); }
std::shared_ptr<const Barcode1D> Barcode::upcA_2() { return std::make_shared<BarcodeUpcAAddEan2>(); }
std::shared_ptr<const Barcode1D> Barcode::upcA_5() { return std::make_shared<BarcodeUpcAAddEan5>(); }
std::shared_ptr<const Barcode1D> Barcode::upcE_2() { return std::make_shared<BarcodeUpcEAddEan2>(); }
std::shared_ptr<const Barcode1D> Barcode::upcE_5() { return std::make_shared<BarcodeUpcEAddEan5>(); }
