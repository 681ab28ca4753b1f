#include "XlsxMarkupScanner.h"

#include "XlsxMarkupCheck.h"
#include "XlsxUtf8Part.h"
#include "XlsxXml.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A reference longer than this (leading zeros) names no character the scanner takes.
constexpr qsizetype kMaxReferenceBytes = 32;
constexpr QByteArrayView kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr const char *kBadText = "a character or reference the part may not hold (a control character, bytes that "
                                 "are not UTF-8, an unknown entity, \"]]>\")";

// Bytes that stand for themselves in a text: printable ASCII but for '&', '<' and ']', and tab
// and line feed; in an attribute's value a tab and a line feed read as blanks.
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != ']';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();
constexpr std::array<bool, 256> kPlainValue = [] {
    std::array<bool, 256> plain = kPlainText;
    plain['\t'] = plain['\n'] = false;
    return plain;
}();

// Letters beyond ASCII may start and continue a name; the general reader judges them no
// further than the scanner needs to.
constexpr bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || uchar(c) >= 0x80;
}

constexpr std::array<bool, 256> kNameByte = [] {
    std::array<bool, 256> name{};
    for (int c = 0; c < 256; ++c)
        name[size_t(c)] = isNameStart(char(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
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

// A name without its prefix.
QByteArrayView localOf(QByteArrayView name)
{
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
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

// A name: ASCII name characters, and beyond ASCII letters, and marks and digits after the
// first, as the general reader takes them; a prefix before one colon, each part a name.
bool isName(QByteArrayView name)
{
    const char *const end = name.data() + name.size();
    bool startsPart = true;
    bool colonSeen = false;
    for (const char *q = name.data(); q < end;) {
        const uchar c = uchar(*q);
        if (c == ':') {
            if (startsPart || colonSeen)
                return false;
            colonSeen = startsPart = true;
            ++q;
            continue;
        }
        if (c < 0x80) {
            if (startsPart ? !isNameStart(char(c)) : !kNameByte[c])
                return false;
            ++q;
        } else {
            const int n = letterLength(q, end);
            if (n == 0)
                return false;
            const QString letter = QString::fromUtf8(q, n);
            const char32_t code = letter.toUcs4().value(0);
            const bool fits = QChar::isLetter(code)
                || (!startsPart && (QChar::isLetterOrNumber(code) || QChar::isMark(code) || code == 0xB7));
            if (!fits)
                return false;
            q += n;
        }
        startsPart = false;
    }
    return !startsPart;
}

// Appends in place: QByteArray's own append of outside bytes copies the whole array into a new
// one as it grows, which would hold a part's strings twice for a moment.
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

} // namespace

std::optional<char32_t> XlsxMarkupScanner::characterOf(QByteArrayView ref)
{
    if (named(ref, "amp")) return U'&';
    if (named(ref, "lt")) return U'<';
    if (named(ref, "gt")) return U'>';
    if (named(ref, "quot")) return U'"';
    if (named(ref, "apos")) return U'\'';
    if (ref.size() < 2 || ref[0] != '#')
        return std::nullopt;
    const bool hex = ref[1] == 'x';
    const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return std::nullopt;
    char32_t v = 0;
    for (const char d : digits) {
        int value = -1;
        if (d >= '0' && d <= '9') value = d - '0';
        else if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
        if (value < 0)
            return std::nullopt;
        v = v * (hex ? 16 : 10) + char32_t(value);
        if (v > 0x10FFFF)
            return std::nullopt;
    }
    return isXmlChar(v) ? std::optional<char32_t>(v) : std::nullopt;
}

std::optional<QByteArrayView> XlsxMarkupScanner::attribute(const std::vector<Attribute> &attributes, QByteArrayView local)
{
    for (const Attribute &a : attributes)
        if (a.local == local)
            return a.value;
    return std::nullopt;
}

const char *XlsxMarkupScanner::decode(const char *p, const char *end, QByteArray *out, Run run)
{
    const std::array<bool, 256> &plainBytes = run == Run::attribute ? kPlainValue : kPlainText;
    while (p < end) {
        const char *plain = p;
        while (p < end && plainBytes[uchar(*p)])
            ++p;
        if (out && p != plain)
            append(*out, plain, p - plain);
        if (p == end)
            return nullptr;
        const char c = *p;
        if (c == '\r' || (run == Run::attribute && (c == '\t' || c == '\n'))) {
            // A line end reads as a line feed, or as a blank in an attribute's value.
            ++p;
            if (c == '\r' && p < end && *p == '\n')
                ++p;
            if (out)
                out->append(run == Run::attribute ? ' ' : '\n');
        } else if (c == '&' && run != Run::verbatim) {
            const auto *semi = static_cast<const char *>(memchr(p, ';', size_t(std::min<qsizetype>(end - p, kMaxReferenceBytes))));
            const auto code = semi ? characterOf(QByteArrayView(p + 1, semi - p - 1)) : std::nullopt;
            if (!code)
                return p;
            if (out)
                appendUtf8(*code, *out);
            p = semi + 1;
        } else if (c == ']' || (run == Run::verbatim && (c == '&' || c == '<'))) {
            // "]]>" may end CDATA only.
            if (run == Run::text && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return p;
            if (out)
                out->append(c);
            ++p;
        } else if (uchar(c) >= 0x80) {
            const int n = letterLength(p, end);
            if (n == 0)
                return p;
            if (out)
                append(*out, p, n);
            p += n;
        } else {
            return p; // a control character, or '<' in an attribute's value
        }
    }
    return nullptr;
}

std::optional<Error> XlsxMarkupScanner::scanPart(QIODevice &part, qsizetype pieceBytes)
{
    std::optional<Error> error;
    if (auto refused = XlsxUtf8Part::scanAsUtf8(part, _part, pieceBytes,
                                                [&](const char *from, const char *to, bool last, const char *&consumed) {
                                                    return scan(from, to, last, consumed, error) == Outcome::more;
                                                }))
        return refused;
    return error;
}

XlsxMarkupScanner::Outcome XlsxMarkupScanner::scan(const char *from, const char *to, bool last, const char *&consumed,
                                                   std::optional<Error> &error)
{
    _from = from;
    _p = from;
    _end = to;
    consumed = from;
    const auto more = [&](const char *upTo) {
        _lines += linesIn(from, upTo);
        consumed = upTo;
        return Outcome::more;
    };
    // A fault is worded here; a refusal came with its error.
    const auto stop = [&](Step s) {
        if (s == Step::fault)
            error = faultError();
        return Outcome::done;
    };
    if (!_started) {
        // The declaration must be whole before it is looked at.
        if (!last && _end - _p < kDeclarationBytes && !QByteArrayView(_p, _end - _p).contains("?>"))
            return Outcome::more;
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        if (const Step s = readDeclaration(); s != Step::ok)
            return stop(s);
        _started = true;
    }
    while (_p < _end) {
        const char *lt = *_p == '<' ? _p : static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt && !last) {
            // Text that goes on into the next piece: what cannot be cut waits for it.
            const char *cut = textCut();
            if (const Step s = readText(cut, error); s != Step::ok)
                return stop(s);
            return more(cut);
        }
        if (!lt)
            lt = _end;
        if (const Step s = readText(lt, error); s != Step::ok)
            return stop(s);
        if (_p == _end)
            break;
        const char *markup = _p;
        switch (const Step s = readMarkup(markup, error)) {
        case Step::ok:
            continue;
        case Step::incomplete:
            if (!last)
                return more(markup);
            return stop(fault(markup, "the part ends inside markup"));
        default:
            return stop(s);
        }
    }
    if (!last)
        return more(_end);
    if (!_rootSeen)
        return stop(fault(_end, "the part holds no root element"));
    if (_depth != 0)
        return stop(fault(_end, "the part ends before its root element closes"));
    return Outcome::done;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readDeclaration()
{
    const auto at = [this](const char *p, const char *text) {
        const auto n = qsizetype(strlen(text));
        return _end - p >= n && std::memcmp(p, text, size_t(n)) == 0;
    };
    if (!at(_p, "<?xml") || _end - _p < 6 || !isSpace(_p[5]))
        return Step::ok; // no declaration
    const char *const start = _p;
    const char *p = _p + 5;
    const auto space = [&p, this] {
        const char *from = p;
        while (p < _end && isSpace(*p))
            ++p;
        return p != from;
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
    // The encoding was told before the part was scanned: what it names is read as UTF-8 now.
    constexpr const char *kBad = "an XML declaration that is not well-formed, or of a version other than 1.0";
    QByteArrayView value;
    space();
    if (!pseudo("version", value) || value != "1.0")
        return fault(start, kBad);
    bool spaced = space();
    if (spaced && at(p, "encoding")) {
        if (!pseudo("encoding", value))
            return fault(start, kBad);
        spaced = space();
    }
    if (spaced && at(p, "standalone")) {
        if (!pseudo("standalone", value) || (value != "yes" && value != "no"))
            return fault(start, kBad);
        space();
    }
    if (!at(p, "?>"))
        return fault(start, kBad);
    _p = p + 2;
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readMarkup(const char *markup, std::optional<Error> &error)
{
    _p = markup + 1;
    if (_p == _end)
        return Step::incomplete;
    if (*_p == '?') {
        // An instruction, skipped; the declaration stands at the start alone.
        const char *const target = _p + 1;
        if (_end - target < 4) {
            if (!QByteArrayView(target, _end - target).contains("?>"))
                return Step::incomplete;
        } else if (QByteArrayView(target, 3).compare("xml", Qt::CaseInsensitive) == 0
                   && (isSpace(target[3]) || target[3] == '?')) {
            return fault(markup, "an XML declaration that is not at the start of the part");
        }
        if (!isNameStart(*target))
            return fault(target, "an instruction without a valid target");
        const qsizetype close = QByteArrayView(target, _end - target).indexOf("?>");
        if (close < 0)
            return Step::incomplete;
        // The target is a name without a prefix, followed by white space or the instruction's end.
        const char *afterTarget = target;
        while (afterTarget < target + close && kNameByte[uchar(*afterTarget)] && *afterTarget != ':')
            ++afterTarget;
        if ((afterTarget != target + close && !isSpace(*afterTarget))
            || !isName(QByteArrayView(target, afterTarget - target)))
            return fault(target, "an instruction without a valid target");
        if (const char *bad = decode(target, target + close, nullptr, Run::verbatim))
            return fault(bad, kBadText);
        _p = target + close + 2;
        return Step::ok;
    }
    if (*_p == '!') {
        const qsizetype have = std::min<qsizetype>(_end - _p, 8);
        if (std::memcmp(_p, "![CDATA[", size_t(have)) == 0)
            return have < 8 ? Step::incomplete : readCdata(error);
        if (std::memcmp(_p, "!--", size_t(std::min<qsizetype>(have, 3))) == 0) {
            if (have < 3)
                return Step::incomplete;
            // A comment, skipped: "--" inside it is the end or a fault.
            const char *const content = _p + 3;
            const qsizetype close = QByteArrayView(content, _end - content).indexOf("--");
            if (close < 0 || content + close + 2 == _end)
                return Step::incomplete;
            if (content[close + 2] != '>')
                return fault(content + close, "\"--\" inside a comment");
            if (const char *bad = decode(content, content + close, nullptr, Run::verbatim))
                return fault(bad, kBadText);
            _p = content + close + 3;
            return Step::ok;
        }
        if (std::memcmp(_p, "!DOCTYPE", size_t(have)) == 0) {
            if (have < 8)
                return Step::incomplete;
            // Refused before anything in it is read: its entities could expand without end.
            error = Error{QStringLiteral("%1: %2").arg(_part, QLatin1String(XlsxXml::kDocumentTypeRefused))};
            return Step::refused;
        }
        return fault(markup, "markup that is no comment, CDATA or document type");
    }
    if (*_p == '/') {
        ++_p;
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '>')
            return fault(_p, "an end tag that does not close");
        if (_depth == 0)
            return fault(markup, "an end tag without its start tag");
        ++_p;
        const std::string &open = _stack[size_t(_depth - 1)];
        if (qsizetype(open.size()) != name.size() || std::memcmp(open.data(), name.data(), open.size()) != 0)
            return fault(markup, "an end tag that does not match its start tag");
        --_depth;
        while (!_prefixes.empty() && _prefixes.back().depth > _depth)
            _prefixes.pop_back();
        return endElement(localOf(name), error);
    }
    if (const auto shortcut = readShortcut(markup, error))
        return *shortcut;
    return readStartTag(markup, error);
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readStartTag(const char *markup, std::optional<Error> &error)
{
    QByteArrayView name;
    if (const Step s = readName(name); s != Step::ok)
        return s;
    if (_depth == 0 && _rootSeen)
        return fault(markup, "a second root element");
    if (textSink())
        return fault(markup, "an element inside a text");
    // The tag's own declarations stand for its attributes and its name; they go again when the
    // tag is not whole yet, or not well-formed.
    const auto forgetTag = [this] {
        while (!_prefixes.empty() && _prefixes.back().depth > _depth)
            _prefixes.pop_back();
    };
    const auto leave = [&forgetTag](Step s) {
        forgetTag();
        return s;
    };
    if (const Step s = readAttributes(markup, error); s != Step::ok)
        return leave(s);
    bool empty = false;
    if (*_p == '/') {
        empty = true;
        if (++_p == _end)
            return leave(Step::incomplete);
    }
    if (*_p != '>')
        return leave(fault(_p, "a tag that does not close"));
    if (const qsizetype colon = name.indexOf(':'); colon >= 0 && !namespaceOf(name.first(colon)))
        return leave(fault(markup, "a prefix no namespace declaration names"));
    ++_p;
    _rootSeen = true;
    if (!empty && _depth >= XlsxMarkupCheck::kMaxDepth) {
        error = Error{XlsxMarkupCheck::tooDeep(_part)};
        return Step::refused;
    }
    if (_depth == int(_stack.size()))
        _stack.emplace_back();
    _stack[size_t(_depth)].assign(name.data(), size_t(name.size()));
    ++_depth;
    const QByteArrayView local = localOf(name);
    if (const Step s = startElement(local, _attributes, error); s != Step::ok)
        return s;
    if (empty) {
        --_depth;
        forgetTag();
        return endElement(local, error);
    }
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readCdata(std::optional<Error> &error)
{
    const char *const markup = _p - 1;
    const char *const content = _p + 8;
    if (_depth == 0)
        return fault(markup, "CDATA outside the root element");
    const qsizetype close = QByteArrayView(content, _end - content).indexOf("]]>");
    if (close < 0)
        return Step::incomplete;
    if (const char *bad = decode(content, content + close, textSink(), Run::verbatim))
        return fault(bad, kBadText);
    _p = content + close + 3;
    if ((error = afterText()))
        return Step::refused;
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readAttributes(const char *markup, std::optional<Error> &error)
{
    _read.clear();
    _values.resize(0);
    for (;;) {
        const char *before = _p;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '>' || *_p == '/')
            break;
        if (_p == before)
            return fault(_p, "attributes without white space between them");
        if (int(_read.size()) == XlsxMarkupCheck::kMaxAttributes) {
            error = Error{XlsxMarkupCheck::tooManyAttributes(_part)};
            return Step::refused;
        }
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '=')
            return fault(_p, "an attribute without its value");
        _p = skipSpace(_p + 1, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '"' && *_p != '\'')
            return fault(_p, "an attribute's value without quotes");
        const char quote = *_p++;
        const auto *close = static_cast<const char *>(memchr(_p, quote, size_t(_end - _p)));
        if (!close)
            return Step::incomplete;
        const qsizetype from = _values.size();
        if (const char *bad = decode(_p, close, &_values, Run::attribute))
            return fault(bad, kBadText);
        _p = close + 1;
        _read.push_back({name, from, _values.size()});
        const QByteArrayView value = QByteArrayView(_values).sliced(from);
        if (named(name, "xmlns") || name.startsWith("xmlns:")) {
            const QByteArrayView prefix = name.size() > 5 ? name.sliced(6) : QByteArrayView();
            const bool allowed = name.size() == 5
                || (!prefix.isEmpty() && !named(prefix, "xmlns") && !value.isEmpty()
                    && (!named(prefix, "xml") || value == kXmlNamespace));
            if (!allowed)
                return fault(markup, "a namespace declaration that is not allowed");
            _prefixes.push_back({prefix.toByteArray().toStdString(), value.toByteArray().toStdString(), _depth + 1});
            if (int(_prefixes.size()) > XlsxMarkupCheck::kMaxNamespacesInScope) {
                error = Error{XlsxMarkupCheck::tooManyNamespaces(_part)};
                return Step::refused;
            }
        }
    }
    // An attribute is its namespace and its local name: none may come twice. A namespace
    // declared twice is no fault to the general reader: the last one counts.
    _attributes.clear();
    _keys.clear();
    for (const Read &r : _read) {
        const QByteArrayView value = QByteArrayView(_values).sliced(r.valueFrom, r.valueTo - r.valueFrom);
        const qsizetype colon = r.name.indexOf(':');
        if (named(r.name, "xmlns") || r.name.startsWith("xmlns:"))
            continue;
        if (colon < 0) {
            _keys.emplace_back(r.name.data(), size_t(r.name.size()));
            _attributes.push_back({r.name, QByteArrayView(), value});
            continue;
        }
        const auto uri = namespaceOf(r.name.first(colon));
        if (!uri)
            return fault(markup, "a prefix no namespace declaration names");
        const QByteArrayView local = r.name.sliced(colon + 1);
        std::string key(uri->data(), size_t(uri->size()));
        key += '\0';
        key.append(local.data(), size_t(local.size()));
        _keys.push_back(std::move(key));
        _attributes.push_back({local, *uri, value});
    }
    if (_keys.size() > 1) {
        std::sort(_keys.begin(), _keys.end());
        if (std::adjacent_find(_keys.begin(), _keys.end()) != _keys.end())
            return fault(markup, "a repeated attribute");
    }
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readName(QByteArrayView &name)
{
    // Locals, not members: a byte read through a char pointer could be any member.
    const char *const start = _p;
    const char *const end = _end;
    const char *p = start;
    while (p < end && kNameByte[uchar(*p)])
        ++p;
    _p = p;
    if (p == end)
        return Step::incomplete; // the name may go on
    name = QByteArrayView(start, p - start);
    return isName(name) ? Step::ok : fault(start, "a name that is not valid");
}

std::optional<QByteArrayView> XlsxMarkupScanner::namespaceOf(QByteArrayView prefix) const
{
    if (named(prefix, "xml"))
        return kXmlNamespace;
    for (auto it = _prefixes.rbegin(); it != _prefixes.rend(); ++it)
        if (!it->prefix.empty() && QByteArrayView(it->prefix.data(), qsizetype(it->prefix.size())) == prefix)
            return QByteArrayView(it->uri.data(), qsizetype(it->uri.size()));
    return std::nullopt;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readText(const char *to, std::optional<Error> &error)
{
    const char *from = _p;
    _p = to;
    if (from == to)
        return Step::ok;
    if (_depth == 0)
        return std::all_of(from, to, isSpace) ? Step::ok : fault(from, "text outside the root element");
    QByteArray *sink = textSink();
    if (const char *bad = decode(from, to, sink, Run::text))
        return fault(bad, kBadText);
    if (sink && (error = afterText()))
        return Step::refused;
    return Step::ok;
}

const char *XlsxMarkupScanner::textCut() const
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

XlsxMarkupScanner::Step XlsxMarkupScanner::fault(const char *at, const char *why)
{
    _faultAt = at;
    _fault = why;
    return Step::fault;
}

Error XlsxMarkupScanner::faultError() const
{
    return XlsxXml::placedFault(_part, 1 + _lines + linesIn(_from, _faultAt), _fault);
}

qint64 XlsxMarkupScanner::linesIn(const char *from, const char *to) const
{
    return XlsxXml::linesEnding(from, to, _end);
}
