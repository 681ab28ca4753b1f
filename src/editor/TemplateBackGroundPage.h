#pragma once

#include "model/ElData.h"
#include "model/ElImageStyle.h"
#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace BackgroundPage {
class LabelView;
class Ruler;
} // namespace BackgroundPage

// Puts a picture behind the labels of a template: the picture is placed and sized on a
// scaled image of the label and saved as the first template's background element. Only
// the page's own copies change until "buttonSure"; then the set in memory is written (the
// library row is written when the template is saved).
class TemplateBackGroundPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRulerThickness = 20;
    static constexpr int kSidePanelWidth = 270;
    static constexpr int kBottomBarHeight = 70;
    static constexpr qint64 kMaxPictureBytes = 512000; // larger pictures are compressed
    static constexpr int kStoredEffect = 3;

    // The label image fitted into the free area, centred by its margins.
    struct LabelFit {
        double width = 0, height = 0, marginX = 0, marginY = 0;
    };
    static LabelFit fitLabel(double areaW, double areaH, int widthDots, int heightDots);
    // The frame that fits a picture of the given size into the label, centred on one axis.
    static QRectF fitFrame(const QSizeF &image, const QSizeF &label);
    // The free area of the page dialog for the label image in a window of the given size.
    static QSizeF freeArea(const QSize &dialog, const QSize &window);

    explicit TemplateBackGroundPage(TemplateSet &templateSet, QWidget *parent = nullptr);
    ~TemplateBackGroundPage() override;

    // The file dialog for one picture, then choosePicture.
    void change();
    // Copies the picture into the set's folder and makes it the background at the label's
    // top-left corner, 10 mm wide; false after an error toast. A picture that must be
    // compressed first is placed later, when the worker has finished (true meanwhile).
    bool choosePicture(const QString &path);
    void del();
    void restore();
    void rotateElement();
    void setFill();
    void scaleFill();
    void setScaleMode(int scale);
    // "buttonSure": writes the background into the set and closes the page.
    void saveElement();

    const LabelFit &labelFit() const { return _fit; }
    const ElDataPtr &backgroundElement() const { return _backgroundElement; }
    int backgroundRotation() const { return _backgroundRotation; }
    QSizeF imageSize() const { return _imageSize; }
    int scaleMode() const { return _currentImageStyle ? _currentImageStyle->scale : _freshStyle.scale; }
    // The millimetre scale of this page (display pixels per millimetre).
    double mm1() const;
    QWidget *labelView() const;
    QPushButton *pickButton() const { return _pick; }
    QPushButton *deleteButton() const { return _delete; }
    QWidget *sidePanel() const { return _side; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool placePicture(const Result<QString> &copy);
    void initData();
    void initScale(double labelWidth);
    void rebuild();
    void select(ElDataPtr element);
    // The rulers and the label image follow the picture while it is dragged.
    void followPicture();
    ElDataPtr newImage(const QString &path);
    friend class BackgroundPage::LabelView;

    TemplateSet &_templateSet;
    LabelFit _fit;
    ElDataPtr _backgroundElement; // held with kind image while edited
    QSizeF _imageSize;
    std::vector<ElDataPtr> _elementList;
    int _backgroundRotation = 0;
    ElImageStyle *_currentImageStyle = nullptr;
    ElImageStyle _freshStyle;
    bool _dataRead = false;

    BackgroundPage::Ruler *_topRuler = nullptr;
    BackgroundPage::Ruler *_leftRuler = nullptr;
    BackgroundPage::LabelView *_label = nullptr;
    QWidget *_side = nullptr;
    QList<QWidget *> _scaleOptions;
    QPushButton *_delete = nullptr;
    QPushButton *_pick = nullptr;
    QPushButton *_sure = nullptr;
};
