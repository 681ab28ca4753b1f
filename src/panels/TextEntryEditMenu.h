#pragma once

#include "AttributePanel.h"

#include "model/CustomData.h"
#include "model/events/EventBus.h"

class EditEvent;

#include <QWidget>

#include <memory>
#include <optional>

class CustomHiddenWidget;
class QLineEdit;
class QVBoxLayout;
class SerialCode;
class WholeNumberField;

// The panel beside a text edited in place: it follows the in-place editor, showing the
// start value and the settings of the serial-number part last tapped or inserted there,
// opening the quote picker for a tapped quotation, and nothing for a tap on plain text.
class TextEntryEditMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kMaxSerialChars = 19;

    explicit TextEntryEditMenu(QWidget *parent = nullptr);

    void rebuild() override;

    const std::optional<CustomData> &currentPart() const { return _currentPart; }
    QLineEdit *startField() const { return _textController; }
    SerialCode *serialCode() const { return _serialCode; }
    CustomHiddenWidget *section() const { return _section; }

private:
    void handleEvent(const EditEvent &event);
    // The live part of the selected element that the panel shows; null when it is gone.
    CustomData *livePart() const;
    void startEdited(const QString &text);
    // The part's start set to a digit string.
    void applyStart(const QString &text);
    void focusChanged(bool focused);

    QLineEdit *_textController = nullptr;
    WholeNumberField *_startEntry = nullptr;
    EventSubscription _eventBus;
    std::optional<CustomData> _currentPart;
    bool _isExpanded = true;
    QVBoxLayout *_layout;
    CustomHiddenWidget *_section = nullptr;
    SerialCode *_serialCode = nullptr;
};
