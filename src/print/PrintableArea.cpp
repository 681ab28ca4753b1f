#include "PrintableArea.h"

#include "PrintRender.h"
#include "PrintTask.h"

#include "elements/ElementView.h"
#include "model/I18n.h"
#include "model/PageRefresh.h"
#include "model/ScreenUtils.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using PrintRender::kPointsPerMm;
using PrintableArea::Cut;
using PrintableArea::Edge;

// Ink this far past the printable area is rounding, not a cut.
constexpr double kCutFromMm = 0.1;
constexpr int kCutsNamed = 4;
constexpr qsizetype kContentShown = 24;

// The box of the dark pixels of the element drawn alone on the label, in dots.
QRectF inkOf(const ElDataPtr &data, const QSize &label)
{
    QImage image(label, QImage::Format_Grayscale8);
    image.fill(255);
    {
        const std::unique_ptr<ElementView> view = ElWidget::create(data, {}, false);
        QPainter painter(&image);
        Palette::paint(painter, {view.get()}, QSizeF(label), false);
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRectF() : QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

QString nameOf(const TElement &e, const ElData &data)
{
    QString kind;
    bool withContent = true;
    switch (e.elementType()) {
    case ElementType::barcode: kind = QStringLiteral("elBarcode"); break;
    case ElementType::qr:
    case ElementType::templateQR: kind = QStringLiteral("elQRCode"); break;
    case ElementType::date: kind = QStringLiteral("elDate"); break;
    case ElementType::text:
    case ElementType::textEntry:
    case ElementType::excel: kind = QStringLiteral("elText"); break;
    case ElementType::line: kind = QStringLiteral("elLine"); withContent = false; break;
    case ElementType::table:
    case ElementType::tableCell: kind = QStringLiteral("elTable"); withContent = false; break;
    case ElementType::shape: kind = QStringLiteral("elShape"); withContent = false; break;
    default: kind = QStringLiteral("photo"); withContent = false; break;
    }
    QString name = I18n::tr(kind);
    const QString text = withContent ? data.content.currentText().simplified() : QString();
    if (!text.isEmpty())
        name += QStringLiteral(" \u201C") +
                (text.size() > kContentShown ? text.left(kContentShown - 1) + QChar(0x2026) : text) + QChar(0x201D);
    return name;
}

// A point of the row (points, unturned) on the sheet: turned clockwise by the rotation
// about the row's centre, as the page draws it, and placed at the offsets.
QPointF onSheet(const QPointF &p, const QSizeF &row, int rotation, const QPointF &at)
{
    switch (((rotation % 360) + 360) % 360) {
    case 90: return at + QPointF(row.height() - p.y(), p.x());
    case 180: return at + QPointF(row.width() - p.x(), row.height() - p.y());
    case 270: return at + QPointF(p.y(), row.width() - p.x());
    default: return at + p;
    }
}

// The label's own edge that lies at an edge of the sheet, for the rotation.
Edge labelEdge(Edge sheetEdge, int rotation)
{
    static const Edge order[] = {Edge::left, Edge::top, Edge::right, Edge::bottom};
    const int turns = (((rotation % 360) + 360) % 360) / 90;
    // Turned clockwise, the label's left edge comes to the sheet's top.
    return order[(int(sheetEdge) + 4 - turns) % 4];
}

} // namespace

std::vector<Cut> PrintableArea::cutsOf(PrintTask &task, const QRectF &printablePt)
{
    std::vector<Cut> cuts;
    if (!printablePt.isValid())
        return cuts;
    const PdfPageInfo page = PrintRender::createPdfPage(task, nullptr, nullptr);
    const QRectF sheet(QPointF(0, 0), page.pageSize);
    Template &t = task.templ;
    const int dpm = std::max(1, t.dotsPerMm);
    const double perDot = kPointsPerMm / dpm;
    const int columns = std::max(1, task.colNum);
    const QSizeF row((columns * double(t.width) + double(task.colMargin) * (columns - 1)) * perDot, t.height * perDot);
    const QPointF at(page.margins.left(), page.margins.top());

    ScreenUtils::Scope units;
    // One display unit a dot: the element is drawn as a picture page draws it.
    ScreenUtils::init1MM(double(dpm), 1, dpm);
    const int index = std::max(1, task.startPage) - 1;
    task.showPage(index);
    PageRefresh(t).apply(t, index);
    const QSize label(std::max(1, t.width), std::max(1, t.height));
    // The unprinted edges of the sheet, in the order of Edge.
    const double margins[] = {printablePt.left(), printablePt.top(), sheet.right() - printablePt.right(),
                              sheet.bottom() - printablePt.bottom()};
    // By element, the furthest its ink reaches into each unprinted edge of the sheet.
    std::map<qint64, Cut> worst;
    for (TElement &e : t.elements) {
        if (e.elementType() == ElementType::background)
            continue;
        Result<ElDataPtr> data = PrintRender::convertForPage(e, index);
        if (!data)
            continue;
        ElWidget::sizeTextAsShown(**data, false);
        const QRectF ink = inkOf(*data, label);
        if (ink.isEmpty())
            continue;
        for (int column = 0; column < columns; ++column) {
            const double left = column * (double(t.width) + task.colMargin);
            const QRectF inRow((ink.left() + left) * perDot, ink.top() * perDot, ink.width() * perDot,
                               ink.height() * perDot);
            const QRectF onPage =
                QRectF(onSheet(inRow.topLeft(), row, task.rotation, at), onSheet(inRow.bottomRight(), row, task.rotation, at))
                    .normalized();
            const std::pair<Edge, double> into[] = {
                {Edge::left, printablePt.left() - onPage.left()},
                {Edge::top, printablePt.top() - onPage.top()},
                {Edge::right, onPage.right() - printablePt.right()},
                {Edge::bottom, onPage.bottom() - printablePt.bottom()},
            };
            for (const auto &[edge, pt] : into) {
                const double mm = pt / kPointsPerMm;
                if (mm <= kCutFromMm)
                    continue;
                Cut &cut = worst[e.id];
                if (mm > cut.intoMm) {
                    cut.element = nameOf(e, **data);
                    cut.edge = labelEdge(edge, task.rotation);
                    cut.intoMm = mm;
                    cut.marginMm = std::max(0.0, margins[int(edge)] / kPointsPerMm);
                }
            }
        }
    }
    // In the order of the label's elements.
    for (const TElement &e : t.elements)
        if (const auto it = worst.find(e.id); it != worst.end())
            cuts.push_back(it->second);
    return cuts;
}

QString PrintableArea::message(const std::vector<Cut> &cuts, const QString &printerName)
{
    static const char *edges[] = {"printEdgeLeft", "printEdgeTop", "printEdgeRight", "printEdgeBottom"};
    const auto mm = [](double v) { return QString::number(v, 'f', 1); };
    QStringList lines;
    for (const Cut &cut : cuts) {
        if (lines.size() == kCutsNamed) {
            lines << I18n::tr(QStringLiteral("printInkCutMore"), {QString::number(cuts.size() - kCutsNamed)});
            break;
        }
        const QString edge = I18n::tr(QString::fromLatin1(edges[int(cut.edge)]));
        // Ink past the sheet itself: the driver has no margin there, the page ends.
        if (cut.marginMm < 0.05)
            lines << I18n::tr(QStringLiteral("printInkPastSheet"), {cut.element, mm(cut.intoMm), edge});
        else
            lines << I18n::tr(QStringLiteral("printInkCut"),
                              {cut.element, mm(cut.intoMm), mm(cut.marginMm), edge, printerName});
    }
    return lines.join(QLatin1Char('\n'));
}
