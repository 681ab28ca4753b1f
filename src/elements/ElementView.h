#pragma once

#include "DragView.h"
#include "ElContentBitmap.h"

#include "model/ElData.h"

#include <QString>

#include <functional>
#include <memory>

class QPainter;

// The view of one element: the element, the view settings the layers below read (zoom,
// template id, touch callback), the drag view and, through it, the kind view.
class ElementView {
public:
    using TouchCallback = std::function<void(const ElDataPtr &)>;

    ElDataPtr data;
    double scale = 1.0;
    qint64 templateId = 0;
    TouchCallback touchCallback;
    bool isEditPage = false;
    // Empty on a data page for which the element has no content: then a white box shows.
    std::unique_ptr<DragView> dragView;

    bool isBlank() const { return !dragView; }
    void onTouch() const
    {
        if (touchCallback)
            touchCallback(data);
    }
    // The content and, on the canvas, the selection decorations.
    void paint(QPainter &painter, bool decorations = true) const;
    // The same element shown by the same kind needs no new dependants.
    bool updateShouldNotify(const ElementView &old) const
    {
        return old.data->id != data->id || old.data->type != data->type;
    }

private:
    // On the canvas codes, shapes and pictures are drawn once per look. Printing and
    // thumbnails always draw vectors.
    mutable ElContentBitmap _contentBitmap;
};

// The element stack of one element, and the sizing of text elements.
namespace ElWidget {
std::unique_ptr<ElementView> create(const ElDataPtr &data, ElementView::TouchCallback touchCallback,
                                    bool isEditPage = false, double scale = 1.0, qint64 templateId = 0);
// Gives a text or date element the frame its text needs; other kinds are left alone.
void setElTextWidgetSize(ElData &data);
// The frame a text or date element is shown in, as create gives it: outside the editor the
// stored line breaks are kept, and the frame holds all of the text. Both print modes draw
// the text in it. Other kinds are left alone.
void sizeTextAsShown(ElData &data, bool isEditPage);
// Gives a 1D code element the length its bars need (its height when turned); a refused
// content is measured as the sample code.
void setElBarCodeWidgetSize(ElData &data);
// Keeps the width of a picture or logo and gives it the proportions of its picture, as
// shown (a quarter-turn orientation swaps them); a missing picture makes it square.
void recalculateImageHeight(const QString &path, ElData &data);
} // namespace ElWidget

namespace ElQRCode {
// Gives a 2D code element the size of its symbol at its module width; qr rebuilds the
// symbology first (after its kind or options changed). A content the symbol can't hold is
// measured as the sample code.
void setElQRWidgetSize(ElData &data, bool qr = false);
} // namespace ElQRCode

// Draws element views over each other in a box of the label's size, first lowest.
namespace Palette {
void paint(QPainter &painter, const std::vector<const ElementView *> &children, const QSizeF &size,
           bool decorations = true);
} // namespace Palette
