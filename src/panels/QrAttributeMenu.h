#pragma once

#include "AttributePanel.h"

#include <functional>

class CustomHiddenWidget;
class DesktopNumberPicker;
class DropDownButton;
class ElQRCodeStyle;
class QLabel;
class TextSingleItemSelector;
namespace PanelParts {
class OptionDropDown;
}

// The settings of one 2D code: its kind, the mode, and in professional mode the module
// sizes and the options of the kind. An option the current content does not fit is
// refused after a trial encoding, so a code never turns into one that cannot be drawn.
class QrAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kMaxModule = 100;

    explicit QrAttributeMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The controls' answers, also what tests press.
    void setKind(int qrType);
    void setMode(int mode);
    void setModuleWidth(int value);
    void setModuleHeight(int value);
    void setVersion(int value);
    void setErrorLevel(int value);
    void setColumns(int value);
    void setSecurityLevel(int value);
    void tapTemplateRow();

    // The fixed labels of the QR versions, 0 (automatic) first.
    static QStringList versionLabels();

    CustomHiddenWidget *kindSection() const { return _kindSection; }
    CustomHiddenWidget *operationSection() const { return _operationSection; }
    DropDownButton *kindDropDown() const { return _kindDrop; }
    QLabel *kindName() const { return _kindName; }
    TextSingleItemSelector *modeSelector() const { return _mode; }
    QWidget *professionalBox() const { return _professional; }
    QWidget *moduleHeightBox() const { return _moduleHeightBox; }
    QWidget *qrOptionsBox() const { return _qrOptions; }
    QWidget *pdfOptionsBox() const { return _pdfOptions; }
    QWidget *templateBox() const { return _templateBox; }
    QLabel *templateName() const { return _templateName; }
    QWidget *widthWarning() const { return _widthWarning; }
    DesktopNumberPicker *moduleWidthPicker() const { return _moduleWidth; }
    DesktopNumberPicker *moduleHeightPicker() const { return _moduleHeight; }

private:
    // The road of a change: before copy, the change, the symbol rebuilt and the size
    // derived, the after copy, the push, a rebuild and the refresh. set returns false to
    // stop without a record.
    // keepOnLabel: a symbol that the change would make pass the label's edge gets smaller
    // modules instead (never passing it farther than before, never below one dot).
    void change(const std::function<bool(ElQRCodeStyle &)> &set, bool keepOnLabel = false);
    // An option drop-down's pick: the field set, tried on the content, kept or refused.
    void tryOption(int ElQRCodeStyle::*field, int value);

    bool _kindOpen = true;
    bool _operationOpen = true;

    CustomHiddenWidget *_kindSection = nullptr;
    CustomHiddenWidget *_operationSection = nullptr;
    QLabel *_kindName = nullptr;
    DropDownButton *_kindDrop = nullptr;
    QWidget *_sectionWarning = nullptr;
    TextSingleItemSelector *_mode = nullptr;
    QWidget *_professional = nullptr;
    QWidget *_widthWarning = nullptr;
    DesktopNumberPicker *_moduleWidth = nullptr;
    QWidget *_moduleHeightBox = nullptr;
    DesktopNumberPicker *_moduleHeight = nullptr;
    QWidget *_qrOptions = nullptr;
    PanelParts::OptionDropDown *_version = nullptr;
    PanelParts::OptionDropDown *_errorLevel = nullptr;
    QWidget *_pdfOptions = nullptr;
    PanelParts::OptionDropDown *_columns = nullptr;
    PanelParts::OptionDropDown *_security = nullptr;
    QWidget *_templateBox = nullptr;
    QLabel *_templateName = nullptr;
};
