#include "XlsxSheetScanner.h"

#include <array>
#include <cstring>

namespace {

// Names are compared by length first: most markup of a sheet is the same few short names.
template<size_t N>
bool named(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// What a byte is to a name: part of it, its prefix's end, or its end.
enum NameByte : char { kInName, kColon, kEndsName };
constexpr std::array<NameByte, 256> kNameBytes = [] {
    std::array<NameByte, 256> bytes{};
    for (const char c : {'>', '/', '=', ' ', '\t', '\n', '\r', '<', '"', '\''})
        bytes[uchar(c)] = kEndsName;
    bytes[uchar(':')] = kColon;
    return bytes;
}();

constexpr std::array<bool, 256> kStartsName = [] {
    std::array<bool, 256> starts{};
    for (int c = 0; c < 256; ++c)
        starts[size_t(c)] = c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return starts;
}();

constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> space{};
    for (const char c : {' ', '\t', '\n', '\r'})
        space[uchar(c)] = true;
    return space;
}();

constexpr std::array<bool, 256> kLeftInAttributes = [] {
    std::array<bool, 256> left{};
    for (const char c : {'&', '<', '\r', '\n', '\t'})
        left[uchar(c)] = true;
    return left;
}();

bool holdsReferenceOrReturn(QByteArrayView text)
{
    return memchr(text.data(), '&', size_t(text.size())) || memchr(text.data(), '\r', size_t(text.size()));
}

} // namespace

XlsxSheetScanner::Outcome XlsxSheetScanner::scan(const char *from, const char *to, bool last, const char *&consumed,
                                                 XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    _from = from;
    _p = from;
    _end = to;
    consumed = from;
    if (!_started) {
        // The declaration must be whole before it is looked at.
        if (!last && _end - _p < kDeclarationBytes)
            return Outcome::more;
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        if (!declarationIsUtf8())
            return Outcome::general;
        _started = true;
    }
    while (_p < _end) {
        const char *lt = *_p == '<' ? _p : static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt)
            lt = _end;
        if (_depth == 0 && !onlySpace(_p, lt))
            return Outcome::general; // text outside the root
        if (_capture != Capture::none && !_captureFrom)
            captured().append(_p, lt - _p);
        _p = lt;
        if (_p == _end)
            break;
        const char *markup = _p;
        _markup = markup;
        switch (readMarkup(builder, error)) {
        case Step::ok:
            continue;
        case Step::refused:
            return Outcome::done;
        case Step::incomplete:
            if (!last) {
                keepOpenCell(markup);
                consumed = markup;
                return Outcome::more;
            }
            return Outcome::general;
        case Step::general:
            return Outcome::general;
        }
    }
    if (!last) {
        keepOpenCell(_end);
        consumed = _end;
        return Outcome::more;
    }
    return _rootSeen && _depth == 0 ? Outcome::done : Outcome::general;
}


XlsxSheetScanner::Step XlsxSheetScanner::readMarkup(XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    ++_p;
    if (_p == _end)
        return Step::incomplete;
    if (*_p == '?') {
        ownCapture(_markup); // the text goes on after the instruction
        return skipPast("?>") ? Step::ok : Step::incomplete;
    }
    if (*_p == '!') {
        if (_end - _p < 3)
            return Step::incomplete;
        ownCapture(_markup);
        if (_p[1] == '-' && _p[2] == '-')
            return skipPast("-->") ? Step::ok : Step::incomplete;
        return Step::general; // CDATA or a document type
    }
    if (*_p == '/') {
        ++_p;
        QByteArrayView name, local;
        if (const Step s = readName(name, local); s != Step::ok)
            return s;
        if (const Step s = expect('>'); s != Step::ok)
            return s;
        if (_depth == 0 || _nameStarts.empty())
            return Step::general;
        const size_t start = _nameStarts.back();
        if (_names.size() - start != size_t(name.size())
            || std::memcmp(_names.data() + start, name.data(), size_t(name.size())) != 0)
            return Step::general;
        --_depth;
        _names.resize(start);
        _nameStarts.pop_back();
        return endElement(builder, error);
    }
    QByteArrayView name, local;
    if (const Step s = readName(name, local); s != Step::ok)
        return s;
    if (_depth == 0 && _rootSeen)
        return Step::general;
    if (const Step s = readAttributes(); s != Step::ok)
        return s;
    bool empty = false;
    if (*_p == '/') {
        empty = true;
        ++_p;
    }
    if (_p == _end)
        return Step::incomplete;
    if (*_p != '>')
        return Step::general;
    ++_p;
    _rootSeen = true;
    // An empty element closes at once, so only the others keep their names.
    if (!empty) {
        _nameStarts.push_back(_names.size());
        _names.append(name.data(), size_t(name.size()));
    }
    ++_depth;
    if (const Step s = startElement(local, builder, error); s != Step::ok)
        return s;
    if (empty) {
        --_depth;
        _markup = _p; // an empty element's text ends where it begins
        return endElement(builder, error);
    }
    return Step::ok;
}

XlsxSheetScanner::Step XlsxSheetScanner::startElement(QByteArrayView name, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    if (_capture != Capture::none)
        return Step::general; // an element inside a value: the general reader reports it
    if (_cellDepth < 0) {
        if (named(name, "row")) {
            error = builder.startRow(attribute(kR));
            return error ? Step::refused : Step::ok;
        }
        if (named(name, "dimension")) {
            builder.expectRange(attribute(kRef));
            return Step::ok;
        }
        if (named(name, "c")) {
            _cellDepth = _depth;
            _cell = XlsxCellRecord{};
            _cell.ref = attribute(kR);
            _cell.type = attribute(kT);
            _cell.style = attribute(kS);
        }
        return Step::ok;
    }
    const int level = _depth - _cellDepth; // 1: a child of the cell
    if (_skipDepth > 0)
        return Step::ok;
    if (level == 1 && named(name, "v"))
        startCapture(Capture::value);
    else if (level == 1 && named(name, "f"))
        startCapture(Capture::formula);
    else if (level == 1 && named(name, "is"))
        _inInline = true;
    else if (_inInline && level == 2 && named(name, "t") && !_cell.inlineText)
        startCapture(Capture::inlineText);
    else if (_inInline && level == 2 && named(name, "r"))
        _inRun = true;
    else if (_inRun && level == 3 && named(name, "t") && !_cell.inlineText)
        startCapture(Capture::inlineText);
    else
        _skipDepth = _depth; // phonetic guides and anything else
    return Step::ok;
}

XlsxSheetScanner::Step XlsxSheetScanner::endElement(XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    const int closed = _depth + 1;
    if (_skipDepth > 0) {
        if (closed == _skipDepth)
            _skipDepth = 0;
        return Step::ok;
    }
    if (_capture != Capture::none) {
        QByteArray &slot = captured();
        QByteArrayView text = slot;
        if (_captureFrom) {
            text = QByteArrayView(_captureFrom, _markup - _captureFrom);
            _captureFrom = nullptr;
        }
        if (holdsReferenceOrReturn(text)) {
            if (!decode(text, _decoded))
                return Step::general;
            std::swap(slot, _decoded);
            text = slot;
        }
        if (_capture == Capture::value)
            _cell.value = QByteArrayView(text);
        else if (_capture == Capture::formula)
            _cell.formula = QByteArrayView(text);
        else
            _cell.inlineText = QByteArrayView(text);
        _capture = Capture::none;
        return Step::ok;
    }
    if (_cellDepth < 0)
        return Step::ok;
    const int level = closed - _cellDepth;
    if (level == 2 && _inRun)
        _inRun = false;
    else if (level == 1)
        _inInline = _inRun = false;
    else if (level == 0) {
        _cellDepth = -1;
        error = builder.addCell(_cell);
        return error ? Step::refused : Step::ok;
    }
    return Step::ok;
}

void XlsxSheetScanner::startCapture(Capture what)
{
    _capture = what;
    _captureFrom = _p; // most texts are read where they stand
}

void XlsxSheetScanner::ownCapture(const char *upTo)
{
    if (!_captureFrom)
        return;
    QByteArray &slot = captured();
    slot.resize(0); // keeps its buffer for the next text
    slot.append(_captureFrom, upTo - _captureFrom);
    _captureFrom = nullptr;
}

void XlsxSheetScanner::keepOpenCell(const char *upTo)
{
    if (_cellDepth < 0)
        return;
    ownCapture(upTo);
    const auto inPiece = [this](QByteArrayView v) { return v.data() >= _from && v.data() <= _end; };
    const auto keep = [&inPiece](QByteArrayView &view, std::string &into) {
        if (inPiece(view)) {
            into.assign(view.data(), size_t(view.size()));
            view = QByteArrayView(into.data(), qsizetype(into.size()));
        }
    };
    keep(_cell.ref, _ref);
    keep(_cell.type, _type);
    keep(_cell.style, _style);
    std::optional<QByteArrayView> *texts[] = {&_cell.value, &_cell.formula, &_cell.inlineText};
    for (size_t i = 0; i < 3; ++i) {
        std::optional<QByteArrayView> &text = *texts[i];
        if (text && inPiece(*text) && !(_capture != Capture::none && size_t(_capture) - 1 == i)) {
            _texts[i] = text->toByteArray();
            text = QByteArrayView(_texts[i]);
        }
    }
}

bool XlsxSheetScanner::decode(QByteArrayView raw, QByteArray &out)
{
    out.resize(0);
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const qsizetype semi = raw.indexOf(';', i);
        if (semi < 0)
            return false;
        const QByteArrayView ref(raw.constData() + i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            bool ok = false;
            const uint code = ref[1] == 'x' ? ref.sliced(2).toByteArray().toUInt(&ok, 16)
                                            : ref.sliced(1).toByteArray().toUInt(&ok, 10);
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            const char32_t one = char32_t(code);
            out += QString::fromUcs4(&one, 1).toUtf8();
        } else {
            return false;
        }
        i = semi;
    }
    return true;
}


XlsxSheetScanner::Step XlsxSheetScanner::readAttributes()
{
    _attributes.fill(std::nullopt);
    for (;;) {
        const bool spaced = skipSpace();
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '>' || *_p == '/')
            return Step::ok;
        if (!spaced)
            return Step::general;
        QByteArrayView name, local;
        if (const Step s = readName(name, local); s != Step::ok)
            return s;
        if (const Step s = expect('='); s != Step::ok)
            return s;
        skipSpace();
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '"' && *_p != '\'')
            return Step::general;
        const char quote = *_p++;
        const char *close = _p;
        const char *const end = _end;
        while (close < end && *close != quote) {
            // References and normalised white space: the general reader.
            if (kLeftInAttributes[uchar(*close)])
                return Step::general;
            ++close;
        }
        if (close == end)
            return Step::incomplete;
        const QByteArrayView value(_p, close - _p);
        _p = close + 1;
        if (name.startsWith("xmlns"))
            continue;
        // The first of repeated attributes counts.
        const int slot = named(local, "r") ? kR : named(local, "t") ? kT : named(local, "s") ? kS
            : named(local, "ref") ? kRef : -1;
        if (slot >= 0 && !_attributes[size_t(slot)])
            _attributes[size_t(slot)] = value;
    }
}

XlsxSheetScanner::Step XlsxSheetScanner::readName(QByteArrayView &name, QByteArrayView &local)
{
    // Locals, not members: a byte read through a char pointer could be any member.
    const char *const start = _p;
    const char *const end = _end;
    const char *p = start;
    const char *colon = nullptr;
    for (; p < end; ++p) {
        const NameByte b = kNameBytes[uchar(*p)];
        if (b == kEndsName)
            break;
        if (b == kColon && !colon)
            colon = p;
    }
    _p = p;
    if (p == end)
        return Step::incomplete; // the name may go on
    name = QByteArrayView(start, p - start);
    local = colon ? QByteArrayView(colon + 1, p - colon - 1) : name;
    return !name.isEmpty() && kStartsName[uchar(name[0])] ? Step::ok : Step::general;
}

XlsxSheetScanner::Step XlsxSheetScanner::expect(char c)
{
    skipSpace();
    if (_p == _end)
        return Step::incomplete;
    if (*_p != c)
        return Step::general;
    ++_p;
    return Step::ok;
}

bool XlsxSheetScanner::skipSpace()
{
    const char *const start = _p;
    const char *const end = _end;
    const char *p = start;
    while (p < end && kSpace[uchar(*p)])
        ++p;
    _p = p;
    return p != start;
}

bool XlsxSheetScanner::onlySpace(const char *from, const char *to)
{
    for (; from < to; ++from)
        if (*from != ' ' && *from != '\t' && *from != '\n' && *from != '\r')
            return false;
    return true;
}

bool XlsxSheetScanner::skipPast(const char *marker)
{
    const QByteArrayView rest(_p, _end - _p);
    const qsizetype at = rest.indexOf(QByteArrayView(marker));
    if (at < 0)
        return false;
    _p += at + qsizetype(strlen(marker));
    return true;
}

bool XlsxSheetScanner::declarationIsUtf8() const
{
    const QByteArrayView rest(_p, std::min<qsizetype>(_end - _p, 200));
    if (!rest.startsWith("<?xml"))
        return !rest.isEmpty() && rest[0] == '<';
    const qsizetype close = rest.indexOf("?>");
    if (close < 0)
        return false;
    const QByteArrayView decl = rest.first(close);
    const qsizetype enc = decl.indexOf("encoding");
    if (enc < 0)
        return true;
    const QByteArray value = decl.sliced(enc).toByteArray().toLower();
    return value.contains("utf-8") || value.contains("utf8");
}
