// Copy, paste and duplicate: the kept copies are shared by every tab; paste prefers the
// clipboard's picture files, then the kept elements, then its text as a new text element.
#include "EditCanvas.h"

#include "AddAction.h"
#include "CanvasUnits.h"

#include "elements/ElDataFactory.h"
#include "model/ElLineStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/ClipboardUtil.h"
#include "ui/Toast.h"

#include <QUrl>

#include <algorithm>

namespace {

// How far one copy moves an element; a paste is a copy of a copy.
constexpr double kCopyStep = 5;

// The template set whose canvas filled the kept list last.
qint64 copySourceTemplateId = 0;

} // namespace

void EditCanvas::onCopyElement(const CopyElementEvent &)
{
    if (_selectedElements.empty())
        return;
    keyboardCopyElement();
    pasteElement();
}

ElDataPtr EditCanvas::copyWithId(const ElData &element, int index)
{
    ElDataPtr copy = element.copyElData(index);
    if (!copy)
        return nullptr;
    // A stored element may hold the id a copy was given (a set made on a clock ahead).
    while (idTaken(copy->id))
        copy->id = Ids::next();
    return copy;
}

void EditCanvas::keyboardCopyElement()
{
    std::vector<ElDataPtr> &kept = GlobalConfig::copyElDataList;
    kept.clear();
    if (_selectedElements.empty())
        return;
    for (size_t i = 0; i < _selectedElements.size(); ++i)
        if (ElDataPtr copy = copyWithId(*_selectedElements[i], int(i)))
            kept.push_back(copy);
    ClipboardUtil::setData(ClipboardUtil::kElementCopyMarker);
    copySourceTemplateId = _templateSet.id;
}

QPointF EditCanvas::pastePoint() const
{
    // Off the canvas, a paste lands a little inside the label, as a palette element does.
    const double inset = 2 * ScreenUtils::mm1OrDefault();
    const QRectF label(_originX, _originY, _labelSize.width, _labelSize.height);
    if (_pointerPosition.isNull() || !window())
        return label.topLeft() + QPointF(inset, inset);
    const QPointF p = widgetToCanvas(mapFrom(window(), _pointerPosition));
    if (!label.contains(p))
        return label.topLeft() + QPointF(inset, inset);
    return p;
}

void EditCanvas::keyboardPasteElement()
{
    CanvasUnits units;
    const QPointF at = pastePoint();
    const QStringList pictures = ClipboardUtil::getClipboardImages();
    if (!pictures.isEmpty()) {
        pasteImageToCreateElement(pictures, at);
        return;
    }
    const std::optional<QString> text = ClipboardUtil::getDataString();
    const bool haveKept = !GlobalConfig::copyElDataList.empty();
    if (ClipboardUtil::clipboardReadFailed) {
        if (haveKept)
            pasteElement();
    } else if (!text || text->isEmpty()) {
        return;
    } else if (*text == ClipboardUtil::kElementCopyMarker) {
        if (haveKept)
            pasteElement();
    } else {
        pasteTextToCreateElement(*text, at);
    }
}

void EditCanvas::selectPasted(const std::vector<ElDataPtr> &pasted)
{
    clearSelection();
    for (const ElDataPtr &el : pasted) {
        el->state.isSelected = true;
        _selectedElements.push_back(el);
    }
    _currentElement = _selectedElements.size() == 1 ? _selectedElements.front() : nullptr;
}

void EditCanvas::pasteImageToCreateElement(const QStringList &uris, const QPointF &at)
{
    const double m = ScreenUtils::mm1OrDefault();
    std::vector<ElDataPtr> pictures;
    for (int k = 0; k < uris.size(); ++k)
        if (ElDataPtr el = ElDataFactory::image(at.x() + 3 * k * m, at.y() + 3 * k * m,
                                                QUrl(uris[k]).toLocalFile()))
            pictures.push_back(el);
    clearSelection();
    addNewElement(pictures);
    selectPasted(pictures);
    fireMenuPage();
    showElement();
}

void EditCanvas::pasteTextToCreateElement(const QString &text, const QPointF &at)
{
    clearSelection();
    ElDataPtr element = ElDataFactory::text(at.x(), at.y(), nullptr, text);
    if (!element)
        return;
    addNewElement({element});
    handleElementSelect(element);
    showElement();
}

void EditCanvas::pasteElement()
{
    const std::vector<ElDataPtr> kept = GlobalConfig::copyElDataList;
    if (kept.empty())
        return;
    double mx = kept.front()->frame.x, my = kept.front()->frame.y;
    for (const ElDataPtr &el : kept) {
        mx = std::min(mx, el->frame.x);
        my = std::min(my, el->frame.y);
    }
    const QPointF offset = _selectedElements.empty() ? QPointF(_originX - mx, _originY - my) : QPointF();
    const bool foreign = copySourceTemplateId != _templateSet.id;
    bool refused = false;
    std::vector<ElDataPtr> pasted;
    for (size_t i = 0; i < kept.size(); ++i) {
        // Elements that quote their own template make no sense in another; the others go on.
        if (foreign && kept[i]->isNoPaste()) {
            refused = true;
            continue;
        }
        ElDataPtr copy = copyWithId(*kept[i], int(i));
        if (!copy)
            continue;
        copy->frame.x += offset.x();
        copy->frame.y += offset.y();
        copy->frame.originX = copy->frame.x;
        copy->frame.originY = copy->frame.y;
        if (auto *line = copy->styleAs<ElLineStyle>(); line && copy->type == ElementType::line)
            line->moveEndPoints(offset.x(), offset.y());
        pasted.push_back(copy);
    }
    addNewElement(pasted);
    selectPasted(pasted);
    if (!pasted.empty() && kept.size() == 1)
        handleElementSelect(pasted.front());
    // The pasted ones become the kept ones, so the next paste lands further on; after a
    // refusal the kept list stays whole, for a paste into the template it came from, and
    // moves on as far as the pasted ones did.
    if (!refused) {
        keyboardCopyElement();
    } else {
        std::vector<ElDataPtr> next;
        for (size_t i = 0; i < kept.size(); ++i) {
            ElDataPtr moved = copyWithId(*kept[i], int(i));
            if (!moved)
                continue;
            moved->frame.x += kCopyStep + offset.x();
            moved->frame.y += kCopyStep + offset.y();
            moved->frame.originX = moved->frame.x;
            moved->frame.originY = moved->frame.y;
            if (auto *line = moved->styleAs<ElLineStyle>(); line && moved->type == ElementType::line)
                line->moveEndPoints(kCopyStep + offset.x(), kCopyStep + offset.y());
            moved->state.isSelected = false;
            next.push_back(moved);
        }
        GlobalConfig::copyElDataList = std::move(next);
        toast(I18n::tr(QStringLiteral("toastNoPaste")), -1);
    }
    if (_singleSelectMode && !_selectedElements.empty())
        handleElementSelect(_selectedElements.front());
    showElement();
    fireMenuPage();
}
