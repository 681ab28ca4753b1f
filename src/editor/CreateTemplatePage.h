#pragma once

#include "model/Json.h"
#include "model/TemplateSet.h"

#include <QWidget>

#include <optional>
#include <vector>

class CustomHiddenWidget;
class DesktopNumberPicker;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QLabel;

// One remembered label size of the creation page.
struct TemplateInfo {
    int width = 0;  // millimetres
    int height = 0;
    int paperType = 0;
    QString name;

    static std::optional<TemplateInfo> fromJson(const Json &map);
    Json toJson() const;
    // Presets are the same size when their sides are; name and paper play no part.
    bool operator==(const TemplateInfo &o) const { return width == o.width && height == o.height; }
};

// The page that lays out a template: name, label size, labels per row and their gap,
// offsets and shape, with a preview of one row to scale. Without a set it makes a new
// one and announces it; with a set it writes the new values into it. The sizes created
// are remembered as presets in "CreateTemplates".
class CreateTemplatePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinSideMM = 1;
    static constexpr int kMaxSideMM = 300;
    static constexpr int kMaxColumns = 10;
    static constexpr int kMaxGapMM = 10;
    static constexpr int kMaxOffsetMM = 10;
    static constexpr int kShownPresets = 4;
    static constexpr int kNameMaxLength = 20;

    explicit CreateTemplatePage(TemplateSet *editedSet = nullptr, QWidget *parent = nullptr);
    ~CreateTemplatePage() override;

    // Writes the fields into the set after their checks; false after an error toast.
    bool onCreateTemplate();
    // The create or save button.
    void confirm();

    const TemplateSet &templateSet() const { return *_set; }
    bool isEditing() const { return _edited != nullptr; }
    const std::vector<TemplateInfo> &shownPresets() const { return _shownPresets; }
    void removePreset(const TemplateInfo &preset);
    void applyPreset(const TemplateInfo &preset);

    DesktopNumberPicker *widthPicker() const { return _widthPicker; }
    DesktopNumberPicker *heightPicker() const { return _heightPicker; }
    DesktopNumberPicker *columnsPicker() const { return _columnsPicker; }
    DesktopNumberPicker *gapPicker() const { return _gapPicker; }
    DesktopNumberPicker *xOffsetPicker() const { return _xOffsetPicker; }
    DesktopNumberPicker *yOffsetPicker() const { return _yOffsetPicker; }
    QLineEdit *nameField() const { return _nameField; }
    QPushButton *confirmButton() const { return _button; }
    QWidget *offsetSection() const;
    QWidget *gapRow() const { return _gapRow; }
    QWidget *preview() const { return _preview; }
    QList<QPushButton *> presetChips() const;
    int previewWidthMM() const { return _previewWidthMM; }
    int previewHeightMM() const { return _previewHeightMM; }
    int previewColumns() const { return _previewColumns; }
    int shapeKind() const { return _shapeKind; }
    void setShapeKind(int kind);
    // The background thumbnail: writes the values into the set, then opens the background
    // page on it; the background is read again when that page closes.
    void openBackgroundPage();
    QWidget *backgroundThumb() const { return _backgroundThumb; }
    const std::optional<QString> &backgroundPath() const { return _backgroundPath; }
    int backgroundRotation() const { return _backgroundRotation; }

protected:
    void showEvent(QShowEvent *event) override;
    // Enter anywhere on the page presses its button, after the field it left took its value.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadPresets();
    void readBackground();
    void rebuild();
    void rebuildChips();
    QString rangeText() const;
    // Whether the labels' page keeps a size with these offsets.
    bool offsetsLeavePage(int xOffsetMM, int yOffsetMM) const;
    // An offset refused where it is set says why (out of range, or no page left).
    bool offsetAccepted(int mm, int xOffsetMM, int yOffsetMM) const;

    TemplateSet *_edited;
    std::optional<TemplateSet> _own; // the new set, before it is announced
    TemplateSet *_set;
    QString _defaultName;
    QString _templateName;
    int _widthMM = 50, _heightMM = 30;
    int _columns = 1, _columnGapMM = 2;
    int _yOffsetMM = 0, _xOffsetMM = 0;
    int _shapeKind = 0;
    std::optional<QString> _backgroundPath; // content of the first template's background
    int _backgroundRotation = 0;
    int _previewWidthMM = 50, _previewHeightMM = 30, _previewColumns = 1;
    std::vector<TemplateInfo> _allPresets;
    std::vector<TemplateInfo> _shownPresets;
    bool _nameFocused = false;
    bool _sizeExpanded = true, _columnsExpanded = true, _offsetExpanded = false, _advancedExpanded = false;

    QLineEdit *_nameField = nullptr;
    DesktopNumberPicker *_widthPicker = nullptr;
    DesktopNumberPicker *_heightPicker = nullptr;
    DesktopNumberPicker *_columnsPicker = nullptr;
    DesktopNumberPicker *_gapPicker = nullptr;
    DesktopNumberPicker *_xOffsetPicker = nullptr;
    DesktopNumberPicker *_yOffsetPicker = nullptr;
    QWidget *_gapRow = nullptr;
    CustomHiddenWidget *_sizeSection = nullptr;
    CustomHiddenWidget *_columnsSection = nullptr;
    CustomHiddenWidget *_offsetSection = nullptr;
    CustomHiddenWidget *_advancedSection = nullptr;
    QWidget *_chips = nullptr;
    QHBoxLayout *_chipRow = nullptr;
    QList<QWidget *> _shapeTiles;
    QWidget *_backgroundThumb = nullptr;
    QWidget *_preview = nullptr;
    QPushButton *_button = nullptr;
};
