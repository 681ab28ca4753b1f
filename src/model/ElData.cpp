#include "ElData.h"

#include "ElBarcodeStyle.h"
#include "ElDateStyle.h"
#include "ElImageStyle.h"
#include "ElLineStyle.h"
#include "ElQRCodeStyle.h"
#include "ElTableStyle.h"
#include "ElTextStyle.h"
#include "Ids.h"
#include "Log.h"
#include "ScreenUtils.h"
#include "StyleRead.h"
#include "TimeUtils.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

ElData::LoadRepair &barcodeLineWidthRepair()
{
    static ElData::LoadRepair repair;
    return repair;
}

ElData::LoadRepair &codeFitRepair()
{
    static ElData::LoadRepair repair;
    return repair;
}

// Modules narrower than a print dot, which no printer draws.
bool thinModules(const ElData &el)
{
    if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode)
        return bar->lineWidth < 1;
    if (const auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr)
        return qr->lineWidth < 1;
    return false;
}

// "mod" that is never negative.
int positiveMod(int a, int m) { return ((a % m) + m) % m; }

// Kinds whose style follows from the style string and the load's scales alone: not from
// the page, the clock or the element's other fields.
bool styleFromStringAlone(ElementType type)
{
    switch (type) {
    case ElementType::text:
    case ElementType::barcode:
    case ElementType::qr:
    case ElementType::line:
    case ElementType::shape: return true;
    default: return false;
    }
}

// The element's style as loaded. A merged element is converted once for every data page
// with the same style string: the string is read once, and later pages copy what it gave.
std::unique_ptr<ElStyle> loadStyle(const TElement &e, double k, int pageIndex, double dpiRatio, bool isEditPage)
{
    const ElementType type = e.elementType();
    std::unique_ptr<ElStyle> style = ElData::getStyle(type);
    if (!e.style || !styleFromStringAlone(type)) {
        style->fromTElement(e, k, pageIndex, dpiRatio, isEditPage);
        return style;
    }
    struct Read {
        ElementType type;
        double k, dpiRatio, widgetRatio;
        bool isEditPage;
        std::shared_ptr<const ElStyle> style;
    };
    // Per thread, as picture rows load their elements on the workers; a few labels' worth.
    constexpr qsizetype kMaxKept = 64;
    thread_local QHash<QString, Read> kept;
    const double widgetRatio = ScreenUtils::widgetRatio();
    const auto it = kept.constFind(*e.style);
    if (it != kept.constEnd() && it->type == type && it->k == k && it->dpiRatio == dpiRatio
        && it->widgetRatio == widgetRatio && it->isEditPage == isEditPage)
        return it->style->clone();
    style->fromTElement(e, k, pageIndex, dpiRatio, isEditPage);
    if (kept.size() >= kMaxKept)
        kept.clear();
    kept.insert(*e.style, Read{type, k, dpiRatio, widgetRatio, isEditPage, std::shared_ptr<const ElStyle>(style->clone())});
    return style;
}

} // namespace

// ---- ElFrame ----

ElFrame ElFrame::copyElFrame(const ElFrame &f)
{
    ElFrame c;
    c.x = f.x;
    c.y = f.y;
    c.zOrder = f.zOrder;
    c.width = f.width;
    c.height = f.height;
    return c;
}

ElFrame ElFrame::fromTElement(const TElement &e, double k)
{
    ElFrame f;
    f.x = e.startX / k;
    f.y = e.startY / k;
    f.width = e.width / k;
    f.height = e.height / k;
    f.zOrder = e.zOrder;
    return f;
}

void ElFrame::toTElement(TElement &e, double ratio) const
{
    e.width = StyleRead::clampedInt(StyleRead::wholeDots(width * ratio + 0.5));
    e.height = StyleRead::clampedInt(StyleRead::wholeDots(height * ratio + 0.5));
    e.startX = StyleRead::clampedInt(StyleRead::wholeDots(x * ratio));
    e.startY = StyleRead::clampedInt(StyleRead::wholeDots(y * ratio));
    e.zOrder = zOrder;
}

void ElFrame::scaleEqually(Equally equally, double value, ElLineStyle *lineStyle)
{
    const double oldX = x, oldY = y;
    if (equally == Equally::horizontal)
        x = value;
    else
        y = value;
    if (lineStyle)
        lineStyle->moveEndPoints(x - oldX, y - oldY);
}

void ElFrame::scaleAligning(Aligning aligning, double value, ElLineStyle *lineStyle)
{
    const double oldX = x, oldY = y;
    switch (aligning) {
    case Aligning::top: y = value; break;
    case Aligning::bottom: y = value - height; break;
    case Aligning::centerVertical: y = value - height / 2; break;
    case Aligning::left: x = value; break;
    case Aligning::right: x = value - width; break;
    case Aligning::centerHorizontal: x = value - width / 2; break;
    }
    if (lineStyle)
        lineStyle->moveEndPoints(x - oldX, y - oldY);
}

// ---- ElState ----

ElState ElState::create(bool isSelected)
{
    ElState s;
    s.isSelected = isSelected;
    return s;
}

// ---- ElContent ----

ElContent::ElContent() : contents(std::make_shared<ContentList>()) {}

ElContent::ElContent(std::optional<Content> content) : ElContent()
{
    if (content) {
        current = std::make_shared<Content>(std::move(*content));
        contents->push_back(current);
    }
}

ElContent ElContent::adopt(std::shared_ptr<ContentList> list)
{
    ElContent c;
    c.contents = list ? std::move(list) : std::make_shared<ContentList>();
    if (!c.contents->empty())
        c.current = c.contents->front();
    return c;
}

ElContent ElContent::fromTElement(const TElement &e, int pageIndex)
{
    ElContent c;
    c.pageIndex = pageIndex;
    if (e.contents.empty())
        return c;
    if (e.elementType() == ElementType::tableCell) {
        for (const Content &stored : e.contents) {
            Content copy = stored;
            if (!copy.hasParts())
                copy.list = std::vector<CustomData>{CustomData::typed(QStringLiteral(" "))};
            c.contents->push_back(std::make_shared<Content>(std::move(copy)));
        }
    } else {
        *c.contents = ContentList::copiedFrom(e.contents);
    }
    const size_t at = pageIndex >= 0 && size_t(pageIndex) < c.contents->size() ? size_t(pageIndex) : 0;
    c.current = (*c.contents)[at];
    c.current->updateContentAndSN(pageIndex);
    return c;
}

void ElContent::toTElement(TElement &e) const
{
    if (!contents->empty() && e.contents.empty()) {
        e.contents = contents->toContents();
    } else if (!contents->empty()) {
        e.contents.reserve(e.contents.size() + contents->size());
        contents->forEachPage([&e](const Content &page) { e.contents.push_back(page); });
    } else if (current) {
        e.contents.push_back(*current);
    }
}

namespace {

ElContent copyOf(const ElContent &source, ContentList pages)
{
    ElContent c(Content::fromText(QStringLiteral(" ")));
    if (!source.contents->empty()) {
        c.contents = std::make_shared<ContentList>(std::move(pages));
        c.current = c.contents->front();
    }
    c.pageIndex = 0;
    return c;
}

} // namespace

ElContent ElContent::copyElContent(const ElContent &source) { return copyOf(source, source.contents->deepCopy()); }

ElContent ElContent::copyWithNewPartIds(const ElContent &source)
{
    return copyOf(source, source.contents->copyWithNewPartIds());
}

void ElContent::copyContent(const ElContent &other)
{
    if (other.contents->empty())
        return;
    contents = std::make_shared<ContentList>(other.contents->deepCopy());
    current = contents->front();
}

void ElContent::setPageIndex(int page)
{
    page = std::max(0, page);
    pageIndex = page;
    if (contents->empty())
        return;
    current = (*contents)[std::min(size_t(page), contents->size() - 1)];
    current->updateContentAndSN(page);
}

void ElContent::setContent(const Content &content)
{
    current = std::make_shared<Content>(content);
    contents = std::make_shared<ContentList>(ContentList{current});
    pageIndex = 0;
}

bool ElContent::isEmpty() const { return !current || current->getDisplayContent().isEmpty(); }

bool ElContent::isNoPaste() const
{
    return contents->anyHasQuote();
}

QString ElContent::currentText() const { return current ? current->getDisplayContent() : QString(); }

bool ElContent::operator==(const ElContent &o) const
{
    if (contents != o.contents)
        return false;
    if (!current || !o.current)
        return !current && !o.current;
    return *current == *o.current;
}

// ---- ElData ----

ElData::ElData(qint64 id_, ElementType type_) : id(id_), type(type_), style(getStyle(type_)) {}

ElData::~ElData() = default;

std::unique_ptr<ElStyle> ElData::getStyle(ElementType type)
{
    switch (type) {
    case ElementType::image: return std::make_unique<ElImageStyle>();
    case ElementType::line: return std::make_unique<ElLineStyle>();
    case ElementType::barcode: return std::make_unique<ElBarcodeStyle>();
    case ElementType::qr: return std::make_unique<ElQRCodeStyle>();
    case ElementType::date: return std::make_unique<ElDateStyle>();
    case ElementType::logo: return std::make_unique<ElLogoStyle>();
    case ElementType::shape: return std::make_unique<ElShapeStyle>();
    case ElementType::background: return std::make_unique<ElBackgroundStyle>();
    case ElementType::table: return std::make_unique<ElTableStyle>();
    case ElementType::tableCell: return std::make_unique<ElTableCellStyle>();
    case ElementType::text:
    case ElementType::templateQR:
    case ElementType::excel:
    case ElementType::pdf:
    case ElementType::imageSet:
    case ElementType::textEntry:
        break;
    }
    return std::make_unique<ElTextStyle>();
}

void ElData::setBarcodeLineWidthRepair(LoadRepair repair) { barcodeLineWidthRepair() = std::move(repair); }

void ElData::setCodeFitRepair(LoadRepair repair) { codeFitRepair() = std::move(repair); }

Result<ElDataPtr> ElData::fromElement(const TElement &e, double dpiRatio, bool isEditPage, int pageIndex)
{
    if (e.type < 0 || e.type >= kElementTypeCount)
        return Error{QStringLiteral("element %1 has an unknown kind %2").arg(e.id).arg(e.type)};
    const double k = TemplateUtils::display2PrintRatio() / dpiRatio;
    auto el = std::make_shared<ElData>(e.id, e.elementType());
    el->frame = ElFrame::fromTElement(e, k);
    el->content = ElContent::fromTElement(e, pageIndex);
    el->style = loadStyle(e, k, pageIndex, dpiRatio, isEditPage);
    el->state.isLock = e.isLock;
    el->state.sourceType = e.sourceType.value_or(0);
    el->excelName = e.excelName;
    el->excelPath = e.excelPath;
    const bool derived = e.style && !e.style->contains(QStringLiteral("lineWidth"));
    if (derived && barcodeLineWidthRepair())
        barcodeLineWidthRepair()(*el);
    // Only at the stored scale: a copy rescaled for a printer is fitted when it is drawn.
    if (dpiRatio == 1.0 && codeFitRepair() && (el->type == ElementType::barcode || el->type == ElementType::qr)
        && (derived || thinModules(*el)))
        codeFitRepair()(*el);
    if (el->type == ElementType::line)
        checkLineForVersion2_3_1(*el, e.style);
    return el;
}

void ElData::checkLineForVersion2_3_1(ElData &el, const std::optional<QString> &styleString)
{
    if (el.type != ElementType::line || !styleString || styleString->contains(QStringLiteral("endPoints")))
        return;
    const auto *line = el.styleAs<ElLineStyle>();
    if (!line)
        return;
    const double mm1 = ScreenUtils::mm1OrDefault();
    // Only the line width loses its fraction: 3 mm itself is not whole at every screen scale.
    const double offset = (3 * mm1 - std::trunc(line->lineWidth) * mm1 / 8) / 2;
    if (offset <= 0)
        return;
    if (line->isVertical())
        el.frame.x += offset;
    else
        el.frame.y += offset;
}

std::optional<TElement> ElData::toTElementIfNeeded(double ratio)
{
    if (type == ElementType::background) {
        const std::optional<QString> text = content.current ? content.current->content : std::nullopt;
        if (!text || text->isEmpty() || *text == QString::fromUtf8(Content::kPlaceholderZh)
            || *text == QLatin1String(Content::kPlaceholderEn))
            return std::nullopt;
    }
    TElement e;
    e.id = id;
    e.type = int(type);
    e.excelName = excelName;
    e.excelPath = excelPath;
    frame.toTElement(e, ratio);
    content.toTElement(e);
    style->toTElement(e, ratio);
    e.isLock = state.isLock;
    e.sourceType = state.sourceType;
    return e;
}

ElDataPtr ElData::copyElData(int index) const
{
    if (type == ElementType::background || int(type) >= int(ElementType::templateQR))
        return nullptr;
    auto copy = std::make_shared<ElData>(Ids::nextAhead(index), type);
    copy->frame = ElFrame::copyElFrame(frame);
    copy->content = ElContent::copyWithNewPartIds(content);
    copy->state.isSelected = type == ElementType::tableCell ? false : state.isSelected;
    copy->state.isLock = state.isLock;
    copy->style->copyStyle(*style);
    copy->frame.x += 5;
    copy->frame.y += 5;
    if (auto *line = copy->styleAs<ElLineStyle>(); line && type == ElementType::line)
        line->moveEndPoints(5, 5);
    return copy;
}

bool ElData::rotate(int degrees)
{
    const int d = positiveMod(degrees, 360);
    if (d % 90 != 0) {
        kLog(QStringLiteral("旋转角度必须为90的倍数"));
        return false;
    }
    style->rotation = positiveMod(positiveMod(style->rotation, 360) + d, 360);
    if (d % 180 == 0)
        return true;
    const double w = frame.width, h = frame.height;
    frame.x += (w - h) / 2;
    frame.y += (h - w) / 2;
    frame.width = h;
    frame.height = w;

    if (type == ElementType::line) {
        if (auto *line = styleAs<ElLineStyle>()) {
            const double nx = frame.x, ny = frame.y;
            const double lw = std::trunc(line->lineWidth) * ScreenUtils::widgetRatio();
            const double half = lw / 2;
            if (h == lw) { // a horizontal line becomes vertical
                line->x1 = nx + half; line->y1 = ny;
                line->x2 = nx + half; line->y2 = ny + w;
            } else if (w == lw) { // a vertical line becomes horizontal
                line->x1 = nx; line->y1 = ny + half;
                line->x2 = nx + h; line->y2 = ny + half;
            } else if ((line->y2 > line->y1 && line->x2 > line->x1) || (line->y1 > line->y2 && line->x1 > line->x2)) {
                line->x1 = nx + h - half; line->y1 = ny + half;
                line->x2 = nx + half; line->y2 = ny + w - half;
            } else {
                line->x1 = nx + half; line->y1 = ny + half;
                line->x2 = nx + h - half; line->y2 = ny + w - half;
            }
        }
    }
    return true;
}

bool ElData::isDoubleClick()
{
    const qint64 now = TimeUtils::currentTimeMillis();
    clickCount = now - lastClickTime < 300 ? 2 : 1;
    lastClickTime = TimeUtils::currentTimeMillis();
    return clickCount == 2;
}

bool ElData::isNoPaste() const
{
    if (content.isNoPaste())
        return true;
    if (type == ElementType::qr) {
        if (const auto *qr = styleAs<ElQRCodeStyle>(); qr && qr->qrType == ElQRCodeStyle::kTemplateQR)
            return true;
    }
    if (type == ElementType::table) {
        if (const auto *table = styleAs<ElTableStyle>()) {
            for (const auto &cell : table->cells)
                if (cell->isNoPaste())
                    return true;
            for (const auto &cell : table->mergedCells)
                if (cell->isNoPaste())
                    return true;
        }
    }
    return false;
}

double ElData::getRawWidth() const { return style->isVertical() ? frame.height : frame.width; }
double ElData::getRawHeight() const { return style->isVertical() ? frame.width : frame.height; }
