/*
 * Edits a content as one text in which every serial or quotation part is a run enclosed by two
 * copies of a marker character. composeText builds that text from the parts and fills the marker
 * map; each edit of the field goes through textEdited to applyText, which cuts the text up again
 * and writes the parts back into the shared content. _markers ties the two directions together, so
 * a marker has to be in the map before its run enters the field. _composing is set while reload
 * fills the field, so that loading is not taken for typing.
 */
#include "ElCustomContent.h"

#include "dataimport/TemplateUtils.h"
#include "elements/ElTextParagraph.h"
#include "elements/FontRegistry.h"
#include "elements/TypedText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <variant>

namespace {

// A toolbar icon of the editor, drawn so it stays sharp at every zoom.
class ToolIcon : public QToolButton {
public:
    enum Kind { serial, quote, excel };
    ToolIcon(Kind kind, const QString &tip, QWidget *parent) : QToolButton(parent), _kind(kind)
    {
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
        // Keeps the keyboard focus off the icon, so that pressing it leaves the cursor and the
        // typing in the text field.
        setFocusPolicy(Qt::NoFocus);
        // 24 wide and 20 high: three icons, two gaps of 5 and the side margins of 2 and 1 need 72
        // + 10 + 4 + 2 = 88 pixels, which fits the canvas's least editor width of 90.
        setFixedSize(ElCustomContent::kToolbarHeight, ElCustomContent::kToolbarHeight - 4);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), QColor(0xF3, 0xF3, 0xF3));
        const QColor ink(0x1A, 0x1A, 0x1A);
        const QRectF box = QRectF(rect()).adjusted(4, 3, -4, -3);
        p.setPen(QPen(ink, 1.4));
        switch (_kind) {
        case serial: {
            QFont f = font();
            f.setPixelSize(int(box.height() * 0.8));
            f.setBold(true);
            p.setFont(f);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("123"));
            p.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
            break;
        }
        case quote: {
            // In a box 14 high the radius is about 5.4. The centres lie 1.4 radii apart, less than
            // two, so the ellipses overlap like links of a chain.
            const double r = box.height() / 2.6;
            p.drawEllipse(QPointF(box.center().x() - r * 0.7, box.center().y()), r, r * 0.8);
            p.drawEllipse(QPointF(box.center().x() + r * 0.7, box.center().y()), r, r * 0.8);
            break;
        }
        case excel: {
            p.drawRect(box);
            p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
            p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
            break;
        }
        }
    }

private:
    Kind _kind;
};

// The sample texts, among them the digits that finish stores for an emptied code. The constructor
// selects such a text whole.
bool isPlaceholder(const QString &text)
{
    return text == QString::fromUtf8(Content::kPlaceholderZh) || text == QLatin1String(Content::kPlaceholderEn)
        || text == QStringLiteral("1234567");
}

} // namespace

// The editor must not be null, as its content and style are read at once. No font is set here:
// _zoom starts at 0, so the canvas's first placeTextEditor finds another zoom and calls setZoom.
ElCustomContent::ElCustomContent(ElDataPtr editor, qint64 templateId, bool multiColumn, QWidget *parent)
    : QWidget(parent), _editor(std::move(editor)), _templateId(templateId)
{
    // A QWidget subclass paints no style sheet background or border without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ElCustomContent { background: white; border: 1px solid #1890FF; }"));
    auto *layout = new QVBoxLayout(this);
    // One pixel on each side leaves the blue border uncovered by the toolbar and the field.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(2, 0, 2, 0);
    tools->setSpacing(5);
    _serialButton = new ToolIcon(ToolIcon::serial, I18n::tr(QStringLiteral("addSerialNumber")), this);
    _quoteButton = new ToolIcon(ToolIcon::quote, I18n::tr(QStringLiteral("addCitation")), this);
    _excelButton = new ToolIcon(ToolIcon::excel, I18n::tr(QStringLiteral("importExcel")), this);
    connect(_serialButton, &QToolButton::clicked, this, [this] { addSerial(); });
    connect(_quoteButton, &QToolButton::clicked, this, [this] { addQuote(); });
    connect(_excelButton, &QToolButton::clicked, this, [this] { importExcel(); });
    // Several labels per row share one page: a quote could not say whose elements it means.
    _quoteButton->setVisible(!multiColumn);
    // A table's cell is fed by no spreadsheet column.
    _excelButton->setVisible(!_editor->styleAs<ElTableCellStyle>());
    for (QToolButton *b : {_serialButton, _quoteButton, _excelButton})
        tools->addWidget(b);
    tools->addStretch(1);
    layout->addLayout(tools);
    _field = new ExtendedTextField(this);
    layout->addWidget(_field);
    connect(_field, &QTextEdit::textChanged, this, [this] { textEdited(); });
    // A tap beside the chips, or on a chip that leads to no part, fires as well, with noPart in
    // place of a part.
    _field->onTap = [](const std::optional<TypedTextSpan> &chip) {
        std::optional<CustomData> part = chip ? TypedText::partOf(chip->text) : std::nullopt;
        EventBusExt::getDefault().fire(CustomEditEvent(part.value_or(TypedText::noPart())));
    };
    // Listens to the base event and tells the kinds apart by cast, so edit events of other kinds
    // pass without effect.
    _events = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &event) {
        if (const auto *removed = dynamic_cast<const CustomDeleteEvent *>(&event)) {
            if (removed->part)
                deletePart(*removed->part);
        } else if (dynamic_cast<const RefreshElementContentEvent *>(&event)) {
            // A reload can replace the whole text under the cursor, so it is left out while the
            // user is typing here. addQuote gives up the focus for this reason.
            if (!_field->hasFocus())
                reload();
        } else if (dynamic_cast<const RefreshElementSizeEndEvent *>(&event)) {
            // The pointer that resized the entry took the focus; typing goes on in the field.
            _field->setFocus(Qt::OtherFocusReason);
        }
    });
    reload();
    // With a sample text selected, the first key replaces it; a real text is continued at its end.
    if (isPlaceholder(_field->text()))
        _field->selectAll();
    else
        _field->moveCursor(QTextCursor::End);
}

// Sets the font from the element's own size in dots. Fractions of a dot are dropped before
// scaling: a size of 20.7 at ratio 1 and zoom 1.5 gives 20 * 1.5 = 30 pixels. An element that is
// neither text nor barcode keeps the defaults below, and a barcode keeps the default family.
void ElCustomContent::setZoom(double zoom)
{
    _zoom = zoom;
    QFont font;
    double dots = 20;
    bool bold = false, italic = false;
    QString family = FontUtil::getFontFamily(25, std::nullopt);
    if (const auto *text = _editor->styleAs<ElTextStyle>()) {
        dots = text->fontSize;
        bold = text->bold;
        italic = text->italic;
        family = text->getFontFamily();
    } else if (const auto *code = _editor->styleAs<ElBarcodeStyle>()) {
        dots = code->fontSize;
        bold = code->bold;
        italic = code->italic;
    }
    FontRegistry::ensureRegistered();
    font.setFamily(family);
    // At least 1, because Qt refuses a pixel size of 0, which a small font at a low zoom would
    // round to.
    font.setPixelSize(std::max(1, int(std::lround(std::trunc(dots) * ScreenUtils::widgetRatio() * zoom))));
    font.setBold(bold);
    font.setItalic(italic);
    if (font != _field->font())
        _field->setFont(font);
}

// Rebuilds the field and the marker map from the content. Markers are numbered afresh: after a
// deletion, chips that used the first and third marker come to use the first and second, so the
// text is replaced even where it would look the same.
void ElCustomContent::reload()
{
    if (!_editor->content.current)
        return;
    // Setting the text emits textChanged, and textEdited would write the text being loaded back
    // into the content. It is set after the early return, so it cannot stay on.
    _composing = true;
    const int position = _field->textCursor().position();
    QString text = composeText(*_editor->content.current, _markers);
    // A cell's lone space is how an empty cell is stored: the field shows it empty, so that
    // nothing the user did not type stays in front of what they type.
    if (_editor->styleAs<ElTableCellStyle>() && text.size() == 1 && text.front().isSpace())
        text.clear();
    // Renewed ahead of the text, so that no chip enters the field before its marker has a part.
    TypedText::customMap() = _markers;
    if (text != _field->text()) {
        ElTextParagraph::setBoxText(*_field, text);
        QTextCursor cursor = _field->textCursor();
        // The cursor stays where it was unless the text became shorter: position 12 in a text now
        // 8 long becomes 8.
        cursor.setPosition(std::min(position, int(text.size())));
        _field->setTextCursor(cursor);
    }
    _composing = false;
}

// Typed "No. " followed by a serial showing "0000" becomes "No. ", marker, "0000", marker. Serials
// and quotes are counted apart, each kind from its own first marker.
QString ElCustomContent::composeText(const Content &content, QHash<QChar, CustomData> &markers)
{
    // Cleared before the return below, so that a content without parts leaves an empty map and no
    // markers of an earlier text.
    markers.clear();
    // A stored text holding a marker character would read as a chip.
    if (!content.hasParts())
        return TypedText::withoutMarkers(content.content.value_or(QString()));
    QString text;
    int serials = 0, quotes = 0;
    for (const CustomData &part : *content.list) {
        if (part.isSerial() || part.isQuote()) {
            const bool serial = part.isSerial();
            int &n = serial ? serials : quotes;
            const QChar marker((serial ? TypedText::kFirstSerialMarker : TypedText::kFirstQuoteMarker)
                               + char16_t(n % TypedText::kMarkersPerKind));
            ++n;
            markers.insert(marker, part);
            // A serial with no changed value yet shows its own content. A quote not yet filled
            // shows nothing and becomes two markers side by side.
            const QString shown = part.changeContent.isEmpty() && serial ? part.content : part.changeContent;
            text += marker + TypedText::withoutMarkers(shown) + marker;
        } else {
            text += TypedText::withoutMarkers(part.content);
        }
    }
    return text;
}

// The reverse of composeText: cuts the text into pieces, pairs chips with the parts of the list
// and typed runs with the old typed parts, then replaces the list as a whole. With typed "A", a
// serial and typed "B", the text "AX" plus the chip stores "AX" in the first typed part, keeps the
// serial and drops "B".
void ElCustomContent::applyText(Content &content, const QString &text, const QHash<QChar, CustomData> &markers,
                                qint64 pageIndex)
{
    // A chip stands for the part as it is now: the panels may have changed it meanwhile.
    // Each part of the list stands for one chip at most, so two chips never become one part.
    std::vector<bool> taken(content.list ? content.list->size() : 0, false);
    auto livePart = [&content, &taken](const CustomData &marked) {
        for (size_t i = 0; i < taken.size(); ++i)
            if (!taken[i] && (*content.list)[i] == marked) {
                taken[i] = true;
                return (*content.list)[i];
            }
        // No equal part is left in the list, so the marked copy is used. This is how a part new
        // from insertPart first gets into the content.
        return marked;
    };
    // The pieces in order: a part for every chip the editor marked, text for the rest. A
    // chip whose marker names no part keeps what it shows, as typed text.
    std::vector<std::variant<QString, CustomData>> pieces;
    for (const TypedTextSpan &span : TypedTextSpanBuilder::build(text)) {
        const auto found = span.isChip() ? markers.constFind(*span.flag) : markers.constEnd();
        if (found != markers.constEnd()) {
            pieces.emplace_back(livePart(*found));
            continue;
        }
        const QString plain = TypedText::withoutMarkers(span.text);
        // Neighbouring runs are joined: "ab" next to an unknown chip showing "cd" is one piece
        // "abcd" and uses up one typed part, not two.
        if (!pieces.empty() && std::holds_alternative<QString>(pieces.back()))
            std::get<QString>(pieces.back()) += plain;
        else if (!plain.isEmpty())
            pieces.emplace_back(plain);
    }
    const bool anyChip = std::any_of(pieces.begin(), pieces.end(),
                                     [](const auto &piece) { return std::holds_alternative<CustomData>(piece); });
    if (!content.hasParts() && !anyChip) {
        // Without chips the runs have all been joined, so the first piece is the whole text.
        content.content = pieces.empty() ? QString() : std::get<QString>(pieces.front());
        return;
    }
    std::vector<CustomData> typedBefore;
    if (content.list)
        for (const CustomData &part : *content.list)
            if (!part.isSerial() && !part.isQuote())
                typedBefore.push_back(part);
    std::vector<CustomData> parts;
    size_t typedUsed = 0;
    for (auto &piece : pieces) {
        if (auto *part = std::get_if<CustomData>(&piece)) {
            parts.push_back(std::move(*part));
            continue;
        }
        const QString &plain = std::get<QString>(piece);
        // An old typed part is reused with everything but its text; runs beyond the old ones get
        // new parts. Three runs over two old parts create one.
        CustomData typed = typedUsed < typedBefore.size() ? typedBefore[typedUsed++] : CustomData::typed(plain);
        typed.content = plain;
        typed.changeContent.clear();
        parts.push_back(std::move(typed));
    }
    // An emptied text still leaves one empty typed part, so the list is not stored empty.
    // deletePart keeps the same rule.
    if (parts.empty())
        parts.push_back(CustomData::typed(QString()));
    // Replaced only now, since livePart and typedBefore read the old list.
    content.list = std::move(parts);
    content.updateContentAndSN(pageIndex);
    content.getDisplayContent();
}

// The canvas calls this before it copies the content for undo, so the stored filler is what gets
// compared. A cell holding one space opens as an empty field and, left alone, gets its space back,
// so no change is recorded.
void ElCustomContent::finish()
{
    if (!_editor->content.current || !TypedText::withoutMarkers(_field->text()).isEmpty())
        return;
    QString stored;
    if (_editor->styleAs<ElTableCellStyle>())
        stored = QStringLiteral(" ");
    else if (_editor->styleAs<ElBarcodeStyle>() || _editor->styleAs<ElQRCodeStyle>())
        stored = QStringLiteral("1234567");
    else
        return;
    applyText(*_editor->content.current, stored, _markers, _editor->content.pageIndex);
}

// Runs on every change of the field, insertPart's included, except while reload fills it. The
// content is written before onChanged, because the canvas measures the entry from it.
void ElCustomContent::textEdited()
{
    if (_composing || !_editor->content.current)
        return;
    applyText(*_editor->content.current, _field->text(), _markers, _editor->content.pageIndex);
    if (onChanged)
        onChanged();
}

// Puts the part in through the field, not the list: the inserted run triggers textEdited, and
// applyText then adds the part to the content.
void ElCustomContent::insertPart(CustomData &part)
{
    // A marker of the part's kind that no chip of the field uses yet.
    const bool serial = part.isSerial();
    const char16_t first = serial ? TypedText::kFirstSerialMarker : TypedText::kFirstQuoteMarker;
    std::optional<QChar> marker;
    for (int i = 0; i < TypedText::kMarkersPerKind && !marker; ++i)
        if (!_markers.contains(QChar(char16_t(first + i))))
            marker = QChar(char16_t(first + i));
    if (!marker) {
        toast(I18n::tr(QStringLiteral("notAllowToast")), -1);
        return;
    }
    // Has to come before insertText, which triggers applyText at once: a marker missing from the
    // map would turn the new chip into typed text.
    _markers.insert(*marker, part);
    TypedText::customMap() = _markers;
    const QString shown = serial ? part.content : part.changeContent;
    QTextCursor cursor = _field->textCursor();
    // Otherwise the insertion would replace the selected text.
    cursor.clearSelection();
    // Never inside another chip: past it.
    const QString text = _field->text();
    int position = cursor.position();
    std::optional<QChar> open;
    // A marker opens a chip and its second copy closes it. In "ab", marker, "0000", marker, "c"
    // with the cursor at 5, the marker at 2 is still open; its partner is at 7, so the insertion
    // moves to 8.
    for (int i = 0; i < position && i < text.size(); ++i)
        if (TypedText::isMarker(text[i]))
            open = open && *open == text[i] ? std::nullopt : std::optional<QChar>(text[i]);
    if (open) {
        const int close = text.indexOf(*open, position);
        if (close >= 0)
            position = close + 1;
    }
    cursor.setPosition(position);
    cursor.insertText(*marker + shown + *marker);
    // The field's own cursor now stands behind the new chip, where typing goes on.
    _field->setTextCursor(cursor);
}

void ElCustomContent::addSerial()
{
    CustomData part = CustomData::create();
    part.from = CustomData::kSerial;
    insertPart(part);
    // insertPart has already updated the list. The event carries the list's part, as numbering
    // left it, not the local copy; if the insertion was refused, nothing matches and nothing
    // fires.
    if (const auto *current = _editor->content.current.get(); current && current->list)
        for (const CustomData &p : *current->list)
            if (p == part) {
                EventBusExt::getDefault().fire(CustomEditEvent(p));
                break;
            }
    _field->setFocus(Qt::OtherFocusReason);
}

void ElCustomContent::addQuote()
{
    if (TemplateUtils::isByQuote(*_editor)) {
        toast(I18n::tr(QStringLiteral("notAllowToast")), -1);
        return;
    }
    CustomData part = CustomData::create();
    part.from = CustomData::kQuote;
    insertPart(part);
    // While the field has the focus, RefreshElementContentEvent does not reload it, and the
    // quote's text would not show.
    _field->clearFocus();
    QPointer<ElCustomContent> self(this);
    // The edit may end within the delay and delete this editor, hence the guard. The part is
    // captured by value, as the local one is gone by then.
    QTimer::singleShot(kQuoteDelayMs, this, [self, part] {
        if (self)
            EventBusExt::getDefault().fire(AddQuoteElementEvent(self->_editor, part, true, self->_templateId));
    });
}

void ElCustomContent::importExcel()
{
    EventBusExt::getDefault().fire(ImportExcelElementEvent(_editor, _templateId));
}

void ElCustomContent::deletePart(const CustomData &part)
{
    Content *content = _editor->content.current.get();
    if (!content || !content->list)
        return;
    auto &list = *content->list;
    const auto at = std::find(list.begin(), list.end(), part);
    // Another tab's editor holds other parts: it is theirs to remove.
    if (at == list.end())
        return;
    list.erase(at);
    if (list.empty())
        list.push_back(CustomData::typed(QString()));
    content->getDisplayContent();
    // The removed chip is still in the field, so its text has to be built anew.
    reload();
    // reload suppresses textEdited, so the change is reported here by hand.
    if (onChanged)
        onChanged();
}
