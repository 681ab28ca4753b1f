#include "ImportLayout.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "elements/ElCodeSizing.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// Light modules a scanner needs at each end of a linear code, and around a 2D symbol.
constexpr int kQuietModules1D = 10;
int quietModules2D(int qrType) { return qrType == 1 ? 2 : qrType == 2 || qrType == 3 ? 1 : 4; }
// The side the 2D factory gives a new code, which an import keeps unless its largest row
// would need modules narrower than a label printer prints reliably for it.
constexpr double kCodeSideMm = 10;
// Lines that do not fit the label shorten a linear code's bars to no less than this.
constexpr double kLeastBarsMm = 5;
// Of 2D codes with another symbology than QR (whose size follows the data's length alone),
// this many of the longest rows are measured.
constexpr size_t kMeasuredRows = 16;
constexpr int kNarrowingRounds = 64;
// Beyond this many pairs of rooms the spots are not weighed: so many do not fit apart.
constexpr size_t kWeighedPairs = 1'000'000;

double perDot() { return ScreenUtils::widgetRatio(); }

ElBarcodeStyle *bars(ElData &el) { return el.type == ElementType::barcode ? el.styleAs<ElBarcodeStyle>() : nullptr; }
ElQRCodeStyle *symbol(ElData &el) { return el.type == ElementType::qr ? el.styleAs<ElQRCodeStyle>() : nullptr; }

// Every page's text in order, or the one shown when the element has no pages.
void forEachText(const ElData &el, const std::function<void(size_t, const QString &)> &f)
{
    if (!el.content.contents || el.content.contents->empty()) {
        f(size_t(el.content.pageIndex), el.content.currentText());
        return;
    }
    size_t page = 0;
    el.content.contents->forEachPage([&](const Content &c) { f(page++, c.displayText()); });
}

QString textOf(const ElData &el, size_t page)
{
    QString found;
    forEachText(el, [&](size_t i, const QString &text) {
        if (i == page)
            found = text;
    });
    return found;
}

// The check and repair leave their verdict in the style; measuring other pages must not.
class KeepVerdict {
public:
    explicit KeepVerdict(ElData &el)
    {
        if (auto *b = bars(el)) {
            _state = &b->contentState;
            _message = &b->contentMessage;
        } else if (auto *q = symbol(el)) {
            _state = &q->contentState;
            _message = &q->contentMessage;
        }
        if (_state) {
            _stateWas = *_state;
            _messageWas = *_message;
        }
    }
    ~KeepVerdict()
    {
        if (_state) {
            *_state = _stateWas;
            *_message = _messageWas;
        }
    }
    KeepVerdict(const KeepVerdict &) = delete;
    KeepVerdict &operator=(const KeepVerdict &) = delete;

private:
    int *_state = nullptr;
    QString *_message = nullptr;
    int _stateWas = 0;
    QString _messageWas;
};

// What a 1D code draws for a page's text: its repaired content, or none.
std::optional<QString> drawnBars(ElData &el, ElBarcodeStyle &style, const QString &text)
{
    if (text.isEmpty() || !TemplateUtils::testingContentForBar(el, text))
        return std::nullopt;
    return getChangedContent(style, text);
}

// Length of a 1D code's symbol along its bars for a content, display px.
double barsLength(const Barcode1D &code, const ElBarcodeStyle &style, const QString &content, double moduleDots)
{
    const double p = perDot();
    return code.getWidth(content, style.textPosition != 0, moduleDots * p, std::trunc(style.fontSize) * p);
}

// A 2D code's symbol for a content at one-unit modules (PDF417 rows at their ratio).
QSizeF symbolModules(ElQRCodeStyle &style, const QString &text, size_t page)
{
    const auto code = qrBar(style);
    return code->getBarSize(code->dataFor(style.getContent(text, int(page))), 1.0);
}

void setTopLeft(ElData &el, double x, double y)
{
    el.frame.x = el.frame.originX = x;
    el.frame.y = el.frame.originY = y;
}

// A 2D code's modules set to whole dots, a PDF417's rows keeping their ratio to them.
void setSymbolModule(ElData &el, ElQRCodeStyle &style, double dots)
{
    const double ratio = style.lineWidth > 0 ? style.moduleHeight / style.lineWidth : 1.0;
    style.lineWidth = dots;
    style.moduleHeight = std::max(dots, ratio * dots);
    ElCodeSizing::fitCode(el, true);
}

// Shortens 1D bars and narrows 2D modules by about factor (below 1); whether any changed.
bool narrow(const std::vector<ElDataPtr> &made, double factor)
{
    const double p = perDot();
    const double mm = ScreenUtils::mm1OrDefault();
    bool changed = false;
    for (const ElDataPtr &el : made) {
        if (auto *b = bars(*el); b && !b->isVertical()) {
            const double text = b->textPosition != 0 ? (std::trunc(b->fontSize) + std::trunc(b->textPadding)) * p : 0;
            const double least = kLeastBarsMm * mm + text;
            const double height = std::max(least, std::floor(el->frame.height * factor / p) * p);
            if (height < el->frame.height - 1e-9) {
                el->frame.height = height;
                changed = true;
            }
        } else if (auto *q = symbol(*el); q && q->lineWidth > ElCodeSizing::reliableModuleDots()) {
            setSymbolModule(*el, *q, std::max(ElCodeSizing::reliableModuleDots(),
                                              std::min(q->lineWidth - 1, std::floor(q->lineWidth * factor))));
            changed = true;
        }
    }
    return changed;
}

} // namespace

namespace ImportLayout {

QRectF Room::around(const ElData &el) const
{
    return QRectF(QPointF(el.frame.x, el.frame.y), reach).marginsAdded(quiet);
}

std::optional<size_t> largestPage(ElData &el)
{
    const KeepVerdict keep(el);
    std::optional<size_t> best;
    if (auto *b = bars(el)) {
        const auto code = getBarcodeType(*b);
        if (!code)
            return std::nullopt;
        double longest = 0;
        forEachText(el, [&](size_t page, const QString &text) {
            try {
                if (const auto content = drawnBars(el, *b, text)) {
                    const double length = barsLength(*code, *b, *content, 1.0);
                    if (length > longest) {
                        longest = length;
                        best = page;
                    }
                }
            } catch (const std::exception &) {
                // A content the symbology refuses draws no bars.
            }
        });
        return best;
    }
    auto *q = symbol(el);
    if (!q || q->qrType == ElQRCodeStyle::kTemplateQR)
        return std::nullopt;
    // Measuring every row would encode every row; the longest data make the largest
    // symbols, so only they are measured, and for QR, whose size follows the length of its
    // bytes alone, only the longest one that encodes.
    std::vector<std::pair<qsizetype, size_t>> lengths;
    forEachText(el, [&](size_t page, const QString &text) {
        if (!text.isEmpty())
            lengths.emplace_back(q->getContent(text, int(page)).toUtf8().size(), page);
    });
    std::stable_sort(lengths.begin(), lengths.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const size_t measured = q->qrType == 0 ? 1 : kMeasuredRows;
    double largest = 0;
    size_t tried = 0;
    for (const auto &[length, page] : lengths) {
        if (tried == measured)
            break;
        const QString text = textOf(el, page);
        try {
            if (!TemplateUtils::testingContentForBar(el, q->getContent(text, int(page))))
                continue;
            ++tried;
            const QSizeF size = symbolModules(*q, text, page);
            if (size.width() * size.height() > largest) {
                largest = size.width() * size.height();
                best = page;
            }
        } catch (const std::exception &) {
            continue;
        }
    }
    return best;
}

namespace {

// The room with the element's largest page known (largestPage).
Room roomOnPage(ElData &el, const std::optional<size_t> &page)
{
    Room room;
    room.reach = QSizeF(el.frame.width, el.frame.height);
    const double p = perDot();
    const KeepVerdict keep(el);
    try {
        if (auto *b = bars(el)) {
            const double quiet = kQuietModules1D * b->lineWidth * p;
            room.quiet = b->isVertical() ? QMarginsF(0, quiet, 0, quiet) : QMarginsF(quiet, 0, quiet, 0);
            const auto code = getBarcodeType(*b);
            const auto content = page && code ? drawnBars(el, *b, textOf(el, *page)) : std::nullopt;
            if (content) {
                const double length = barsLength(*code, *b, *content, b->lineWidth);
                if (b->isVertical())
                    room.reach.setHeight(std::max(room.reach.height(), length));
                else
                    room.reach.setWidth(std::max(room.reach.width(), length));
            }
        } else if (auto *q = symbol(el)) {
            const double quiet = quietModules2D(q->qrType) * q->lineWidth * p;
            room.quiet = QMarginsF(quiet, quiet, quiet, quiet);
            // The frame follows the page shown: on the largest page it is the largest.
            if (page) {
                QSizeF size = symbolModules(*q, textOf(el, *page), *page) * (q->lineWidth * p);
                if (q->isVertical())
                    size.transpose();
                room.reach = room.reach.expandedTo(size);
            }
        }
    } catch (const std::exception &) {
        // Measured as its frame.
    }
    return room;
}

} // namespace

Room roomOf(ElData &el) { return roomOnPage(el, largestPage(el)); }

void fitRowsToLabel(ElData &el, const QSizeF &label)
{
    const double p = perDot();
    const std::optional<size_t> page = largestPage(el);
    if (!page)
        return;
    const QString text = textOf(el, *page);
    if (auto *b = bars(el)) {
        const auto code = getBarcodeType(*b);
        std::optional<QString> content;
        {
            const KeepVerdict keep(el);
            content = drawnBars(el, *b, text);
        }
        if (!code || !content)
            return;
        const double room = b->isVertical() ? label.height() : label.width();
        const auto needs = [&](double dots) {
            return barsLength(*code, *b, *content, dots) + 2 * kQuietModules1D * dots * p;
        };
        double dots = std::max(1.0, std::floor(b->lineWidth + 1e-6));
        const double least = std::min(dots, ElCodeSizing::reliableModuleDots());
        try {
            while (dots > least && needs(dots) > room)
                --dots;
        } catch (const std::exception &) {
            return;
        }
        if (dots < b->lineWidth) {
            b->lineWidth = dots;
            ElCodeSizing::fitCode(el);
        }
        return;
    }
    auto *q = symbol(el);
    if (!q)
        return;
    QSizeF modules;
    try {
        modules = symbolModules(*q, text, *page);
    } catch (const std::exception &) {
        return;
    }
    if (modules.isEmpty())
        return;
    const double side = kCodeSideMm * TemplateUtils::printMMToPx();
    double dots = std::max(ElCodeSizing::reliableModuleDots(),
                           ElCodeSizing::wholeDots(side / std::max(modules.width(), modules.height())));
    const double quiet = 2.0 * quietModules2D(q->qrType);
    const QSizeF along = q->isVertical() ? modules.transposed() : modules;
    while (dots > ElCodeSizing::reliableModuleDots() && ((along.width() + quiet) * dots * p > label.width()
                        || (along.height() + quiet) * dots * p > label.height()))
        --dots;
    setSymbolModule(el, *q, dots);
}

bool apart(const std::vector<QRectF> &rooms, const QRectF &label)
{
    const QRectF inside = label.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!inside.contains(rooms[i]))
            return false;
        for (size_t j = i + 1; j < rooms.size(); ++j)
            if (rooms[i].adjusted(1e-6, 1e-6, -1e-6, -1e-6).intersects(rooms[j]))
                return false;
    }
    return true;
}

bool layOut(const std::vector<ElDataPtr> &made, const QRectF &label)
{
    if (made.empty())
        return true;
    // Narrowing scales every page of a code alike: the largest page stays the largest.
    std::vector<std::optional<size_t>> largest;
    for (const ElDataPtr &el : made)
        largest.push_back(largestPage(*el));
    // A row too long for the label prints with the no-data mark, named before the run: its
    // code takes no more room than the label has.
    const auto boundedRoom = [&](size_t i) {
        Room room = roomOnPage(*made[i], largest[i]);
        room.reach = room.reach.boundedTo(QSizeF(label.width() - room.quiet.left() - room.quiet.right(),
                                                 label.height() - room.quiet.top() - room.quiet.bottom()));
        return room;
    };
    std::vector<Room> rooms;
    for (size_t i = 0; i < made.size(); ++i)
        rooms.push_back(boundedRoom(i));
    const auto roomsNow = [&] {
        std::vector<QRectF> out;
        for (size_t i = 0; i < made.size(); ++i)
            out.push_back(rooms[i].around(*made[i]));
        return out;
    };
    std::vector<QPointF> spots;
    for (const ElDataPtr &el : made)
        spots.emplace_back(el->frame.x, el->frame.y);
    // The spots they were made at, a code at the label's edge moved in by its quiet zone.
    for (size_t i = 0; i < made.size(); ++i) {
        ElData &el = *made[i];
        setTopLeft(el, std::max(el.frame.x, label.left() + rooms[i].quiet.left()),
                   std::max(el.frame.y, label.top() + rooms[i].quiet.top()));
    }
    if (made.size() * made.size() <= kWeighedPairs && apart(roomsNow(), label))
        return true;

    // One element a line, from where the first was made down, or higher when the lines
    // need the room. What narrowing changes goes back when the lines do not fit anyway.
    struct Sizes {
        ElFrame frame;
        double lineWidth = 0;
        double moduleHeight = 0;
    };
    std::vector<Sizes> sizes;
    for (const ElDataPtr &el : made) {
        Sizes kept{el->frame};
        if (const ElBarcodeStyle *b = bars(*el))
            kept.lineWidth = b->lineWidth;
        else if (const ElQRCodeStyle *q = symbol(*el))
            kept = Sizes{el->frame, q->lineWidth, q->moduleHeight};
        sizes.push_back(kept);
    }
    const double gap = ScreenUtils::mm1OrDefault();
    const double firstTop = spots.front().y();
    for (int round = 0; round < kNarrowingRounds; ++round) {
        double total = gap * double(made.size() - 1);
        for (size_t i = 0; i < made.size(); ++i)
            total += rooms[i].around(*made[i]).height();
        if (total <= label.height() + 1e-6) {
            double y = std::max(label.top(), std::min(firstTop, label.bottom() - total));
            for (size_t i = 0; i < made.size(); ++i) {
                setTopLeft(*made[i], label.left() + rooms[i].quiet.left(), y + rooms[i].quiet.top());
                y += rooms[i].around(*made[i]).height() + gap;
            }
            if (apart(roomsNow(), label))
                return true;
            break;
        }
        if (!narrow(made, label.height() / total))
            break;
        for (size_t i = 0; i < made.size(); ++i)
            rooms[i] = boundedRoom(i);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        ElData &el = *made[i];
        el.frame = sizes[i].frame;
        if (ElBarcodeStyle *b = bars(el))
            b->lineWidth = sizes[i].lineWidth;
        else if (ElQRCodeStyle *q = symbol(el)) {
            q->lineWidth = sizes[i].lineWidth;
            q->moduleHeight = sizes[i].moduleHeight;
        }
        setTopLeft(el, spots[i].x(), spots[i].y());
    }
    return false;
}

} // namespace ImportLayout
