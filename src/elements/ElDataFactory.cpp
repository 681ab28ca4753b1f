/*
 * Builds each kind of label element and works out its starting frame, and derives the temporary
 * entry that edits an element's text. The builders share one path: make() gives an element with an
 * id and a position, the content is set next, and the size is measured last, because it depends on
 * content and style. Frames are in display px while font sizes and code modules are in print dots,
 * so widgetRatio() converts between the two. Codes end in ElCodeSizing, which fits the frame to
 * the modules chosen. A text entry has its height estimated from its typed pieces, and again
 * whenever its width or content changes it can be recomputed by setElTextEntrySize.
 */
#include "elements/ElDataFactory.h"

#include "elements/ElCodeSizing.h"

#include "elements/ElTableViewState.h"
#include "elements/ElText.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FileUtils.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/PictureReader.h"
#include "model/ScreenUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ElDataFactory {

namespace {

double mm() { return ScreenUtils::mm1OrDefault(); }
// Display px to one print dot: multiply a font size in dots to measure it on screen, divide a
// measured module by it to store it in a style.
double widgetRatio() { return ScreenUtils::widgetRatio(); }

// The builders dereference styleAs<>() on the result without a check, so a new ElementType used
// here needs its matching style in place once ElData is constructed.
ElDataPtr make(ElementType type, double x, double y)
{
    auto el = std::make_shared<ElData>(Ids::next(), type);
    el->state = ElState::create(false);
    el->frame.x = el->frame.originX = x;
    el->frame.y = el->frame.originY = y;
    return el;
}

// Given contents are adopted as spreadsheet data; else one typed placeholder.
void composeContent(ElData &el, const ContentListPtr &contents, const QString &placeholder)
{
    // An empty list counts as no list, so such an element still gets its placeholder and is not
    // marked as spreadsheet data.
    if (contents && !contents->empty()) {
        el.content = ElContent::adopt(contents);
        el.state.sourceType = 1;
        return;
    }
    // The placeholder goes in twice, as plain text and as a one-piece list; getRichTextContent
    // walks the list and would find no text lines to add without it.
    Content c = Content::fromText(placeholder);
    c.list = std::vector<CustomData>{CustomData::typed(placeholder)};
    el.content = ElContent(c);
}

ElContent emptyContent() { return ElContent(Content{}); }

// The width of a text at the default size of 20 dots, in display px.
double w(const QString &t) { return TemplateUtils::calculateTextWidth(t, 20 / TemplateUtils::display2PrintRatio()); }

bool hasRows(const ContentListPtr &contents) { return contents && !contents->empty(); }

// Only the first row decides the starting module, and a text the code cannot hold is replaced by
// the placeholder for measuring alone: the element's own content stays as it is.
QString measuredText(ElData &probe, const ContentListPtr &contents)
{
    QString text = QString::fromLatin1(kPlaceholderContent);
    if (contents && !contents->empty())
        text = contents->front()->displayText();
    if (!TemplateUtils::checkBarContent(probe, text))
        text = QString::fromLatin1(kPlaceholderContent);
    return text;
}

} // namespace

// Judges by the header alone, so a file whose header reads well counts as a picture even if its
// pixel data is damaged.
bool isPicture(const QString &file) { return PictureReader::header(file).has_value(); }

namespace {

// Needs el.content.current, so callers set the content first. A file that is missing or unreadable
// has its path cleared from the content and leaves a square 10 mm frame; an empty missingLine
// keeps a missing file out of the log.
void sizePicture(ElData &el, const QString &path, const QString &missingLine, const QString &undecodableLine,
                 bool honourOrientation)
{
    double ratio = 1;
    const auto file = FileUtils::getFile(path);
    if (!file.ok() || !QFileInfo::exists(file.value())) {
        if (!missingLine.isEmpty())
            kLog(missingLine + path);
        el.content.current->content.reset();
    } else {
        if (!isPicture(file.value())) {
            kLog(undecodableLine + path);
            el.content.current->content.reset();
        } else {
            ratio = pictureRatio(file.value(), honourOrientation);
        }
    }
    el.frame.width = 10 * mm();
    el.frame.height = 10 * mm() * ratio;
}

} // namespace

// Height over width, so a 200 x 100 picture gives 0.5 and a frame of 10 x 5 mm. With no readable
// header the answer is 1, a square.
double pictureRatio(const QString &file, bool honourOrientation)
{
    const std::optional<PictureReader::Header> header = PictureReader::header(file);
    if (!header)
        return 1;
    // Orientations 5 to 8 turn the picture a quarter.
    const QSize size = honourOrientation ? header->shown : header->stored;
    return double(size.height()) / size.width();
}

ElDataPtr text(double x, double y, ContentListPtr contents, const std::optional<QString> &contentText,
               std::optional<int> excelIndex, std::optional<int> sheetIndex)
{
    auto el = make(ElementType::text, x, y);
    const QString defaultText = StyleUtils::getCustomDefaultText();
    composeContent(*el, contents, contentText.value_or(defaultText));
    auto *style = el->styleAs<ElTextStyle>();
    style->excelIndex = excelIndex;
    style->sheetIndex = sheetIndex;
    // The width comes from the default text plus two wide characters, even when other content is
    // given; longer content wraps, and the height below is measured at this width.
    el->frame.width = 2 * w(QStringLiteral("国")) + w(defaultText);
    el->frame.height = ElText::calculateParagraphHeight(el->frame.width, el->content.currentText(), *style)
        + 4 * widgetRatio();
    return el;
}

ElDataPtr image(double x, double y, const QString &path)
{
    auto el = make(ElementType::image, x, y);
    el->content = ElContent(Content::fromText(path));
    sizePicture(*el, path, QStringLiteral("ElData#image=> file不存在，path="),
                QStringLiteral("ElData#image=> decodeImage结果为null，path="), true);
    return el;
}

// The frame starts 10 mm wide, and the module that fills this width is measured from the first
// row. If measuring throws or gives nothing positive, the style keeps the line width it had.
ElDataPtr qr(double x, double y, ContentListPtr contents, const QString &relevanceId, const QString &relevanceName,
             int codeType, std::optional<int> excelIndex, std::optional<int> sheetIndex)
{
    auto el = make(ElementType::qr, x, y);
    composeContent(*el, contents, QString::fromLatin1(kPlaceholderContent));
    auto *style = el->styleAs<ElQRCodeStyle>();
    style->templateCurrent = true;
    style->relevanceId = relevanceId;
    style->relevanceName = relevanceName;
    style->excelIndex = excelIndex;
    style->sheetIndex = sheetIndex;
    el->frame.width = 10 * mm();
    el->frame.height = (codeType == 1 ? 20 : 10) * mm();
    try {
        const QString t = measuredText(*el, contents);
        const double module = qrBar(*style)->getLineWidth(t, 10 * mm());
        if (module > 0)
            style->lineWidth = module / widgetRatio();
    } catch (const std::exception &e) {
        kLog(QStringLiteral("ElData#qr=> ") + QString::fromUtf8(e.what()));
    }
    // A column's code prints on every row: its modules are whole dots, and the frame follows
    // (a tall frame made for rows keeps its shape unless the modules had to grow).
    const bool thin = style->lineWidth < 1;
    if (hasRows(contents))
        style->lineWidth = ElCodeSizing::wholeDots(style->lineWidth);
    // thin is taken before the rounding, which lifts a module to at least one dot and would hide
    // it: 0.8 becomes 1, yet the symbol has outgrown its frame and must be refitted, even for
    // codeType 1. A single code at 1.4 dots is left alone.
    if (thin || (hasRows(contents) && codeType != 1))
        ElCodeSizing::fitCode(*el, true);
    return el;
}

ElDataPtr barcode(double x, double y, ContentListPtr contents, std::optional<int> excelIndex,
                  std::optional<int> sheetIndex)
{
    auto el = make(ElementType::barcode, x, y);
    composeContent(*el, contents, QString::fromLatin1(kPlaceholderContent));
    auto *style = el->styleAs<ElBarcodeStyle>();
    style->excelIndex = excelIndex;
    style->sheetIndex = sheetIndex;
    el->frame.width = 20 * mm();
    el->frame.height = 10 * mm();
    try {
        // The type's getLineWidth also needs to know whether text is shown and at what size, in
        // display px; the result comes back in display px and is stored in dots.
        const QString t = measuredText(*el, contents);
        const double module = getBarcodeType(*style)->getLineWidth(
            t, 20 * mm(), style->textPosition != 0, std::trunc(style->fontSize) * widgetRatio());
        if (module > 0)
            style->lineWidth = module / widgetRatio();
    } catch (const std::exception &e) {
        kLog(QStringLiteral("ElData#barcode=> ") + QString::fromUtf8(e.what()));
    }
    // A column's code prints on every row: its bars are whole dots, never narrower than a
    // label printer prints reliably (a long content gets the length it needs; the canvas
    // keeps it on the label), and the frame follows.
    if (hasRows(contents))
        style->lineWidth = std::max(ElCodeSizing::reliableModuleDots(), ElCodeSizing::wholeDots(style->lineWidth));
    // Runs for every barcode, rows or not, and after the line width is final, since the frame is
    // derived from it.
    ElCodeSizing::fitCode(*el);
    return el;
}

ElDataPtr date(double x, double y)
{
    auto el = make(ElementType::date, x, y);
    auto *style = el->styleAs<ElDateStyle>();
    // The element's id doubles as the time first shown, so the ids handed out must also make sense
    // as times to getDisplayTime.
    style->time = el->id;
    const QString shown = style->getDisplayTime(style->time);
    el->content = ElContent(Content::fromText(shown));
    el->frame.width = w(shown) + 20 / TemplateUtils::display2PrintRatio();
    el->frame.height = ElText::calculateParagraphHeight(el->frame.width, shown, *style);
    return el;
}

// A web path is never fetched here: it is mapped to its name in the materials folder and used only
// if that file is already there. The content then holds the folder-relative path, not the web one.
ElDataPtr logo(double x, double y, const QString &path)
{
    auto el = make(ElementType::logo, x, y);
    QString local = path;
    if (path.startsWith(QLatin1String("http"))) {
        const QString stored = FileUtils::kMaterialsFolder + QLatin1Char('/') + FileUtils::createMaterialFileName(path);
        const auto file = FileUtils::getFile(stored);
        local = file.ok() && QFileInfo::exists(file.value()) ? stored : QString();
        if (!local.isEmpty())
            kLog(QStringLiteral("ElData#logo=> ") + local);
    }
    el->content = ElContent(Content::fromText(local));
    sizePicture(*el, local, QString(), QStringLiteral("ElData#logo=> decodeImage结果为null，path="), false);
    return el;
}

ElDataPtr line(double x, double y)
{
    auto el = make(ElementType::line, x, y);
    el->content = emptyContent();
    const double lw = el->styleAs<ElLineStyle>()->lineWidth;
    el->frame.width = 20 * mm();
    // At least 3 mm high, so a thin line still has a frame of some height. With 8 dots to the mm,
    // a 2-dot line gives (2 + 8) / 8 = 1.25 mm and gets 3 mm; the first term takes over above 16
    // dots.
    el->frame.height = std::max(mm() * (std::trunc(lw) + TemplateUtils::printMMToPx()) / 8, 3 * mm());
    return el;
}

ElDataPtr shape(double x, double y)
{
    auto el = make(ElementType::shape, x, y);
    el->content = emptyContent();
    el->frame.width = 10 * mm();
    el->frame.height = 10 * mm();
    return el;
}

ElDataPtr table(double x, double y)
{
    auto el = make(ElementType::table, x, y);
    el->content = emptyContent();
    auto *style = el->styleAs<ElTableStyle>();
    // The cells must exist before the totals are taken, as both sums are read from the style.
    ElTableViewState::initCells(*style);
    el->frame.width = ElTableViewState::calculateTotalWidth(*style);
    el->frame.height = ElTableViewState::calculateTotalHeight(*style);
    return el;
}

ElDataPtr background(const ElSize &size, const ElSize &templateSize, int shapeType, double x, double y)
{
    auto el = make(ElementType::background, x, y);
    el->content = emptyContent();
    el->state.isLock = true;
    auto *style = el->styleAs<ElBackgroundStyle>();
    style->templateSize = templateSize;
    style->effect = 3;
    style->shapeType = shapeType;
    el->frame.width = size.width;
    el->frame.height = size.height;
    return el;
}

// Unlike the other builders, the origin may differ from the position, so the values make() set are
// overwritten.
ElDataPtr tempElement(double x, double y, double originX, double originY, double width, double height)
{
    auto el = make(ElementType::shape, x, y);
    el->content = emptyContent();
    el->frame.originX = originX;
    el->frame.originY = originY;
    el->frame.width = width;
    el->frame.height = height;
    return el;
}

// The entry carries the element's id and shares its content, while its style is a separate copy,
// so style changes on the entry do not reach the element's style object. Returns null for a null
// element.
ElDataPtr createElTextData(const ElDataPtr &element, double zoom, const ElDataPtr &dataTable)
{
    if (!element)
        return nullptr;
    if (zoom <= 0)
        zoom = 1;
    ElFrame frame = ElFrame::copyElFrame(element->frame);
    ElState state;
    state.isSelected = element->state.isSelected;
    state.isLock = element->state.isLock;
    state.sourceType = element->state.sourceType;

    std::unique_ptr<ElStyle> copiedText;
    if (element->type == ElementType::text) {
        auto copy = std::make_unique<ElTextStyle>();
        copy->copyStyle(*element->style);
        if (auto *own = element->styleAs<ElTextStyle>())
            own->cachedHorizontalLayout.reset();
        copiedText = std::move(copy);
    }

    // Lengths divided by zoom keep a constant size on screen: at zoom 2 the lift is 10.5 units.
    // Table cells replace this position below.
    frame.y -= 21 / zoom;
    if (element->type == ElementType::tableCell && dataTable) {
        const ElFrame &t = dataTable->frame;
        const ElFrame &c = element->frame;
        // Brings the table's rotation to quarter turns 0 to 3, negative ones included: -90 gives
        // -1, then 3, and 450 gives 5, then 1.
        const int q = ((dataTable->style->rotation / 90) % 4 + 4) % 4;
        switch (q) {
        case 0: frame.x = c.x + t.x; frame.y = c.y - 21 / zoom + t.y; break;
        // A cell's frame is relative to its unturned table. After a quarter turn its y counts from
        // the right edge and its x runs down: a table at (100, 50), 200 wide, with a cell at (10,
        // 20), 30 high, puts the entry at (250, 60).
        case 1: frame.x = t.x + t.width - c.height - c.y; frame.y = t.y + c.x; break;
        case 2: frame.x = t.x + t.width - c.width - c.x; frame.y = t.y + t.height - c.height - c.y; break;
        default: frame.x = t.x + c.y; frame.y = t.y + t.height - c.width - c.x; break;
        }
    }
    frame.minWidth = 80;
    frame.width = std::max(frame.width, 80 / zoom + 21 / zoom);

    const ElTextStyle *measuring = dynamic_cast<const ElTextStyle *>(copiedText.get());
    ElTextStyle fallback;
    if (!measuring)
        measuring = &fallback;
    frame.width = std::max(frame.width, TemplateUtils::calculateTextWidth(
                                            QStringLiteral("最小宽度...."),
                                            std::trunc(measuring->fontSize) * widgetRatio()));

    auto entry = std::make_shared<ElData>(element->id, ElementType::textEntry);
    entry->frame = frame;
    entry->state = state;
    entry->content = element->content; // shared, not copied
    entry->style = copiedText ? std::move(copiedText) : element->style->clone();
    // Comes last because the estimate reads the entry's width, content and style, all set above.
    entry->frame.height = getRichTextContent(*entry, zoom);
    return entry;
}

void setElTextEntrySize(ElData &el, double zoom)
{
    if (el.type != ElementType::textEntry)
        return;
    if (zoom <= 0)
        zoom = 1;
    el.frame.minWidth = 80;
    // A frame that is too narrow is set a little above the limit: at zoom 1 a width of 60 becomes
    // 87, while 85 stays.
    if (el.frame.width < 80 / zoom)
        el.frame.width = 80 / zoom + 7;
    el.frame.height = getRichTextContent(el, zoom);
}

// Estimates the height by walking the typed pieces and tracking the room left on the current line,
// adding height when a piece wraps or holds a line break. It is a proportional estimate, not a
// real layout.
double getRichTextContent(const ElData &el, double zoom)
{
    // Written as a negation so that NaN is caught along with zero and negatives.
    if (!(zoom > 0))
        zoom = 1;
    ElTextStyle measuring;
    measuring.fontSize = 20;
    if (const auto *t = dynamic_cast<const ElTextStyle *>(el.style.get())) {
        measuring.copyStyle(*t);
    } else if (const auto *b = dynamic_cast<const ElBarcodeStyle *>(el.style.get())) {
        measuring.fontSize = b->fontSize;
        measuring.bold = b->bold;
        measuring.italic = b->italic;
        measuring.textAlign = b->textAlign;
    }
    double result = 20 / zoom;
    // A tiny positive zoom can overflow the division to infinity, which would spoil every sum
    // after it.
    if (!std::isfinite(result))
        result = 20;
    const double B = el.frame.width - 2;
    const auto H = [&](const QString &t) { return ElText::calculateParagraphHeight(B, t, measuring, true); };
    const double fontPx = std::trunc(measuring.fontSize) * widgetRatio();
    const auto W = [&](const QString &t) { return TemplateUtils::getTextWidth(t, fontPx); };
    // One and a half lines are counted before any piece, so the first line is already paid for and
    // pieces that fit on it add nothing.
    result += 1.5 * H(QStringLiteral("哈"));
    if (!el.content.current || !el.content.current->list)
        return result;

    double r = B;
    int s = 0;
    int q = 0;
    const double h1 = H(QStringLiteral("1"));
    // Quotes and serials stay in one piece: one that does not fit the rest of the line moves whole
    // to the next. With 100 px lines and 30 left, a 50 px chip adds a line and leaves 50.
    const auto chip = [&](QString t, const QString &marker) {
        const double f = W(t);
        if (f >= B && f > 0) {
            // A chip as wide as a line or wider is cut in proportion: 10 characters measuring 200
            // px on a 100 px line keep 5 and gain the dots. The next piece then starts on a fresh
            // line.
            t = t.left(int(t.size() * B / f)) + QStringLiteral("...");
            result += H(marker + t + marker);
            r = B;
            return;
        }
        const double l = W(marker + t + marker);
        if (l > r) {
            result += H(marker + t + marker);
            r = B - l;
        } else {
            r -= l;
            if (r <= 0)
                r = B;
        }
    };
    for (const CustomData &part : *el.content.current->list) {
        // A chip can fit the line bare but pass it with its markers, leaving r negative; the next
        // piece then starts on a full line.
        if (r <= 0)
            r = B;
        if (part.from == CustomData::kQuote) {
            if (q > 7)
                q = 0;
            // Quotes cycle through eight marker characters and serials through another eight, each
            // with its own counter, so the ninth of a kind reuses the first marker.
            chip(part.changeContent, QString(QChar(0x2008 + q)));
            ++q;
        } else if (part.from == CustomData::kSerial) {
            if (s > 7)
                s = 0;
            chip(part.content, QString(QChar(0x2000 + s)));
            ++s;
        } else {
            const QString &t = part.content;
            const double f = W(t);
            if (f > r && f > 0) {
                // Splits the text by its average character width: 10 characters measuring 80 px
                // with 40 left put 5 on this line, and the other 5 wrap for one more line height.
                // Line breaks in each part are counted separately.
                const int k = int(t.size() * r / f);
                result += h1;
                result += h1 * t.left(k).count(QLatin1Char('\n'));
                const QString u = t.mid(k);
                const double m = W(u);
                if (m > B) {
                    result += H(u);
                    r = m - B * std::trunc(m / B);
                } else {
                    result += h1 * u.count(QLatin1Char('\n'));
                }
            } else {
                result += h1 * t.count(QLatin1Char('\n'));
                r -= f;
                if (r <= 0)
                    r = B;
            }
        }
    }
    return result;
}

} // namespace ElDataFactory
