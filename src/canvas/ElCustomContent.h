#pragma once

#include "elements/ExtendedTextField.h"
#include "model/ElData.h"
#include "model/events/EventBus.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QToolButton;

// The in-place editor of a composed content: a small toolbar (serial number, quote,
// spreadsheet column) over one text field, in which typed text is plain text and every
// serial-number and quotation part is a chip. What is typed goes straight into the content
// the editor shares with the element.
class ElCustomContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 24;
    static constexpr int kQuoteDelayMs = 50;

    // multiColumn: the label has more than one label per row, where quotes are not offered.
    ElCustomContent(ElDataPtr editor, qint64 templateId = 0, bool multiColumn = false, QWidget *parent = nullptr);

    ExtendedTextField *field() const { return _field; }
    const ElDataPtr &editor() const { return _editor; }
    // Fits the field's font to the zoom.
    void setZoom(double zoom);
    double zoom() const { return _zoom; }
    // Reads the content again (after a part changed outside the editor).
    void reload();
    // As the edit ends: an emptied text is stored as its kind's empty content, one space
    // for a table cell and the sample digits for a code.
    void finish();

    // After every change of the text.
    std::function<void()> onChanged;

    QToolButton *serialButton() const { return _serialButton; }
    QToolButton *quoteButton() const { return _quoteButton; }
    QToolButton *excelButton() const { return _excelButton; }
    // Inserts a new part at the cursor: a serial number starting at "0000", or a quote the
    // picker fills (refused for an element that others quote).
    void addSerial();
    void addQuote();
    void importExcel();

    // The editor's text of a content: typed parts as they are, every serial and quotation
    // part between two copies of its own marker, recorded in the map.
    static QString composeText(const Content &content, QHash<QChar, CustomData> &markers);
    // Writes an editor text back: plain runs become the typed parts (keeping the ids of the
    // typed parts in order), chips their parts; a content without parts takes the text.
    static void applyText(Content &content, const QString &text, const QHash<QChar, CustomData> &markers,
                          qint64 pageIndex);

private:
    void textEdited();
    void insertPart(CustomData &part);
    void deletePart(const CustomData &part);

    ElDataPtr _editor;
    qint64 _templateId = 0;
    QToolButton *_serialButton = nullptr;
    QToolButton *_quoteButton = nullptr;
    QToolButton *_excelButton = nullptr;
    ExtendedTextField *_field;
    QHash<QChar, CustomData> _markers;
    bool _composing = false;
    double _zoom = 0;
    EventSubscription _events;
};
