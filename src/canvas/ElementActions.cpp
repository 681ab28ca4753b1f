/*
 * Undoable moves, resizes, turns and locks of canvas elements. The actions hold the elements and
 * write recorded values straight into their frames and styles, so undo does not compute backwards;
 * a turn alone is carried out anew on redo. rebind exchanges the held elements for those a lookup
 * finds, and returns false when one cannot be found. ScaleBarcodeAction builds on ScaleAction and
 * refits the row height of a stacked code after each resize.
 */
#include "ElementActions.h"
#include "CanvasUnits.h"

#include "barcode/BarcodeStyles.h"
#include "elements/ElementView.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/events/Events.h"

#include <QDebug>

#include <algorithm>

// A line also has its two end points in the style, so its corner alone would not restore it.
MoveAndAlignAction::Place MoveAndAlignAction::Place::of(const ElData &el)
{
    Place p{QPointF(el.frame.x, el.frame.y), QLineF()};
    if (const auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line)
        p.ends = QLineF(line->x1, line->y1, line->x2, line->y2);
    return p;
}

// The origin is written together with the position, so both name the same corner after undo or
// redo.
void MoveAndAlignAction::Place::putOn(ElData &el) const
{
    ElFrame &f = el.frame;
    f.x = f.originX = corner.x();
    f.y = f.originY = corner.y();
    if (auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line) {
        line->x1 = ends.x1();
        line->y1 = ends.y1();
        line->x2 = ends.x2();
        line->y2 = ends.y2();
    }
}

// Expects elements that have already been moved: their present place is the state after. Without a
// recorded place before, the offset is taken off: an element now at (50, 20) with offset (10, 5)
// came from (40, 15).
MoveAndAlignAction::MoveAndAlignAction(std::vector<Entry> entries)
{
    for (Entry &e : entries) {
        const Place after = Place::of(*e.element);
        Place before = e.before.value_or(Place{after.corner - e.offset, after.ends.translated(-e.offset)});
        // The element is moved out of the entry here, so both places have to be read from it
        // first.
        _moves.push_back({std::move(e.element), before, after});
    }
}

// Writes absolute places, not offsets, so running it on elements already moved changes nothing.
ActionResult MoveAndAlignAction::doAction()
{
    for (const Move &m : _moves)
        m.after.putOn(*m.element);
    return {true, this};
}

ActionResult MoveAndAlignAction::undoAction()
{
    for (const Move &m : _moves)
        m.before.putOn(*m.element);
    return {true, this};
}

// Stops at the first element that is not found; one missing element fails the whole group.
bool MoveAndAlignAction::rebind(const ElementLookup &lookup)
{
    for (Move &m : _moves) {
        ElDataPtr now = lookup(m.element->id);
        if (!now)
            return false;
        m.element = std::move(now);
    }
    return true;
}

// Values that the element's kind does not have keep their defaults, so they come out equal in
// changesNothing. barWidth serves barcodes and 2D codes alike.
ScaleAction::Geometry ScaleAction::geometryOf(const ElData &el)
{
    Geometry g;
    g.x = el.frame.x;
    g.y = el.frame.y;
    g.width = el.frame.width;
    g.height = el.frame.height;
    if (const auto *bar = el.styleAs<ElBarcodeStyle>())
        g.barWidth = bar->lineWidth;
    else if (const auto *qr = el.styleAs<ElQRCodeStyle>()) {
        g.barWidth = qr->lineWidth;
        g.moduleHeight = qr->moduleHeight;
    } else if (const auto *table = el.styleAs<ElTableStyle>()) {
        g.colWidths = table->colWidths;
        g.rowHeights = table->rowHeights;
    }
    return g;
}

// Used for both directions, with the geometry after for redo and the one before for undo.
void ScaleAction::apply(const Geometry &g)
{
    ElData &el = *_element;
    el.frame.x = el.frame.originX = g.x;
    el.frame.y = el.frame.originY = g.y;
    el.frame.width = g.width;
    el.frame.height = g.height;
    if (auto *bar = el.styleAs<ElBarcodeStyle>())
        bar->lineWidth = g.barWidth;
    else if (auto *qr = el.styleAs<ElQRCodeStyle>()) {
        qr->lineWidth = g.barWidth;
        qr->moduleHeight = g.moduleHeight;
    } else if (auto *table = el.styleAs<ElTableStyle>(); table && g.colWidths.size() == table->colCount
                                                       && g.rowHeights.size() == table->rowCount) {
        // Written only if the counts still match: three recorded widths on a table that now has
        // four columns would leave a column without a width.
        table->colWidths = g.colWidths;
        table->rowHeights = g.rowHeights;
    }
    // Text and date boxes are sized again by the text measurement, which has to come after the
    // recorded frame is in place.
    if (el.type == ElementType::text || el.type == ElementType::date) {
        CanvasUnits units;
        ElWidget::setElTextWidgetSize(el);
    }
}

bool ScaleAction::changesNothing() const
{
    const auto sameList = [](const QList<double> &a, const QList<double> &b) {
        // Lists of different length count as different, so an added row or column is a change.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double u, double v) { return sameReal(u, v); });
    };
    const Geometry &a = _before, &b = _after;
    return sameReal(a.x, b.x) && sameReal(a.y, b.y) && sameReal(a.width, b.width) && sameReal(a.height, b.height)
        && sameReal(a.barWidth, b.barWidth) && sameReal(a.moduleHeight, b.moduleHeight)
        && sameList(a.colWidths, b.colWidths) && sameList(a.rowHeights, b.rowHeights);
}

ActionResult ScaleAction::doAction()
{
    apply(_after);
    return {true, this};
}

ActionResult ScaleAction::undoAction()
{
    apply(_before);
    return {true, this};
}

bool ScaleAction::rebind(const ElementLookup &lookup) { return rebindElement(_element, lookup); }

// The snapshot is taken anew on every run, redo included, so undo returns to the state right
// before the latest turn.
ActionResult RotateAction::doAction()
{
    CanvasUnits units;
    _before.clear();
    for (const ElDataPtr &el : _elements) {
        Before b{el->frame, el->style->rotation, std::nullopt};
        if (const auto *line = el->styleAs<ElLineStyle>(); line && el->type == ElementType::line)
            b.line = QLineF(line->x1, line->y1, line->x2, line->y2);
        // Text entries are recorded too although they are not turned, because undoAction pairs
        // elements and snapshots by index.
        _before.push_back(b);
        if (el->type != ElementType::textEntry)
            el->rotate(_rotation);
    }
    return {true, this};
}

ActionResult RotateAction::undoAction()
{
    // Bounded by both lists: before the first doAction there is no snapshot, and nothing is
    // touched.
    for (size_t i = 0; i < _elements.size() && i < _before.size(); ++i) {
        ElData &el = *_elements[i];
        el.frame = _before[i].frame;
        el.style->rotation = _before[i].rotation;
        if (auto *line = el.styleAs<ElLineStyle>(); line && _before[i].line) {
            line->x1 = _before[i].line->x1();
            line->y1 = _before[i].line->y1();
            line->x2 = _before[i].line->x2();
            line->y2 = _before[i].line->y2();
        }
    }
    return {true, this};
}

QString RotateAction::description() const
{
    return QStringLiteral("RotateAction=>rotation=%1;elements=%2").arg(_rotation).arg(_elements.size());
}

bool RotateAction::rebind(const ElementLookup &lookup)
{
    return std::all_of(_elements.begin(), _elements.end(), [&](ElDataPtr &el) { return rebindElement(el, lookup); });
}

ActionResult LockedAction::doAction()
{
    for (const Locked &l : _elements)
        l.element->setLocked(l.after);
    return {true, this};
}

// Each element has its own earlier state. If one of two was already locked when both were locked,
// undo unlocks only the other.
ActionResult LockedAction::undoAction()
{
    for (const Locked &l : _elements)
        l.element->setLocked(l.before);
    return {true, this};
}

QString LockedAction::description() const
{
    return QStringLiteral("LockedAction=> elements=%1").arg(_elements.size());
}

bool LockedAction::rebind(const ElementLookup &lookup)
{
    return std::all_of(_elements.begin(), _elements.end(),
                       [&](Locked &l) { return rebindElement(l.element, lookup); });
}

// Reads the element's current frame, so the geometry has to be applied first. A vertical code has
// its sides swapped: there the frame's width is the unturned height.
void ScaleBarcodeAction::fitModuleHeight()
{
    ElData &el = *element();
    auto *qr = el.styleAs<ElQRCodeStyle>();
    if (!qr || el.type != ElementType::qr || qr->qrType != 1)
        return;
    // The rows share the code's unturned height; stored in print dots.
    const double height = el.style->isVertical() ? el.frame.width : el.frame.height;
    const std::shared_ptr<const Barcode2D> symbology = qrBar(*qr);
    if (!symbology)
        return;
    // Canvas length of one print dot. If a millimetre is 4 canvas units and 8 dots, this is 0.5,
    // and a row 3 units high is stored as 6 dots.
    const double perDot = ScreenUtils::mm1OrDefault() / TemplateUtils::printMMToPx();
    double moduleHeight = 0;
    try {
        moduleHeight = symbology->getModuleHeight(el.content.currentText(), height);
    } catch (const BarcodeException &) {
        return; // a content that makes no symbol has no rows to refit
    }
    // Avoids a division by zero and keeps the present row height when no usable one was computed.
    if (moduleHeight > 0 && perDot > 0)
        qr->moduleHeight = moduleHeight / perDot;
}

ActionResult ScaleBarcodeAction::doAction()
{
    // Comes first: it sets the frame that the fit reads and the recorded row height, which stays
    // if the fit gives up.
    ScaleAction::doAction();
    fitModuleHeight();
    qDebug().noquote() << QStringLiteral("ScaleBarcodeAction doAction: size=%1x%2，BarWidth = %3")
                              .arg(after().width).arg(after().height).arg(after().barWidth);
    return {true, this};
}

ActionResult ScaleBarcodeAction::undoAction()
{
    ScaleAction::undoAction();
    // Undo fits the rows as well, to the restored frame and the content as it is now.
    fitModuleHeight();
    return {true, this};
}

QString ScaleBarcodeAction::description() const
{
    return QStringLiteral("ScaleAction=>before=%1x%2;after=%3x%4;beforeBarWidth=%5;afterBarWidth=%6;element=%7")
        .arg(before().width).arg(before().height).arg(after().width).arg(after().height)
        .arg(before().barWidth).arg(after().barWidth).arg(element()->id);
}
