/*
 * Prepares elements for showing and paints them. ElWidget::create first fits the frame of a text
 * to its content, gives a table without rows or columns its cells, and then attaches the drag
 * view, whose box transform ElementView::paint applies later. These steps write into the shared
 * ElData, so creating a view can change the element itself. Palette::paint draws the views in
 * order within one clip.
 */
#include "ElementView.h"

#include "ElKindPainter.h"
#include "ElTableViewState.h"
#include "LineSegmentDragView.h"
#include "ElText.h"
#include "ElVTextParagraph.h"
#include "ElTextPainter.h"

#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/Log.h"
#include "model/ElStyle.h"

#include <QPainter>

#include <cmath>

void ElementView::paint(QPainter &painter, bool decorations) const
{
    ElData &el = *data;
    // This exit comes before the first use of dragView, which create does not make for an element
    // whose page index lies past its contents.
    if (isBlank()) {
        painter.fillRect(QRectF(el.frame.x, el.frame.y, el.frame.width, el.frame.height), Qt::white);
        return;
    }
    // A line is painted before the box transform is applied, so in the coordinates of the caller's
    // painter.
    if (el.type == ElementType::line)
        ElKindPainter::paintLine(painter, el);
    painter.save();
    painter.setTransform(dragView->boxTransform(), true);
    if (decorations && ElContentBitmap::keeps(el)) {
        const QTransform device = painter.deviceTransform();
        // The length of the transformed x unit gives the zoom whatever the rotation: at zoom 2
        // turned by 90 degrees m11 is 0 and m12 is 2 in size, which gives 2. This scale hides the
        // member of that name, which the last branch passes.
        const double scale = std::sqrt(device.m11() * device.m11() + device.m12() * device.m12());
        _contentBitmap.paint(painter, el, isEditPage, scale);
        if (ElKindPainter::codeRefused(el))
            ElKindPainter::paintRefusedSign(painter, QSizeF(el.getRawWidth(), el.getRawHeight()), scale);
    } else if (el.type == ElementType::table) {
        // Selected cells show tinted only on the canvas, and only while the table is selected.
        ElTableViewState::paint(painter, el, QSizeF(el.getRawWidth(), el.getRawHeight()),
                                decorations && el.state.isSelected);
    } else {
        ElKindPainter::paintContent(painter, el, isEditPage, scale);
    }
    if (decorations)
        dragView->paintDecorations(painter);
    painter.restore();
}

void ElWidget::setElTextWidgetSize(ElData &data)
{
    auto *style = data.styleAs<ElTextStyle>();
    if (!style)
        return;
    const QString text = data.content.currentText();
    style->lineTextList.clear();
    const QSizeF min = ElText::getMinTextSize(text, *style);
    const double fourDots = ElTextPainter::dotsToDisplay(4);
    const double w = data.frame.width, h = data.frame.height;
    const bool turned = style->isVertical();
    double width = w, height = h;
    // For columns the frame's side along them is kept, raised to the minimum if needed, and the
    // extent across is measured; isVertical swaps which side is which.
    if (style->textDirection == 2) {
        const double length = turned ? std::max(w, min.width()) : std::max(h, min.height());
        const double across = ElText::calculateParagraphWidth(length, text, *style);
        width = turned ? length : across;
        height = turned ? across : length;
    } else if (style->textDirection == 3) {
        // The width first: it builds the arc layout that the height reuses.
        const double across = ElText::calculateParagraphWidth(0, text, *style);
        const double along = ElText::calculateParagraphHeight(0, text, *style);
        width = turned ? along : across;
        height = turned ? across : along;
    } else if (!turned) {
        // Four dots stay free of text in each direction: with fourDots at 4, a width of 100 is
        // laid out at 96, and a measured 30 gives a height of 34.
        width = std::max(w, min.width());
        height = ElText::calculateParagraphHeight(width - fourDots, text, *style) + fourDots;
    } else {
        height = std::max(h, min.height());
        width = ElText::calculateParagraphHeight(height - fourDots, text, *style) + fourDots;
    }
    data.frame.width = width;
    data.frame.height = height;
}

void ElWidget::sizeTextAsShown(ElData &el, bool isEditPage)
{
    const bool textLike = el.type == ElementType::text || el.type == ElementType::date;
    auto *style = el.styleAs<ElTextStyle>();
    if (textLike && style && !isEditPage && !style->lineTextList.isEmpty() && style->textDirection == 2) {
        // Outside the editor the columns keep the breaks stored with the element.
        const QList<int> stored = style->lineTextList;
        style->cachedVerticalLayout =
            std::make_shared<ElVTextParagraph>(el.content.currentText(), el.frame.height, *style);
        const double matched = style->cachedVerticalLayout->computeMatchedLineWidth(stored);
        if (matched != el.frame.height) {
            kLog(QStringLiteral("根据分行信息重新校正frame高度:%1=>%2").arg(el.frame.height).arg(matched));
            el.frame.height = matched;
        }
    } else if (textLike && style && !isEditPage && !style->lineTextList.isEmpty() && style->textDirection != 3) {
        const double fourDots = ElTextPainter::dotsToDisplay(4);
        // Narrower when the stored breaks fit a narrower width; never wider, as on the PDF page.
        const double fitted = ElTextPainter::storedBreaksWidth(el.frame.width - fourDots, el.content.currentText(),
                                                               *style) + fourDots;
        if (fitted != el.frame.width) {
            el.frame.width = fitted;
            // The cached layout was made for the old width.
            style->cachedHorizontalLayout.reset();
        }
    }
    // Comes last, as it clears the stored breaks that both branches above read.
    if (textLike)
        setElTextWidgetSize(el);
}

std::unique_ptr<ElementView> ElWidget::create(const ElDataPtr &data, ElementView::TouchCallback touchCallback,
                                              bool isEditPage, double scale, qint64 templateId)
{
    auto view = std::make_unique<ElementView>();
    view->data = data;
    view->scale = scale;
    view->templateId = templateId;
    view->touchCallback = std::move(touchCallback);
    view->isEditPage = isEditPage;
    ElData &el = *data;
    const auto &contents = *el.content.contents;
    // With three contents, index 2 goes on and index 3 returns a view without a dragView; an
    // element with a single content never leaves here.
    if (contents.size() >= 2 && el.content.pageIndex >= int(contents.size()))
        return view;
    sizeTextAsShown(el, isEditPage);
    if (auto *table = el.type == ElementType::table ? el.styleAs<ElTableStyle>() : nullptr) {
        if (table->colCount < 1 || table->rowCount < 1)
            ElTableViewState::initCells(*table);
        ElTableViewState::cleanSelectedCells(*table, el.state.isSelected);
    }
    if (el.type == ElementType::line) {
        LineSegmentDragView::ensureEndPoints(el);
        view->dragView = std::make_unique<LineSegmentDragView>(*view);
    } else {
        // The drag view receives a reference to the view, which stays at its heap address when the
        // pointer is returned.
        view->dragView = std::make_unique<DragView>(*view);
    }
    return view;
}

void Palette::paint(QPainter &painter, const std::vector<const ElementView *> &children, const QSizeF &size,
                    bool decorations)
{
    painter.save();
    // Intersecting keeps a clip the caller has already set; within it, later children cover
    // earlier ones.
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    for (const ElementView *child : children)
        child->paint(painter, decorations);
    painter.restore();
}
