#include "XlsxSharedStringScanner.h"

#include "ExcelBudget.h"
#include "XlsxCellText.h"
#include "XlsxMarkupCheck.h"
#include "XlsxSharedStrings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A reference longer than this (leading zeros) is left to the general reader.
constexpr qsizetype kMaxReferenceBytes = 32;
constexpr int kMaxAttributes = 8;

// Text bytes that stand for themselves: printable ASCII but for '&', '<' and ']', and tab and
// line feed.
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != ']';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

constexpr bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

constexpr std::array<bool, 256> kNameByte = [] {
    std::array<bool, 256> name{};
    for (int c = 0; c < 128; ++c)
        name[size_t(c)] = isNameStart(char(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    return name;
}();

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

template<size_t N>
bool named(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 letter XML allows at p; 0 for anything else.
int letterLength(const char *p, const char *end)
{
    const uchar lead = uchar(*p);
    int n = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        const uchar next = uchar(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    return overlong || !isXmlChar(c) ? 0 : n;
}

// Appends in place: QByteArray's own append of outside bytes copies the whole array into a new
// one as it grows, which would hold the strings twice for a moment.
void append(QByteArray &out, const char *bytes, qsizetype n)
{
    if (out.capacity() - out.size() < n)
        out.reserve(std::max(out.size() + n, 2 * out.capacity()));
    out.append(bytes, n);
}

void appendUtf8(char32_t c, QByteArray &out)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        const char b[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        append(out, b, 2);
    } else if (c < 0x10000) {
        const char b[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        append(out, b, 3);
    } else {
        const char b[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                          char(0x80 | (c & 0x3F))};
        append(out, b, 4);
    }
}

// A named entity or character reference, without its '&' and ';'.
bool reference(QByteArrayView ref, char32_t &c)
{
    if (named(ref, "amp")) c = '&';
    else if (named(ref, "lt")) c = '<';
    else if (named(ref, "gt")) c = '>';
    else if (named(ref, "quot")) c = '"';
    else if (named(ref, "apos")) c = '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        char32_t v = 0;
        for (const char d : digits) {
            int value = -1;
            if (d >= '0' && d <= '9') value = d - '0';
            else if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
            if (value < 0)
                return false;
            v = v * (hex ? 16 : 10) + char32_t(value);
            if (v > 0x10FFFF)
                return false;
        }
        if (!isXmlChar(v))
            return false;
        c = v;
    } else {
        return false;
    }
    return true;
}

// Text or CDATA content with its references resolved and its line ends made line feeds, into
// `out` when there is one; false for anything the general reader must judge.
bool decode(const char *p, const char *end, QByteArray *out, bool cdata)
{
    while (p < end) {
        const char *run = p;
        while (p < end && kPlainText[uchar(*p)])
            ++p;
        if (out && p != run)
            append(*out, run, p - run);
        if (p == end)
            return true;
        const char c = *p;
        if (c == '\r') {
            ++p;
            if (p < end && *p == '\n')
                ++p;
            if (out)
                out->append('\n');
        } else if (c == '&' && !cdata) {
            const auto *semi = static_cast<const char *>(memchr(p, ';', size_t(std::min<qsizetype>(end - p, kMaxReferenceBytes))));
            char32_t code = 0;
            if (!semi || !reference(QByteArrayView(p + 1, semi - p - 1), code))
                return false;
            if (out)
                appendUtf8(code, *out);
            p = semi + 1;
        } else if (c == ']' || (cdata && (c == '&' || c == '<'))) {
            // "]]>" may end CDATA only.
            if (!cdata && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            if (out)
                out->append(c);
            ++p;
        } else if (uchar(c) >= 0x80) {
            const int n = letterLength(p, end);
            if (n == 0)
                return false;
            if (out)
                append(*out, p, n);
            p += n;
        } else {
            return false; // a control character
        }
    }
    return true;
}

} // namespace

XlsxSharedStringScanner::Outcome XlsxSharedStringScanner::scan(const char *from, const char *to, bool last,
                                                               const char *&consumed, std::optional<Error> &error)
{
    _p = from;
    _end = to;
    consumed = from;
    if (!_started) {
        // The declaration must be whole before it is looked at.
        if (!last && _end - _p < kDeclarationBytes && !QByteArrayView(_p, _end - _p).contains("?>"))
            return Outcome::more;
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        if (!readDeclaration())
            return Outcome::general;
        _started = true;
    }
    while (_p < _end) {
        const char *lt = *_p == '<' ? _p : static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt && !last) {
            // Text that goes on into the next piece: what cannot be cut waits for it.
            const char *cut = textCut();
            if (!readText(cut))
                return Outcome::general;
            if (overBudget()) {
                error = XlsxSharedStrings::tooLarge();
                return Outcome::done;
            }
            consumed = cut;
            return Outcome::more;
        }
        if (!lt)
            lt = _end;
        if (!readText(lt))
            return Outcome::general;
        if (overBudget()) {
            error = XlsxSharedStrings::tooLarge();
            return Outcome::done;
        }
        if (_p == _end)
            break;
        const char *markup = _p;
        switch (readMarkup(markup, error)) {
        case Step::ok:
            continue;
        case Step::refused:
            return Outcome::done;
        case Step::incomplete:
            if (last || _end - markup > kMaxMarkupBytes)
                return Outcome::general;
            consumed = markup;
            return Outcome::more;
        case Step::general:
            return Outcome::general;
        }
    }
    if (!last) {
        consumed = _end;
        return Outcome::more;
    }
    return _rootSeen && _depth == 0 ? Outcome::done : Outcome::general;
}

bool XlsxSharedStringScanner::readDeclaration()
{
    const auto at = [this](const char *p, const char *text) {
        const auto n = qsizetype(strlen(text));
        return _end - p >= n && std::memcmp(p, text, size_t(n)) == 0;
    };
    if (!at(_p, "<?xml") || _end - _p < 6 || !isSpace(_p[5]))
        return true; // no declaration: any instruction goes to the general reader
    const char *p = _p + 5;
    const auto space = [&p, this] {
        const char *start = p;
        while (p < _end && isSpace(*p))
            ++p;
        return p != start;
    };
    // name = "value", in either quotes.
    const auto pseudo = [&](const char *name, QByteArrayView &value) {
        if (!at(p, name))
            return false;
        p += strlen(name);
        space();
        if (p == _end || *p != '=')
            return false;
        ++p;
        space();
        if (p == _end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        const auto *close = static_cast<const char *>(memchr(p, quote, size_t(_end - p)));
        if (!close)
            return false;
        value = QByteArrayView(p, close - p);
        p = close + 1;
        return true;
    };
    QByteArrayView value;
    space();
    if (!pseudo("version", value) || value != "1.0")
        return false;
    bool spaced = space();
    if (spaced && at(p, "encoding")) {
        if (!pseudo("encoding", value) || value.compare("utf-8", Qt::CaseInsensitive) != 0)
            return false;
        spaced = space();
    }
    if (spaced && at(p, "standalone")) {
        if (!pseudo("standalone", value) || (value != "yes" && value != "no"))
            return false;
        space();
    }
    if (!at(p, "?>"))
        return false;
    _p = p + 2;
    return true;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::readMarkup(const char *markup, std::optional<Error> &error)
{
    _p = markup + 1;
    if (_p == _end)
        return Step::incomplete;
    if (*_p == '?')
        return Step::general;
    if (*_p == '!') {
        // CDATA; comments and document types go to the general reader.
        constexpr char kCdata[] = "![CDATA[";
        const qsizetype have = std::min<qsizetype>(_end - _p, 8);
        if (std::memcmp(_p, kCdata, size_t(have)) != 0)
            return Step::general;
        return have < 8 ? Step::incomplete : readCdata(error);
    }
    if (*_p == '/') {
        ++_p;
        QByteArrayView name;
        if (const Step s = readName(name, false); s != Step::ok)
            return s;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '>' || _depth == 0)
            return Step::general;
        ++_p;
        const std::string &open = _stack[size_t(_depth - 1)];
        if (qsizetype(open.size()) != name.size() || std::memcmp(open.data(), name.data(), open.size()) != 0)
            return Step::general;
        --_depth;
        return endElement(name, error);
    }
    if (const auto item = readPlainItem(markup, error))
        return *item;
    QByteArrayView name;
    if (const Step s = readName(name, false); s != Step::ok)
        return s;
    if (_depth == 0 && _rootSeen)
        return Step::general;
    if (const Step s = readAttributes(_depth == 0); s != Step::ok)
        return s;
    bool empty = false;
    if (*_p == '/') {
        empty = true;
        if (++_p == _end)
            return Step::incomplete;
    }
    if (*_p != '>' || capturing()) // an element inside a text is an error the general reader words
        return Step::general;
    ++_p;
    _rootSeen = true;
    if (!empty && _depth >= XlsxMarkupCheck::kMaxDepth) {
        error = Error{XlsxMarkupCheck::tooDeep(QStringLiteral("xl/sharedStrings.xml"))};
        return Step::refused;
    }
    if (_depth == int(_stack.size()))
        _stack.emplace_back();
    _stack[size_t(_depth)].assign(name.data(), size_t(name.size()));
    ++_depth;
    if (const Step s = startElement(name); s != Step::ok)
        return s;
    if (empty) {
        --_depth;
        return endElement(name, error);
    }
    return Step::ok;
}

std::optional<XlsxSharedStringScanner::Step> XlsxSharedStringScanner::readPlainItem(const char *markup,
                                                                                   std::optional<Error> &error)
{
    constexpr QByteArrayView kOpen = "<si><t>";
    constexpr QByteArrayView kClose = "</t></si>";
    if (_inItem || capturing() || _skipDepth > 0 || _depth == 0 || _end - markup < kOpen.size()
        || std::memcmp(markup, kOpen.data(), size_t(kOpen.size())) != 0)
        return std::nullopt;
    const char *const text = markup + kOpen.size();
    const auto *const close = static_cast<const char *>(memchr(text, '<', size_t(_end - text)));
    if (!close || _end - close < kClose.size() || std::memcmp(close, kClose.data(), size_t(kClose.size())) != 0)
        return std::nullopt;
    _strings.bytes.resize(_strings.starts.back());
    if (!decode(text, close, &_strings.bytes, false))
        return Step::general;
    _p = close + kClose.size();
    if (overBudget()) {
        error = XlsxSharedStrings::tooLarge();
        return Step::refused;
    }
    XlsxCellText::decodeEscapes(_strings.bytes, _strings.starts.back());
    _strings.starts.push_back(_strings.bytes.size());
    return Step::ok;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::readCdata(std::optional<Error> &error)
{
    const char *content = _p + 8;
    if (_depth == 0)
        return Step::general;
    const qsizetype close = QByteArrayView(content, _end - content).indexOf("]]>");
    if (close < 0)
        return Step::incomplete;
    if (!decode(content, content + close, capturing() ? &_strings.bytes : nullptr, true))
        return Step::general;
    _p = content + close + 3;
    if (overBudget()) {
        error = XlsxSharedStrings::tooLarge();
        return Step::refused;
    }
    return Step::ok;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::readAttributes(bool root)
{
    if (root)
        _prefixes.clear();
    std::array<QByteArrayView, kMaxAttributes> names;
    int count = 0;
    for (;;) {
        const char *before = _p;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '>' || *_p == '/')
            break;
        if (_p == before || count == kMaxAttributes)
            return Step::general;
        QByteArrayView name;
        if (const Step s = readName(name, true); s != Step::ok)
            return s;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p++ != '=')
            return Step::general;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '"' && *_p != '\'')
            return Step::general;
        const char quote = *_p++;
        const char *close = _p;
        for (; close < _end && *close != quote; ++close) {
            // References, letters beyond ASCII and control characters: the general reader.
            const uchar c = uchar(*close);
            if (c == '<' || c == '&' || c >= 0x7F || (c < 0x20 && !isSpace(char(c))))
                return Step::general;
        }
        if (close == _end)
            return Step::incomplete;
        const QByteArrayView value(_p, close - _p);
        _p = close + 1;
        names[size_t(count++)] = name;
        if (root && named(name, "uniqueCount"))
            reserveItems(value);
        const qsizetype colon = name.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView local = name.sliced(colon + 1);
        if (local.isEmpty() || !isNameStart(local[0]) || local.contains(':'))
            return Step::general;
        if (name.first(colon) == "xmlns") {
            // Declarations on the root only; their rules are the general reader's.
            if (!root || local == "xml" || local == "xmlns" || value.isEmpty())
                return Step::general;
            _prefixes.emplace_back(local.data(), size_t(local.size()));
        }
    }
    // Repeated attributes, and prefixes the root does not declare, are the general reader's.
    for (int i = 0; i < count; ++i) {
        const qsizetype colon = names[size_t(i)].indexOf(':');
        for (int j = 0; j < i; ++j) {
            if (names[size_t(i)] == names[size_t(j)])
                return Step::general;
            const qsizetype other = names[size_t(j)].indexOf(':');
            if (colon >= 0 && other >= 0 && names[size_t(i)].sliced(colon) == names[size_t(j)].sliced(other))
                return Step::general;
        }
        if (colon < 0)
            continue;
        const QByteArrayView prefix = names[size_t(i)].first(colon);
        if (prefix == "xml" || prefix == "xmlns")
            continue;
        if (std::none_of(_prefixes.begin(), _prefixes.end(), [&prefix](const std::string &p) {
                return QByteArrayView(p.data(), qsizetype(p.size())) == prefix;
            }))
            return Step::general;
    }
    return Step::ok;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::readName(QByteArrayView &name, bool prefixed)
{
    // Locals, not members: a byte read through a char pointer could be any member.
    const char *const start = _p;
    const char *const end = _end;
    const char *p = start;
    while (p < end && (kNameByte[uchar(*p)] || (prefixed && *p == ':')))
        ++p;
    _p = p;
    if (p == end)
        return Step::incomplete; // the name may go on
    name = QByteArrayView(start, p - start);
    // Names beyond ASCII, and prefixed element names, are the general reader's.
    return !name.isEmpty() && isNameStart(name[0]) ? Step::ok : Step::general;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::startElement(QByteArrayView name)
{
    if (_skipDepth > 0)
        return Step::ok;
    if (named(name, "si")) {
        if (_inItem)
            return Step::general; // an item inside an item
        _inItem = true;
        _strings.bytes.resize(_strings.starts.back());
    } else if (_inItem && (named(name, "rPh") || named(name, "phoneticPr"))) {
        _skipDepth = _depth; // phonetic guides are not part of the text
    } else if (_inItem && named(name, "t")) {
        _textDepth = _depth;
    }
    return Step::ok;
}

XlsxSharedStringScanner::Step XlsxSharedStringScanner::endElement(QByteArrayView name, std::optional<Error> &error)
{
    const int closed = _depth + 1;
    if (_skipDepth > 0) {
        if (closed == _skipDepth)
            _skipDepth = 0;
        return Step::ok;
    }
    if (_textDepth > 0) {
        _textDepth = 0; // nothing opens inside a text, so this closes it
        return Step::ok;
    }
    if (_inItem && named(name, "si")) {
        XlsxCellText::decodeEscapes(_strings.bytes, _strings.starts.back());
        _strings.starts.push_back(_strings.bytes.size());
        _inItem = false;
        if (overBudget()) {
            error = XlsxSharedStrings::tooLarge();
            return Step::refused;
        }
    }
    return Step::ok;
}

bool XlsxSharedStringScanner::readText(const char *to)
{
    const char *from = _p;
    _p = to;
    if (from == to)
        return true;
    if (_depth == 0)
        return std::all_of(from, to, isSpace);
    return decode(from, to, capturing() ? &_strings.bytes : nullptr, false);
}

const char *XlsxSharedStringScanner::textCut() const
{
    const char *from = _p;
    const char *to = _end;
    if (_depth == 0 || from == to)
        return to;
    // A reference waits for its ';'.
    for (const char *q = to; q > from && to - q < kMaxReferenceBytes;) {
        const char c = *--q;
        if (c == ';')
            break;
        if (c == '&')
            return q;
    }
    // A UTF-8 letter waits for its last bytes.
    const char *lead = to;
    while (lead > from && to - lead < 4 && (uchar(lead[-1]) & 0xC0) == 0x80)
        --lead;
    if (lead > from && uchar(lead[-1]) >= 0xC0) {
        const uchar b = uchar(lead[-1]);
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (to - (lead - 1) < length)
            return lead - 1;
    }
    // A carriage return may be followed by its line feed, "]" by the rest of "]]>".
    const char *cut = to;
    if (cut[-1] == '\r')
        return cut - 1;
    while (cut > from && to - cut < 2 && cut[-1] == ']')
        --cut;
    return cut;
}

void XlsxSharedStringScanner::reserveItems(QByteArrayView count)
{
    // The count the part states, as far as its size allows: an item takes five bytes at least.
    qsizetype n = 0;
    for (const char c : count) {
        if (c < '0' || c > '9' || n > _partBytes)
            return;
        n = n * 10 + (c - '0');
    }
    _strings.starts.reserve(size_t(std::min(n, _partBytes / 5)) + 1);
}

bool XlsxSharedStringScanner::overBudget() const { return _strings.bytes.size() > ExcelBudget::kMaxTextBytes; }
