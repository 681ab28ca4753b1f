#pragma once

#include "model/ValuePair.h"
#include "ui/PanelIcons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CustomHiddenWidget;
class DesktopNumberPicker;
class DropDownButton;
class QLabel;
class ImageSingleItemSelector;
class ImageSingleItemSelector3;
class TextSingleItemSelector;

// The pieces the code, line, shape and picture panels are put together from.
namespace PanelParts {

constexpr int kFieldWidth = 250;
constexpr int kFieldHeight = 34;

// A translated grey caption.
QLabel *caption(const QString &key, QWidget *parent = nullptr);
// A caption over its control.
QWidget *labelled(const QString &key, QWidget *control, QWidget *parent = nullptr);
// Widgets side by side, spread out.
QWidget *sideBySide(const QList<QWidget *> &widgets, QWidget *parent = nullptr);
// A titled section; its open flag lives with the panel, and a tap on the title flips it.
CustomHiddenWidget *section(const QString &titleKey, QWidget *body, bool &open, QWidget *owner,
                            QWidget *trailing = nullptr);
// A column of widgets with the panels' spacing.
QWidget *column(const QList<QWidget *> &widgets, QWidget *parent = nullptr);
// The closed face of a drop-down: a box of the field's size with the child on its left.
QWidget *faceWith(QWidget *child, int width = kFieldWidth);
QLabel *faceLabel();
// A font drop-down shows the loaded font of the family (else the default font) and marks it.
void showFont(QLabel *name, DropDownButton *drop, const QString &family, int width = kFieldWidth);

// A whole-number field with arrows that hands the editor's shortcuts off while typed in.
DesktopNumberPicker *picker(int minValue, int maxValue, std::function<void(int)> onChanged,
                            int width = kFieldWidth);
// Shows a value, leaving a field alone that is being typed into and already holds it.
void showValue(DesktopNumberPicker *picker, int value);

// One option of a list: its shown text (key) and its value.
using Option = ValuePair<int>;
// Options whose texts are translation keys.
QList<Option> translated(const QList<std::pair<const char *, int>> &rows);

// The warning shown while a code's modules are thinner than 2 dots.
QWidget *warningIcon(QWidget *parent = nullptr);
// The "barWidth" caption with that warning after it; the warning is handed back to be shown
// and hidden.
QWidget *barWidthCaption(QWidget **warning, QWidget *parent = nullptr);
// The two buttons "simple" and "professional"; only a tap on the other one is reported.
TextSingleItemSelector *modeSelector(std::function<void(int mode)> onMode, QWidget *parent = nullptr);

// The kit's picture selector over drawn pictures, kFieldWidth wide; a press on another one
// reports its position.
ImageSingleItemSelector *pictureSelector(const QList<PanelIcon> &icons, std::function<void(int index)> onIndex,
                                         QWidget *parent = nullptr);
// The taller one, for where a code's text stands.
ImageSingleItemSelector3 *pictureSelector3(const QList<PanelIcon> &icons, std::function<void(int index)> onIndex,
                                           QWidget *parent = nullptr);
// The selector's pictures, unselected and selected.
QList<ValuePair<int>> pictureItems(const QList<PanelIcon> &icons, bool selected);

// The kit's drop-down over the kit's option entries, with a face that shows the option of
// the value; every pick is reported, also of the value shown.
class OptionDropDown : public QWidget {
    Q_OBJECT
public:
    OptionDropDown(QList<Option> options, std::function<void(int value)> onChosen, int width = kFieldWidth,
                   QWidget *parent = nullptr);

    // Shows the first option of that value, or the first option when none has it.
    void showValue(int value);
    DropDownButton *button() const { return _button; }
    QString shownText() const;
    const QList<Option> &options() const { return _options; }
    // What a pick of option i does, also what tests press.
    void choose(int index);

private:
    QList<Option> _options;
    QLabel *_face = nullptr;
    DropDownButton *_button = nullptr;
};

// The picture of a line type: a stroke with its dash pattern.
class LineTypePicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 5;

    explicit LineTypePicture(int lineType, int width = 120, QWidget *parent = nullptr);
    void setLineType(int lineType);
    // Shown for a mixed selection: nothing.
    void setBlank(bool blank);
    int lineType() const { return _lineType; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _lineType;
    bool _blank = false;
};

// The five line types as pictures; every pick is reported, the caller decides on equality.
class LineTypeDropDown : public QWidget {
    Q_OBJECT
public:
    LineTypeDropDown(std::function<void(int lineType)> onChosen, int width = kFieldWidth, QWidget *parent = nullptr);

    void showValue(int lineType, bool blank = false);
    DropDownButton *button() const { return _button; }
    LineTypePicture *face() const { return _face; }
    void choose(int lineType);

private:
    LineTypePicture *_face = nullptr;
    DropDownButton *_button = nullptr;
};

} // namespace PanelParts
