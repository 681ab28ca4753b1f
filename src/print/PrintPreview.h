#pragma once

#include "model/Template.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

// What the print dialog's preview shows of a job: one printed row at a time, counted in labels.
namespace PrintPreviewLogic {
// Labels the job prints for the range texts' numbers; 0 or less when the texts give none.
// In 64 bits: a million copies of a few thousand pages pass 2^31.
qint64 previewCount(int from, int to, int copies);
// The row index kept within the rows that hold labels (0 when there are none).
int clampIndex(int index, qint64 count);
// "first / count" for one column, "( first ~ last ) / count" for more.
QString counterText(int index, qint64 count, int columns);
// The data row (from 0) of each slot of the row, or -1 for an empty label past the range.
std::vector<int> slotRows(int index, int columns, int from, int to, int copies);
// Whether the row at index already holds the job's last label.
bool holdsLastLabel(int index, int columns, qint64 count);
} // namespace PrintPreviewLogic

// A label drawn as the dialog previews it: the label's paper in its shape under every
// element, data row pageIndex, pixelsPerDot device pixels per print dot. The template is
// only borrowed: it is the same when the call returns.
QImage renderPreviewLabel(Template &templ, int pageIndex, double pixelsPerDot);
// A blank label of the template's size and shape.
QImage renderBlankLabel(Template &templ, double pixelsPerDot);

// The light-grey preview area: the row's labels side by side with their spacing, turned
// by the rotation and fitted into the area.
class PrintPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kAreaColor = 0xFFF2F3F5;
    static constexpr int kRadius = 8;
    static constexpr int kPadding = 24;

    explicit PrintPreviewView(QWidget *parent = nullptr);

    // The template's labels (size and spacing in print dots) for the row's data rows.
    void setRow(const Template &templ, const std::vector<int> &rows, int colMargin, int rotation);
    // Labels drawn for the current row, left to right (null for none).
    const std::vector<QImage> &labels() const { return _labels; }
    int rotation() const { return _rotation; }
    const std::vector<int> &rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    double scale() const;

    Template _templ;
    std::vector<int> _rows;
    int _colMargin = 0;
    int _rotation = 0;
    std::vector<QImage> _labels;
    double _renderedScale = 0;
};
