#pragma once

#include "AttributePanel.h"

#include "model/events/EventBus.h"

#include <QWidget>

#include <memory>
#include <optional>

class CustomHiddenWidget;
class GlyphButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;
class SerialCode;
class EditEvent;
class WholeNumberField;

// The content panel of texts, codes and tables: the element's content as an ordered list
// of at most eight parts (typed text, serial numbers, quotes of other elements), the
// editor of the current part, and the buttons that add parts. Every change is recorded
// on the tab's history as one ContentAction.
class TextContentMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kMaxParts = 8;
    static constexpr int kMaxSerialChars = 19;
    static constexpr int kQrRedrawDelayMs = 150;
    static constexpr int kTypedEditorHeight = 150;
    static constexpr int kPartListMaxHeight = 150;

    explicit TextContentMenu(QWidget *parent = nullptr);
    ~TextContentMenu() override;

    void rebuild() override;

    void addText();
    void addSerial();
    void addQuote();
    void importExcel();

    int partIndex() const { return _partIndex; }
    bool isExpanded() const { return _isExpanded; }
    CustomHiddenWidget *section() const { return _section; }
    QPlainTextEdit *textEditor() const { return _textEditor; }
    QLineEdit *serialEditor() const { return _serialEditor; }
    QPlainTextEdit *quoteView() const { return _quoteView; }
    GlyphButton *addTextButton() const { return _addTextButton; }
    GlyphButton *addSerialButton() const { return _addSerialButton; }
    GlyphButton *addQuoteButton() const { return _addQuoteButton; }
    GlyphButton *importExcelButton() const { return _importExcelButton; }
    QWidget *partList() const { return _partList; }
    SerialCode *serialCode() const { return _serialCode; }
    QLabel *warningBadge() const { return _badge; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { typed, serial, quote };
    void rebuildOnce();
    // The part being edited when it is a serial number.
    std::optional<CustomData> shownSerialPart() const;
    ElDataPtr contentElement(const ElDataPtr &element) const;
    // What the typed-text box holds, every character as typed.
    QString typedInBox() const;
    std::vector<CustomData> *partsOf(const ElDataPtr &contentEl) const;
    void addPart(int from);
    void onTextEdited();
    void onSerialEdited();
    // The serial part's start set to a digit string, as one step of the history.
    void applySerialStart(const QString &text);
    void adContentAction(const ElDataPtr &contentEl, const ElContent &before, const ElContent &after);
    void afterContentChange(const ElDataPtr &element, const ElDataPtr &contentEl);
    void recompose(const ElDataPtr &element, bool fromFocusOrAdd);
    void refreshBarErrorMsg(const ElDataPtr &contentEl);
    void handleEvent(const EditEvent &event);
    void movePart(int from, int to);
    bool editSerial(int setting, const std::function<void(CustomData &)> &mutation);
    void redrawSoon(const ElDataPtr &element, bool serial);
    void showEditorFor(Kind kind);

    // Shows the current part's text in its row of the part list.
    void refreshPartRow(const std::vector<CustomData> &parts);

    EventSubscription _eventBus;
    int _partIndex = 0;
    QTimer *_debounceTimer = nullptr;
    bool _pendingSerialRedraw = false;
    bool _isExpanded = true;
    bool _rebuilding = false;
    bool _rebuildAgain = false;
    QString _shownWarning;

    CustomHiddenWidget *_section = nullptr;
    QLabel *_badge = nullptr;
    GlyphButton *_addTextButton = nullptr;
    GlyphButton *_addSerialButton = nullptr;
    GlyphButton *_addQuoteButton = nullptr;
    GlyphButton *_importExcelButton = nullptr;
    QWidget *_quoteGap = nullptr;
    QPlainTextEdit *_textEditor = nullptr;
    QLineEdit *_serialEditor = nullptr;
    WholeNumberField *_serialEntry = nullptr;
    QPlainTextEdit *_quoteView = nullptr;
    QWidget *_partList = nullptr;
    QVBoxLayout *_partRows = nullptr;
    QWidget *_serialHost = nullptr;
    SerialCode *_serialCode = nullptr;
};
