/*
 * Edits the selected picture or logo: its scaling mode, its picture, and a reset of its size.
 * rebuild takes the selected element from the holder and shows the panel only for the element type
 * that the logo flag picks. The edits then change the element in place and push an action holding
 * the state before and after, so the old state has to be captured before anything is written.
 * Replacing a picture takes two steps: changeImage gets a copy into the set's folder, and
 * takeNewPicture, called once that copy exists, stores its path in the element.
 */
#include "ImageAttributeMenu.h"

#include "CustomHiddenWidget.h"
#include "PanelParts.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasServices.h"
#include "canvas/CanvasUnits.h"
#include "canvas/ContentAction.h"
#include "canvas/ElementActions.h"
#include "elements/ElementView.h"
#include "model/ElImageStyle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "ui/CommonWidgets.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PanelParts;

namespace {

// The key is a translation key, not the text to show. The constructor passes no parent and hands
// the finished buttons to sideBySide.
QPushButton *button(const QString &key, QWidget *parent)
{
    auto *b = new QPushButton(I18n::tr(key), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(32);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #D5D5D5; border-radius: 4px;"
                                    " color: #1A1A1A; font-size: 14px; padding: 0 10px; }"
                                    "QPushButton:hover { background: #F2F2F2; }"));
    return b;
}

} // namespace

ImageAttributeMenu::ImageAttributeMenu(bool logo, QWidget *parent) : AttributePanel(parent), _logo(logo)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(caption(QStringLiteral("templateScalingType"), body));
    auto *choices = new QWidget(body);
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    // One pass for each stored scale value: 0 fills _equal and 1 fills _free. The handler captures
    // scale by value, because the loop variable is gone by the time a box is clicked. Both boxes
    // start unselected and get their state from rebuild.
    for (int scale : {0, 1}) {
        auto *box = new CheckBocks(false, [this, scale] { setScaling(scale); }, choices);
        auto *label = new QLabel(I18n::tr(scale == 0 ? QStringLiteral("templateScalingEqual")
                                                     : QStringLiteral("templateScalingFree")),
                                 choices);
        label->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
        // Longer translations wrap instead of widening the panel column past its edge.
        label->setWordWrap(true);
        choiceRow->addWidget(box);
        choiceRow->addWidget(label);
        choiceRow->addSpacing(12);
        (scale == 0 ? _equal : _free) = box;
    }
    choiceRow->addStretch(1);
    column->addWidget(choices);
    column->addWidget(caption(QStringLiteral("templateImage"), body));
    _change = button(QStringLiteral("templateImageChange"), nullptr);
    _initialize = button(QStringLiteral("templateImageInitialize"), nullptr);
    connect(_change, &QPushButton::clicked, this, [this] { changeImage(); });
    // The element is looked up at the click, not when the button is built, so the reset uses the
    // content of the element that the last rebuild found.
    connect(_initialize, &QPushButton::clicked, this, [this] {
        if (_element)
            initializeImage(_element->content.currentText());
    });
    column->addWidget(sideBySide({_change, _initialize}, body));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _section = PanelParts::section(QStringLiteral("attribute"), body, _open, this);
    outer->addWidget(_section);
}

// Without a holder, a single selected element or a style of the right kind, the panel hides and
// its boxes keep their last state.
void ImageAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const ElementType kind = _logo ? ElementType::logo : ElementType::image;
    const auto *style = _element && _element->type == kind ? _element->styleAs<ElImageStyle>() : nullptr;
    setVisible(style != nullptr);
    if (!style)
        return;
    // Any scale other than 0 counts as free, so exactly one of the two boxes is selected.
    _equal->setSelected(style->scale == 0);
    _free->setSelected(style->scale != 0);
}

void ImageAttributeMenu::setScaling(int scale)
{
    const ElDataPtr element = liveElement();
    auto *style = element ? element->styleAs<ElImageStyle>() : nullptr;
    if (!style)
        return;
    // The style is edited in place, so it is cloned on both sides of the change: the action needs
    // two states that later edits cannot alter.
    const std::unique_ptr<ElStyle> before = style->clone();
    style->scale = scale;
    const std::unique_ptr<ElStyle> after = style->clone();
    // This also moves the selection between the two boxes, as a click on one does not touch the
    // other here.
    rebuild();
    refreshFrame();
    pushAction(std::make_unique<AttributesAction>(element, *before, *after));
}

// Sets the width back to kInitialWidthMm and has the height worked out again from the picture at
// the given path. Both land in one ScaleAction, so the change is recorded as a single entry.
void ImageAttributeMenu::initializeImage(const QString &givenPath)
{
    QString path = givenPath;
    // A logo whose content is a web address is measured by its file in the materials folder, found
    // by the name derived from that address. If no such file exists, the path is emptied before
    // the height is recalculated. Other paths pass through as given.
    if (_logo && path.startsWith(QStringLiteral("http"))) {
        path = FileUtils::kMaterialsFolder + QLatin1Char('/') + FileUtils::createMaterialFileName(path);
        const Result<QString> file = FileUtils::getFile(path);
        if (file && QFileInfo(*file).isFile())
            kLog(path);
        else
            path.clear();
    }
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    CanvasUnits units;
    // Reads the frame at the moment of the call, so the same lambda gives the geometry both before
    // and after the resize.
    const auto geometry = [&element] {
        ScaleAction::Geometry g;
        g.x = element->frame.x;
        g.y = element->frame.y;
        g.width = element->frame.width;
        g.height = element->frame.height;
        return g;
    };
    const ScaleAction::Geometry before = geometry();
    // The frame is in canvas units: with 8 units to a millimetre, the 10 mm become 80. The width
    // has to be set before the height is recalculated for the element.
    element->frame.width = kInitialWidthMm * ScreenUtils::mm1OrDefault();
    ElWidget::recalculateImageHeight(path, *element);
    const ScaleAction::Geometry after = geometry();
    refreshFrame();
    pushAction(std::make_unique<ScaleAction>(element, before, after));
}

void ImageAttributeMenu::changeImage()
{
    if (!_holder || !_holder->templateSet)
        return;
    // Read before the browser or file dialog opens, so the copy goes to the set that was open at
    // the click, even if another is open when the choice is made.
    const qint64 setId = _holder->templateSet->id;
    if (_logo) {
        if (!CanvasServices::showMaterialBrowser) {
            toast(I18n::tr(QStringLiteral("warnUnavailableFeature")), -1);
            return;
        }
        // A material whose file is gone gives no copy, and nothing happens; a copy the disk
        // refuses says why.
        QPointer<ImageAttributeMenu> self(this);
        // The callback may run after the panel is gone, hence the guarded pointer. A failure is
        // still reported then, as the toast does not need the panel.
        CanvasServices::showMaterialBrowser(this, [self, setId](const QString &material) {
            const Result<QString> copy = FileUtils::copyLogoTemplateFolder(setId, material);
            if (!copy && !copy.reason().isEmpty())
                toast(I18n::withReason(I18n::tr(QStringLiteral("picError")), copy.reason()), -1);
            if (self && copy)
                self->takeNewPicture(*copy);
        });
        return;
    }
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::custom, false,
                                             {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"),
                                              QStringLiteral("jpg"), QStringLiteral("png")},
                                             I18n::tr(QStringLiteral("photo")));
    if (!picked || picked->files.isEmpty())
        return;
    const QString path = picked->files.front().path;
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile()) {
        toast(I18n::tr(QStringLiteral("selectFileWarning")), -1);
        return;
    }
    // Read through on a worker before it is copied, as it is: a picture that cannot be read
    // changes nothing. The overlay goes whatever became of the panel meanwhile.
    showLoading();
    QPointer<ImageAttributeMenu> self(this);
    // The application is passed here instead of the panel, and the callback tests self only before
    // storing the picture.
    FileUtils::copyPickedPicture(setId, path, 0, qApp, [self](const Result<QString> &copy) {
        hideLoading();
        if (!copy) {
            toast(I18n::withReason(I18n::tr(QStringLiteral("picError")), copy.reason()), -1);
            return;
        }
        if (self)
            self->takeNewPicture(*copy);
    });
}

// A missing or empty path leaves the element and the recorded actions untouched.
void ImageAttributeMenu::takeNewPicture(const std::optional<QString> &relativePath)
{
    if (!relativePath || relativePath->isEmpty())
        return;
    // The copy may have taken a while: the picture goes to the element selected now.
    const ElDataPtr element = _holder ? _holder->singleSelected() : nullptr;
    if (!element)
        return;
    CanvasUnits units;
    // Copied before setContent replaces the content, as the action needs the old one.
    const ElContent before = ElContent::copyElContent(element->content);
    element->content.setContent(Content::fromText(*relativePath));
    ElWidget::recalculateImageHeight(*relativePath, *element);
    const ElContent after(Content::fromText(*relativePath));
    pushAction(std::make_unique<ContentAction>(element, before, after));
    refreshFrame();
}
