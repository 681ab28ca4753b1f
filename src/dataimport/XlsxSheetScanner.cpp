#include "XlsxSheetScanner.h"

#include "XlsxMarkupCheck.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bytes that end an attribute's value, or that the general reader takes: references and
// white space it normalises.
constexpr std::array<bool, 256> kEndsValue = [] {
    std::array<bool, 256> ends{};
    for (const char c : {'"', '\'', '&', '<', '\r', '\n', '\t'})
        ends[uchar(c)] = true;
    return ends;
}();

const char *skipSpaces(const char *p, const char *end)
{
    while (p < end && kSpace[uchar(*p)])
        ++p;
    return p;
}

// Where the name at p ends (at the end when it may go on), and its first colon.
const char *nameEnd(const char *p, const char *end, const char *&colon)
{
    for (; p < end; ++p) {
        const NameByte b = kNameBytes[uchar(*p)];
        if (b == kEndsName)
            break;
        if (b == kColon && !colon)
            colon = p;
    }
    return p;
}

// Most texts and attribute values of a sheet are a few bytes: they are looked at 16 bytes at a
// time, which takes neither a search's call nor a branch per byte.
#if defined(__SSE2__)
constexpr qsizetype kLook = 16;

// A bit for each of the 16 bytes that is c.
int bytesEqual(__m128i bytes, char c) { return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))); }
#endif

// The first '<' from p on; none when there is none before end.
const char *findMarkup(const char *p, const char *end)
{
#if defined(__SSE2__)
    if (end - p >= kLook) {
        if (const int lt = bytesEqual(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), '<'))
            return p + __builtin_ctz(unsigned(lt));
        p += kLook;
    }
#endif
    return static_cast<const char *>(memchr(p, '<', size_t(end - p)));
}

// Where an attribute's value from p closes with `quote`, when it does within the next 16
// bytes: null when a byte the general reader must judge (a reference, a line end, a tab, '<')
// comes before the quote. None when the value may go on, or too few bytes are left to look.
std::optional<const char *> shortValueEnd(const char *p, const char *end, char quote)
{
#if defined(__SSE2__)
    if (end - p < kLook)
        return std::nullopt;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned quotes = unsigned(bytesEqual(bytes, quote));
    const unsigned judged = unsigned(bytesEqual(bytes, '&') | bytesEqual(bytes, '<') | bytesEqual(bytes, '\r')
                                     | bytesEqual(bytes, '\n') | bytesEqual(bytes, '\t'));
    if (!quotes)
        return judged ? std::optional<const char *>(nullptr) : std::nullopt;
    const unsigned before = (quotes & -quotes) - 1; // the bytes before the first quote
    if (judged & before)
        return nullptr;
    return p + __builtin_ctz(quotes);
#else
    Q_UNUSED(p);
    Q_UNUSED(end);
    Q_UNUSED(quote);
    return std::nullopt;
#endif
}

// The text of a cell body `open` text `close` and the cell's end tag, all in [p, end), and
// where it ends; none for any other body.
template<size_t N, size_t M>
std::optional<QByteArrayView> plainBody(const char *p, const char *end, const char (&open)[N], const char (&close)[M],
                                        QByteArrayView cell, const char *&after)
{
    constexpr qsizetype kOpen = N - 1;
    constexpr qsizetype kClose = M - 1;
    if (end - p < kOpen || std::memcmp(p, open, size_t(kOpen)) != 0)
        return std::nullopt;
    const char *const from = p + kOpen;
    const char *const to = findMarkup(from, end);
    if (!to || end - to < kClose + cell.size() + 3 || std::memcmp(to, close, size_t(kClose)) != 0)
        return std::nullopt;
    const char *const tag = to + kClose;
    if (tag[0] != '<' || tag[1] != '/' || tag[2 + cell.size()] != '>'
        || (cell.size() == 1 ? tag[2] != cell[0] : std::memcmp(tag + 2, cell.data(), size_t(cell.size())) != 0))
        return std::nullopt;
    after = tag + 3 + cell.size();
    return QByteArrayView(from, to - from);
}

bool holdsReferenceOrReturn(QByteArrayView text)
{
    // Values are short: a loop costs less than a search's call.
    for (const char c : text)
        if (c == '&' || c == '\r')
            return true;
    return false;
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
    const char *const p = _p + 1;
    if (p == _end)
        return Step::incomplete;
    if (*p == '/')
        return readEndTag(p + 1, builder, error);
    if (*p == '?') {
        _p = p;
        ownCapture(_markup); // the text goes on after the instruction
        return skipPast("?>") ? Step::ok : Step::incomplete;
    }
    if (*p == '!') {
        _p = p;
        if (_end - _p < 3)
            return Step::incomplete;
        ownCapture(_markup);
        if (_p[1] == '-' && _p[2] == '-')
            return skipPast("-->") ? Step::ok : Step::incomplete;
        return Step::general; // CDATA or a document type
    }
    return readStartTag(p, builder, error);
}

XlsxSheetScanner::Step XlsxSheetScanner::readEndTag(const char *p, XlsxSheetBuilder &builder,
                                                    std::optional<Error> &error)
{
    const char *const end = _end;
    if (_nameStarts.empty())
        return readOtherEndTag(p, builder, error);
    const size_t start = _nameStarts.back();
    const size_t n = _names.size() - start;
    // Nearly every end tag is the open element's name and '>'.
    if (size_t(end - p) <= n || p[n] != '>' || std::memcmp(p, _names.data() + start, n) != 0)
        return readOtherEndTag(p, builder, error);
    return closeElement(p + n + 1, builder, error);
}

XlsxSheetScanner::Step XlsxSheetScanner::closeElement(const char *after, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    _p = after;
    --_depth;
    _names.resize(_nameStarts.back());
    _nameStarts.pop_back();
    return endElement(builder, error);
}

inline XlsxSheetScanner::Step XlsxSheetScanner::readName(const char *p, QByteArrayView &name, const char **colon) const
{
    const char *first = nullptr;
    const char *const to = nameEnd(p, _end, first);
    if (to == _end)
        return Step::incomplete; // the name may go on
    if (to == p || !kStartsName[uchar(*p)])
        return Step::general;
    name = QByteArrayView(p, to - p);
    if (colon)
        *colon = first;
    return Step::ok;
}

XlsxSheetScanner::Step XlsxSheetScanner::readOtherEndTag(const char *p, XlsxSheetBuilder &builder,
                                                         std::optional<Error> &error)
{
    QByteArrayView name;
    if (const Step s = readName(p, name); s != Step::ok)
        return s;
    const char *const end = _end;
    const char *const q = skipSpaces(name.end(), end);
    if (q == end)
        return Step::incomplete;
    if (*q != '>')
        return Step::general;
    if (_depth == 0 || _nameStarts.empty())
        return Step::general;
    const size_t start = _nameStarts.back();
    if (_names.size() - start != size_t(name.size())
        || std::memcmp(_names.data() + start, name.data(), size_t(name.size())) != 0)
        return Step::general;
    return closeElement(q + 1, builder, error);
}

XlsxSheetScanner::Step XlsxSheetScanner::readStartTag(const char *p, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    const char *colon = nullptr;
    QByteArrayView name;
    if (const Step s = readName(p, name, &colon); s != Step::ok)
        return s;
    const QByteArrayView local = colon ? QByteArrayView(colon + 1, name.end() - colon - 1) : name;
    const char *const end = _end;
    const char *q = name.end();
    if (_depth == 0 && _rootSeen)
        return Step::general;
    if (const Step s = readAttributes(q); s != Step::ok)
        return s;
    bool empty = false;
    if (*q == '/') {
        empty = true;
        ++q;
    }
    if (q == end)
        return Step::incomplete;
    if (*q != '>')
        return Step::general;
    _p = q + 1;
    _rootSeen = true;
    // A cell whose body has a form writers give it is read whole, as if markup by markup.
    if (!empty && _cellDepth < 0 && _capture == Capture::none && named(local, "c")) {
        if (const auto s = readPlainCell(name, builder, error))
            return *s;
    }
    // An empty element closes at once, so only the others keep their names.
    if (!empty) {
        if (_nameStarts.size() >= size_t(XlsxMarkupCheck::kMaxDepth)) {
            error = Error{XlsxMarkupCheck::tooDeep(builder.part())};
            return Step::refused;
        }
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

std::optional<XlsxSheetScanner::Step> XlsxSheetScanner::readPlainCell(QByteArrayView name, XlsxSheetBuilder &builder,
                                                                     std::optional<Error> &error)
{
    const char *after = nullptr;
    bool inlineText = false;
    auto text = plainBody(_p, _end, "<v>", "</v>", name, after);
    if (!text) {
        text = plainBody(_p, _end, "<is><t>", "</t></is>", name, after);
        inlineText = true;
    }
    if (!text || holdsReferenceOrReturn(*text))
        return std::nullopt;
    // Field by field: clearing the record whole costs a string instruction's start every cell.
    _cell.ref = attribute(kR);
    _cell.type = attribute(kT);
    _cell.style = attribute(kS);
    _cell.formula.reset();
    if (inlineText) {
        _cell.value.reset();
        _cell.inlineText = *text;
    } else {
        _cell.value = *text;
        _cell.inlineText.reset();
    }
    _p = after;
    _markup = after - (name.size() + 3);
    return builder.addCell(_cell, error) ? Step::ok : Step::refused;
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
    else if ((_inInline && level == 2 && named(name, "t")) || (_inRun && level == 3 && named(name, "t")))
        startCapture(Capture::inlineText);
    else if (_inInline && level == 2 && named(name, "r"))
        _inRun = true;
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
        else if (_cell.inlineText) // a later run, joined to the ones before
            _cell.inlineText = QByteArrayView(_joined.append(text));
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
        return builder.addCell(_cell, error) ? Step::ok : Step::refused;
    }
    return Step::ok;
}

void XlsxSheetScanner::startCapture(Capture what)
{
    // The runs before this one go where this one's reading cannot overwrite them.
    if (what == Capture::inlineText && _cell.inlineText && _cell.inlineText->data() != _joined.constData()) {
        _joined.resize(0);
        _joined.append(*_cell.inlineText);
        _cell.inlineText = QByteArrayView(_joined);
    }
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


XlsxSheetScanner::Step XlsxSheetScanner::readAttributes(const char *&at)
{
    _attributes.fill(QByteArrayView());
    const char *const end = _end;
    const char *p = at;
    for (;;) {
        const char *colon = nullptr;
        const char *nameFrom = nullptr;
        const char *nameTo = nullptr;
        char quote = '"';
        if (end - p >= 4 && p[0] == ' ' && p[2] == '=' && p[3] == '"' && kNameBytes[uchar(p[1])] == kInName
            && kStartsName[uchar(p[1])]) {
            // ` r="`, as writers give nearly every attribute of a sheet.
            nameFrom = p + 1;
            nameTo = p + 2;
            p += 4;
        } else {
            const char *const spaceFrom = p;
            p = skipSpaces(p, end);
            at = p;
            if (p == end)
                return Step::incomplete;
            if (*p == '>' || *p == '/')
                return Step::ok;
            if (p == spaceFrom)
                return Step::general;
            nameFrom = p;
            nameTo = nameEnd(p, end, colon);
            if (nameTo == end)
                return Step::incomplete; // the name may go on
            if (nameTo == nameFrom || !kStartsName[uchar(*nameFrom)])
                return Step::general;
            p = skipSpaces(nameTo, end);
            if (p == end)
                return Step::incomplete;
            if (*p != '=')
                return Step::general;
            p = skipSpaces(p + 1, end);
            if (p == end)
                return Step::incomplete;
            quote = *p;
            if (quote != '"' && quote != '\'')
                return Step::general;
            ++p;
        }
        const char *const valueFrom = p;
        // References and normalised white space: the general reader.
        if (const auto quoted = shortValueEnd(p, end, quote)) {
            if (!*quoted)
                return Step::general;
            p = *quoted;
        } else {
            for (;;) {
                while (p < end && !kEndsValue[uchar(*p)])
                    ++p;
                if (p == end)
                    return Step::incomplete;
                if (*p == quote)
                    break;
                if (*p != '"' && *p != '\'')
                    return Step::general;
                ++p;
            }
        }
        const QByteArrayView value(valueFrom, p - valueFrom);
        ++p;
        const QByteArrayView name(nameFrom, nameTo - nameFrom);
        if (name.size() >= 5 && std::memcmp(nameFrom, "xmlns", 5) == 0)
            continue;
        const QByteArrayView local = colon ? QByteArrayView(colon + 1, nameTo - colon - 1) : name;
        // The first of repeated attributes counts.
        const int slot = named(local, "r") ? kR : named(local, "t") ? kT : named(local, "s") ? kS
            : named(local, "ref") ? kRef : -1;
        if (slot >= 0 && !_attributes[size_t(slot)].data())
            _attributes[size_t(slot)] = value;
    }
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
