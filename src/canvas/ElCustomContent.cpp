#include "ElCustomContent.h"

#include "elements/FontRegistry.h"
#include "elements/TypedText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

bool isPlaceholder(const QString &text)
{
    return text == QString::fromUtf8(Content::kPlaceholderZh) || text == QLatin1String(Content::kPlaceholderEn)
        || text == QStringLiteral("1234567");
}

} // namespace

ElCustomContent::ElCustomContent(ElDataPtr editor, QWidget *parent) : QWidget(parent), _editor(std::move(editor))
{
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ElCustomContent { background: white; border: 1px solid #1890FF; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    _field = new ExtendedTextField(this);
    layout->addWidget(_field);
    connect(_field, &QTextEdit::textChanged, this, [this] { textEdited(); });
    _field->onTap = [](const std::optional<TypedTextSpan> &chip) {
        std::optional<CustomData> part = chip ? TypedText::partOf(chip->text) : std::nullopt;
        EventBusExt::getDefault().fire(CustomEditEvent(part.value_or(TypedText::noPart())));
    };
    _events = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &event) {
        if (const auto *removed = dynamic_cast<const CustomDeleteEvent *>(&event)) {
            if (removed->part)
                deletePart(*removed->part);
        } else if (dynamic_cast<const RefreshElementContentEvent *>(&event)) {
            if (!_field->hasFocus())
                reload();
        }
    });
    reload();
    if (isPlaceholder(_field->text()))
        _field->selectAll();
    else
        _field->moveCursor(QTextCursor::End);
}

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
    font.setPixelSize(std::max(1, int(std::lround(std::trunc(dots) * ScreenUtils::widgetRatio() * zoom))));
    font.setBold(bold);
    font.setItalic(italic);
    if (font != _field->font())
        _field->setFont(font);
}

void ElCustomContent::reload()
{
    if (!_editor->content.current)
        return;
    _composing = true;
    const int position = _field->textCursor().position();
    const QString text = composeText(*_editor->content.current, _markers);
    TypedText::customMap() = _markers;
    if (text != _field->text()) {
        _field->setPlainText(text);
        QTextCursor cursor = _field->textCursor();
        cursor.setPosition(std::min(position, int(text.size())));
        _field->setTextCursor(cursor);
    }
    _composing = false;
}

QString ElCustomContent::composeText(const Content &content, QHash<QChar, CustomData> &markers)
{
    markers.clear();
    if (!content.hasParts())
        return content.content.value_or(QString());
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
            const QString shown = part.changeContent.isEmpty() && serial ? part.content : part.changeContent;
            text += marker + shown + marker;
        } else {
            text += part.content;
        }
    }
    return text;
}

void ElCustomContent::applyText(Content &content, const QString &text, const QHash<QChar, CustomData> &markers,
                                qint64 pageIndex)
{
    const std::vector<TypedTextSpan> spans = TypedTextSpanBuilder::build(text);
    const bool anyChip = std::any_of(spans.begin(), spans.end(), [](const TypedTextSpan &s) { return s.isChip(); });
    if (!content.hasParts() && !anyChip) {
        content.content = text;
        return;
    }
    std::vector<CustomData> typedBefore;
    if (content.list)
        for (const CustomData &part : *content.list)
            if (!part.isSerial() && !part.isQuote())
                typedBefore.push_back(part);
    // A chip stands for the part as it is now: the panels may have changed it meanwhile.
    auto livePart = [&content](const CustomData &marked) {
        if (content.list)
            for (const CustomData &part : *content.list)
                if (part == marked)
                    return part;
        return marked;
    };
    std::vector<CustomData> parts;
    size_t typedUsed = 0;
    for (const TypedTextSpan &span : spans) {
        if (span.isChip()) {
            const auto found = markers.constFind(*span.flag);
            if (found != markers.constEnd())
                parts.push_back(livePart(*found));
            continue;
        }
        CustomData typed = typedUsed < typedBefore.size() ? typedBefore[typedUsed++] : CustomData::typed(span.text);
        typed.content = span.text;
        typed.changeContent.clear();
        parts.push_back(std::move(typed));
    }
    if (parts.empty())
        parts.push_back(CustomData::typed(QString()));
    content.list = std::move(parts);
    content.updateContentAndSN(pageIndex);
    content.getDisplayContent();
}

void ElCustomContent::textEdited()
{
    if (_composing || !_editor->content.current)
        return;
    applyText(*_editor->content.current, _field->text(), _markers, _editor->content.pageIndex);
    if (onChanged)
        onChanged();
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
    reload();
    if (onChanged)
        onChanged();
}
