/*
 * Builds the settings panel of a 2D code and carries its edits into the selected element. The
 * constructor makes the controls, whose callbacks call the setters; most setters hand a small
 * function to change(), which applies it, fits the code, pushes the before and after styles as one
 * action and refreshes. The four encoding options first pass through tryOption, which encodes the
 * current content with the new value and puts the old one back if that throws. rebuild() goes the
 * other way, from the style to the controls, and decides which boxes are visible for the mode and
 * the kind.
 */
#include "QrAttributeMenu.h"

#include "CustomHiddenWidget.h"
#include "PanelParts.h"

#include "barcode/BarcodeStyles.h"
#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElementView.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/SingleItemSelector.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace PanelParts;

namespace {

constexpr int kHalfWidth = 120;

QList<Option> versionOptions()
{
    // Value 0 is the automatic choice. The loop starts at 1 because label 0 is blank, and label v
    // stands at index v, so the index doubles as the stored value.
    QList<Option> out{{I18n::tr(QStringLiteral("auto")), 0}};
    const QStringList labels = QrAttributeMenu::versionLabels();
    for (int v = 1; v < labels.size(); ++v)
        out.append({labels[v], v});
    return out;
}

QList<Option> columnOptions()
{
    // PDF417 takes 1 to 30 data columns; 0 is kept for automatic.
    QList<Option> out{{I18n::tr(QStringLiteral("auto")), 0}};
    for (int c = 1; c <= 30; ++c)
        out.append({QString::number(c), c});
    return out;
}

QList<Option> securityOptions()
{
    // PDF417 has the levels 0 to 8, so here 0 is a real level and there is no automatic entry.
    QList<Option> out;
    for (int l = 0; l <= 8; ++l)
        out.append({QStringLiteral("Level %1").arg(l), l});
    return out;
}

// A row that answers a tap; the template row tells that choosing another is not offered.
class TapRow : public QWidget {
public:
    TapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Moving off the row before letting go takes the tap back.
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QStringList QrAttributeMenu::versionLabels()
{
    // Shown as they are, also where a label is irregular.
    QStringList out{QString()};
    for (int v = 1; v <= 40; ++v) {
        // The blank first entry makes index and version agree. The second arg call fills both %2
        // places: version 7 has a side of 17 + 28 = 45 and reads 7 (45 x 45).
        const int side = 17 + 4 * v;
        if (v == 3)
            out << QStringLiteral("3 (29 x29))");
        else if (v == 4)
            out << QStringLiteral("4 (33 x33)");
        else if (v == 36)
            out << QStringLiteral("36 (161 x 167)");
        else
            out << QStringLiteral("%1 (%2 x %2)").arg(v).arg(side);
    }
    return out;
}

QrAttributeMenu::QrAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto *kindBody = new QWidget;
    auto *kindColumn = new QVBoxLayout(kindBody);
    kindColumn->setContentsMargins(0, 0, 0, 0);
    _kindName = faceLabel();
    // A pick hands over the kind's code, but rebuild selects by position in
    // ElQRCodeStyle::barCodeTypes, so these items have to stand in the same order.
    _kindDrop = buildDropDownButton<BarCodeType>(faceWith(_kindName), kFieldWidth,
                                                 getQRCodeTypeItems(),
                                                 [this](const BarCodeType &t) { setKind(t.codeType); }, std::nullopt);
    _kindDrop->setFixedSize(kFieldWidth, kFieldHeight);
    kindColumn->addWidget(labelled(QStringLiteral("templateEditType"), _kindDrop, kindBody));
    _kindSection = PanelParts::section(QStringLiteral("attribute"), kindBody, _kindOpen, this);
    outer->addWidget(_kindSection);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The qualifier is needed: inside this class the plain name modeSelector finds the member
    // getter, not the helper from the namespace.
    _mode = PanelParts::modeSelector([this](int mode) { setMode(mode); }, body);
    column->addWidget(_mode);
    _professional = new QWidget(body);
    auto *pro = new QVBoxLayout(_professional);
    pro->setContentsMargins(0, 0, 0, 0);
    pro->setSpacing(10);

    // The helper gets the address of _widthWarning to hand back the icon inside the caption;
    // rebuild switches that icon on and off.
    QWidget *widthCaption = barWidthCaption(&_widthWarning);
    auto *widthBox = new QWidget;
    auto *widthColumn = new QVBoxLayout(widthBox);
    widthColumn->setContentsMargins(0, 0, 0, 0);
    widthColumn->setSpacing(6);
    widthCaption->setParent(widthBox);
    widthColumn->addWidget(widthCaption);
    _moduleWidth = picker(1, kMaxModule, [this](int v) { setModuleWidth(v); }, kHalfWidth);
    _moduleWidth->setParent(widthBox);
    widthColumn->addWidget(_moduleWidth);
    // The lower bound of 1 is only a start: rebuild replaces it with the current module width.
    _moduleHeight = picker(1, kMaxModule, [this](int v) { setModuleHeight(v); }, kHalfWidth);
    _moduleHeightBox = labelled(QStringLiteral("moduleHeight"), _moduleHeight);
    pro->addWidget(sideBySide({widthBox, _moduleHeightBox}, _professional));

    _qrOptions = new QWidget(_professional);
    auto *qr = new QVBoxLayout(_qrOptions);
    qr->setContentsMargins(0, 0, 0, 0);
    qr->setSpacing(10);
    _version = new OptionDropDown(versionOptions(), [this](int v) { setVersion(v); });
    qr->addWidget(labelled(QStringLiteral("versionLevel"), _version, _qrOptions));
    _errorLevel = new OptionDropDown(translated({{"low", 1}, {"medium", 2}, {"quartile", 3}, {"high", 4}}),
                                     [this](int v) { setErrorLevel(v); });
    qr->addWidget(labelled(QStringLiteral("errorLevel"), _errorLevel, _qrOptions));
    pro->addWidget(_qrOptions);

    _pdfOptions = new QWidget(_professional);
    auto *pdf = new QVBoxLayout(_pdfOptions);
    pdf->setContentsMargins(0, 0, 0, 0);
    pdf->setSpacing(10);
    _columns = new OptionDropDown(columnOptions(), [this](int v) { setColumns(v); });
    auto *columnsBox = labelled(QStringLiteral("columnNum"), _columns, _pdfOptions);
    // The caption helper has set the plain text already, so the label is looked up afterwards to
    // put the symbology's name in front.
    if (auto *label = columnsBox->findChild<QLabel *>())
        label->setText(QStringLiteral("PDF417 ") + I18n::tr(QStringLiteral("columnNum")));
    pdf->addWidget(columnsBox);
    _security = new OptionDropDown(securityOptions(), [this](int v) { setSecurityLevel(v); });
    pdf->addWidget(labelled(QStringLiteral("safetyLevel"), _security, _pdfOptions));
    pro->addWidget(_pdfOptions);

    auto *templateRow = new TapRow([this] { tapTemplateRow(); }, nullptr);
    auto *templateLayout = new QHBoxLayout(templateRow);
    templateLayout->setContentsMargins(8, 6, 8, 6);
    _templateName = new QLabel(templateRow);
    _templateName->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    templateLayout->addWidget(_templateName, 1);
    auto *arrow = new QLabel(QStringLiteral("›"), templateRow);
    arrow->setStyleSheet(QStringLiteral("color: #999999; font-size: 18px;"));
    templateLayout->addWidget(arrow);
    templateRow->setFixedWidth(kFieldWidth);
    _templateBox = labelled(QStringLiteral("templateChoice"), templateRow, _professional);
    pro->addWidget(_templateBox);
    column->addWidget(_professional);

    _sectionWarning = warningIcon();
    _operationSection
        = PanelParts::section(QStringLiteral("operationType"), body, _operationOpen, this, _sectionWarning);
    outer->addWidget(_operationSection);
}

void QrAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const auto *style = _element ? _element->styleAs<ElQRCodeStyle>() : nullptr;
    // Without a single selected element that has a 2D code style the panel hides, and its controls
    // keep their old values until the next rebuild that finds one.
    setVisible(style != nullptr);
    if (!style)
        return;
    const QList<BarCodeType> &kinds = ElQRCodeStyle::barCodeTypes();
    // A kind that is not in the list leaves 0, so the first entry is shown.
    int kind = 0;
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i].codeType == style->qrType) {
            kind = i;
            break;
        }
    _kindName->setText(kinds.value(kind).codeName);
    _kindDrop->setCurrentIndex(kind);

    // Below 2 both icons show. The one in the section head is needed because the caption's icon
    // lies in the professional box, which mode 0 hides.
    const bool thin = style->lineWidth < 2;
    _sectionWarning->setVisible(thin);
    _widthWarning->setVisible(thin);
    _mode->setIndex(style->operateType == 0 ? 0 : 1);
    _professional->setVisible(style->operateType != 0);
    // Only the display is cut to whole numbers: a stored 2.7 shows as 2 and stays 2.7 until it is
    // edited.
    const int width = int(std::trunc(style->lineWidth));
    showValue(_moduleWidth, width);
    _moduleHeightBox->setVisible(style->qrType == 1);
    // The height may not go below the width: with a width of 4 the picker runs from 4 to
    // kMaxModule. A width under 1 is cut to 0, so the bound is held at 1.
    _moduleHeight->rebuild(int(std::trunc(style->moduleHeight)), std::max(1, width), kMaxModule);
    _qrOptions->setVisible(style->qrType == 0);
    _version->showValue(style->qrTypeNumber);
    _errorLevel->showValue(style->qrErrorCorrectLevel);
    _pdfOptions->setVisible(style->qrType == 1);
    _columns->showValue(style->pdfCols);
    _security->showValue(style->securityLevel);
    _templateBox->setVisible(style->qrType == ElQRCodeStyle::kTemplateQR);
    _templateName->setText(style->templateCurrent ? QStringLiteral("(") + I18n::tr(QStringLiteral("textCurrent"))
                                                        + QStringLiteral(")") + style->relevanceName
                                                  : style->relevanceName);
}

void QrAttributeMenu::change(const std::function<bool(ElQRCodeStyle &)> &set, bool keepOnLabel)
{
    const ElDataPtr element = liveElement();
    auto *style = element ? element->styleAs<ElQRCodeStyle>() : nullptr;
    if (!style)
        return;
    CanvasUnits units;
    // The style is edited in place, so the old values and the old size have to be copied before
    // set runs.
    ElQRCodeStyle before;
    before.copyStyle(*style);
    const QSizeF sizeBefore(element->frame.width, element->frame.height);
    // Nothing is undone here, so a set function that returns false must not have altered the
    // style.
    if (!set(*style))
        return;
    ElCodeSizing::fitCode(*element, true);
    if (keepOnLabel && !_holder->labelSize.isEmpty()) {
        const QPointF labelEnd = _holder->canvasOrigin + QPointF(_holder->labelSize.width(), _holder->labelSize.height());
        // A code already over the edge may keep its old extent. With the label ending at 100, a
        // code at 70 that was 40 wide gets max(30, 40) = 40; one at 50 that was 20 wide gets 50.
        const QSizeF room(std::max(labelEnd.x() - element->frame.x, sizeBefore.width()),
                          std::max(labelEnd.y() - element->frame.y, sizeBefore.height()));
        ElCodeSizing::shrinkQrToRoom(*element, *style, room);
    }
    ElQRCodeStyle after;
    // Copied only now, because fitting the code to the label can still change the module size; an
    // earlier copy would record values the element does not have.
    after.copyStyle(*style);
    pushAction(std::make_unique<AttributesAction>(element, before, after), true);
    rebuild();
    refreshFrame();
}

void QrAttributeMenu::setKind(int qrType)
{
    if (qrType == ElQRCodeStyle::kTemplateQR) {
        // A code that opens a template is made by the service; it cannot be chosen here.
        toast(I18n::tr(QStringLiteral("ScanQRToast")), 0);
        return;
    }
    // A PDF417 has many more modules across than the square codes: at the old module width it
    // may not fit the label any more.
    change(
        [qrType](ElQRCodeStyle &s) {
            // switchKind stands first in the condition so that it runs for every kind. Where it
            // returns false for kind 1, the height is set from the width: 2 gives 6.
            if (!s.switchKind(qrType) && qrType == 1)
                s.moduleHeight = 3 * s.lineWidth;
            return true;
        },
        true);
}

void QrAttributeMenu::setMode(int mode)
{
    change([mode](ElQRCodeStyle &s) {
        if (s.operateType == mode)
            return false;
        // Leaving a mode other than 0 drops its settings, while going from 0 to 1 keeps the
        // current values. The reset comes before the rounding so that the width it leaves is made
        // whole too, 2.5 becoming 3.
        if (s.operateType != 0)
            s.restoreDefaultAttribute();
        s.operateType = mode;
        s.lineWidth = std::round(s.lineWidth);
        return true;
    });
}

void QrAttributeMenu::setModuleWidth(int value)
{
    if (value < 1)
        return;
    change([value](ElQRCodeStyle &s) {
        s.lineWidth = value;
        // Keeps the height at least as large as the width: a width of 5 lifts a height of 3 to 5,
        // while a width of 2 leaves 6 alone.
        if (s.lineWidth > s.moduleHeight)
            s.moduleHeight = s.lineWidth;
        return true;
    });
}

void QrAttributeMenu::setModuleHeight(int value)
{
    const ElDataPtr element = _holder ? _holder->singleSelected() : nullptr;
    const auto *style = element ? element->styleAs<ElQRCodeStyle>() : nullptr;
    // Compared with the stored width, not the truncated one on display: at 2.6 a height of 2 is
    // ignored and 3 is taken. An ignored value leaves no record.
    if (!style || value < style->lineWidth)
        return;
    change([value](ElQRCodeStyle &s) {
        s.moduleHeight = value;
        return true;
    });
}

void QrAttributeMenu::tryOption(int ElQRCodeStyle::*field, int value)
{
    const ElDataPtr element = liveElement();
    auto *style = element ? element->styleAs<ElQRCodeStyle>() : nullptr;
    if (!style)
        return;
    const int old = style->*field;
    // The trial runs on the live style, since the encoder is made from it; both ways out of the
    // trial therefore put the old value back.
    style->*field = value;
    try {
        getBarcodeType(*style)->convert(element->content.currentText().toUtf8());
    } catch (const std::exception &e) {
        kLog(QStringLiteral("QR option refused: ") + QString::fromUtf8(e.what()));
        toast(I18n::tr(QStringLiteral("toastQRLengthError")), -1);
        style->*field = old;
        getBarcodeType(*style);
        // The drop-down may still show the refused pick; rebuild returns it to the stored value.
        rebuild();
        return;
    }
    // Without this, change would copy the new value as its before state, and the recorded step
    // would hold no difference.
    style->*field = old;
    change([field, value](ElQRCodeStyle &s) {
        s.*field = value;
        return true;
    });
}

void QrAttributeMenu::setVersion(int value) { tryOption(&ElQRCodeStyle::qrTypeNumber, value); }
void QrAttributeMenu::setErrorLevel(int value) { tryOption(&ElQRCodeStyle::qrErrorCorrectLevel, value); }
void QrAttributeMenu::setColumns(int value) { tryOption(&ElQRCodeStyle::pdfCols, value); }
void QrAttributeMenu::setSecurityLevel(int value) { tryOption(&ElQRCodeStyle::securityLevel, value); }

// Changes nothing on the element; the row only answers with a message.
void QrAttributeMenu::tapTemplateRow() { toast(I18n::tr(QStringLiteral("warnUnavailableFeature")), -1); }
