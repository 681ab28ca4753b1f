/*
 * Bounds a part's markup with a small state machine that tracks just enough to count attributes,
 * namespace declarations and open elements. A piece enters through feed, which settles the
 * encoding on the first two bytes, narrows UTF-16 to one byte a unit and passes the result to
 * scan. The scan keeps its whole position in members, so a piece may end anywhere, even inside a
 * name or a "-->". The first refusal is final: scanning stops, and feed and readData report
 * failure from then on.
 */
#include "XlsxMarkupCheck.h"

#include "XlsxXml.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kComment[] = "--";
constexpr char kCdata[] = "[CDATA[";
constexpr char kDoctype[] = "DOCTYPE";
// refuses knows this check's errors by this ending, so it has to stay at the end of the three
// messages below.
constexpr char kNotRead[] = "; the part is not read";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where `c` next stands in [p, end), or end.
const char *find(const char *p, const char *end, char c)
{
    // An empty range gives end, since memchr finds nothing in zero bytes; the scan then keeps its
    // state and waits for the next piece.
    const auto *at = static_cast<const char *>(memchr(p, c, size_t(end - p)));
    return at ? at : end;
}

} // namespace

QString XlsxMarkupCheck::tooDeep(const QString &part)
{
    return QStringLiteral("%1: elements nest more than %2 deep, deeper than any workbook%3")
        .arg(part)
        .arg(kMaxDepth)
        .arg(QLatin1String(kNotRead));
}

QString XlsxMarkupCheck::tooManyAttributes(const QString &part)
{
    return QStringLiteral("%1: an element has more than %2 attributes, more than any workbook needs%3")
        .arg(part)
        .arg(kMaxAttributes)
        .arg(QLatin1String(kNotRead));
}

QString XlsxMarkupCheck::tooManyNamespaces(const QString &part)
{
    return QStringLiteral("%1: more than %2 namespace declarations (xmlns attributes) are in scope, more than any "
                          "workbook needs%3")
        .arg(part)
        .arg(kMaxNamespacesInScope)
        .arg(QLatin1String(kNotRead));
}

bool XlsxMarkupCheck::refuses(const QString &error)
{
    // The part's name in front varies, so an error is recognised by its last words alone.
    return error.endsWith(QLatin1String(kNotRead)) || error.endsWith(QLatin1String(XlsxXml::kDocumentTypeRefused));
}

std::optional<Error> XlsxMarkupCheck::check(const QString &part, QByteArrayView bytes)
{
    XlsxMarkupCheck check(part);
    check.feed(bytes);
    return check.refusal();
}

bool XlsxMarkupCheck::feed(QByteArrayView bytes)
{
    if (_refusal)
        return false;
    if (!_started) {
        // A byte-order mark, or a '<' beside a zero byte, tells UTF-16; anything else is read
        // as bytes, where every ASCII character is the byte it is.
        if (bytes.size() < 2 && !_oddByte) {
            // One byte cannot tell the encoding, so it is kept until the next piece brings a
            // second.
            if (bytes.size() == 1)
                _oddByte = bytes[0];
            return true;
        }
        QByteArray head;
        if (_oddByte)
            head += *_oddByte;
        head += bytes.first(std::min<qsizetype>(bytes.size(), 2));
        const uchar a = uchar(head[0]), b = uchar(head[1]);
        // For example 3C 00 is a '<' in little-endian UTF-16 without a mark, while 3C 3F, the
        // start of "<?xml", falls through to bytes.
        _units = (a == 0xFF && b == 0xFE) || (a == '<' && b == 0) ? Units::utf16le
            : (a == 0xFE && b == 0xFF) || (a == 0 && b == '<')    ? Units::utf16be
                                                                  : Units::bytes;
        _started = true;
        if (_units == Units::bytes && _oddByte) {
            // The held byte precedes this piece and is scanned first. For UTF-16 it stays in
            // _oddByte, where narrowed joins it to its other half.
            const char first = *_oddByte;
            _oddByte.reset();
            scan(&first, &first + 1);
        }
    }
    const QByteArrayView units = _units == Units::bytes ? bytes : narrowed(bytes);
    scan(units.data(), units.data() + units.size());
    return !_refusal;
}

QByteArrayView XlsxMarkupCheck::narrowed(QByteArrayView bytes)
{
    // The view returned points into _narrow, so it holds only until the next call.
    _narrow.resize(0);
    _narrow.reserve(bytes.size() / 2 + 1);
    qsizetype i = 0;
    const auto unit = [this](uchar first, uchar second) {
        // In little-endian order 3C 00 gives 0x3C and stays '<', while 3C 01 gives 0x13C and
        // becomes 0x80, so half of another letter is not taken for markup.
        const uint u = _units == Units::utf16le ? first | (second << 8) : (first << 8) | second;
        _narrow += u < 0x80 ? char(u) : char(0x80);
    };
    if (_oddByte && !bytes.isEmpty()) {
        unit(uchar(*_oddByte), uchar(bytes[0]));
        _oddByte.reset();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        unit(uchar(bytes[i]), uchar(bytes[i + 1]));
    if (i < bytes.size())
        _oddByte = bytes[i];
    return _narrow;
}

void XlsxMarkupCheck::scan(const char *p, const char *end)
{
    while (p < end && !_refusal) {
        switch (_state) {
        case State::text:
            p = find(p, end, '<');
            if (p < end) {
                ++p;
                _state = State::open;
            }
            break;
        case State::open: {
            const char c = *p;
            _matched = 0;
            if (c == '/') {
                _state = State::endTag;
                ++p;
            } else if (c == '?') {
                _state = State::instruction;
                ++p;
            } else if (c == '!') {
                _state = State::bang;
                _bangKind = 0;
                ++p;
            } else {
                // The character is not consumed: startTag reads it again as the first of the
                // element's name.
                _state = State::startTag; // the name is read as the tag's first word
                _attributes = 0;
                _declarations = 0;
                _afterSlash = false;
                _inName = false;
            }
            break;
        }
        case State::bang: {
            const char c = *p++;
            // The first character after "<!" picks the word to expect and later ones must match
            // it: "<!--" sets the kind at its first dash and enters comment at its second.
            if (!_bangKind && c != '-' && c != '[' && c != 'D') {
                _state = State::unchecked;
                break;
            }
            if (!_bangKind)
                _bangKind = c;
            const char *word = _bangKind == '-' ? kComment : _bangKind == '[' ? kCdata : kDoctype;
            if (c != word[_matched]) {
                _state = State::unchecked;
                break;
            }
            if (word[++_matched] != '\0')
                break;
            // Counting restarts, so that the two dashes that open "<!-->" do not also serve as
            // those of a closing "-->".
            _matched = 0;
            if (_bangKind == 'D')
                _refusal = XlsxXml::documentTypeRefusal(_part);
            else
                _state = _bangKind == '-' ? State::comment : State::cdata;
            break;
        }
        case State::comment:
        case State::cdata:
        case State::instruction: {
            // Each ends at its two marks and a '>': "-->", "]]>" or "?>".
            const char mark = _state == State::comment ? '-' : _state == State::cdata ? ']' : '?';
            const int marks = _state == State::instruction ? 1 : 2;
            // With no mark seen the scan can jump to the next one; after a mark the very next
            // character matters.
            if (_matched == 0)
                p = find(p, end, mark);
            if (p == end)
                break;
            // Further marks leave the count at its cap, so "]]]>" still ends CDATA; another
            // character sets it back to 0.
            const char c = *p++;
            if (c == mark)
                _matched = std::min(_matched + 1, marks);
            else if (c == '>' && _matched == marks)
                _state = State::text;
            else
                _matched = 0;
            break;
        }
        case State::endTag:
            p = find(p, end, '>');
            if (p < end) {
                ++p;
                // Names are not compared: an end tag closes the innermost element and takes that
                // element's declarations out of scope.
                if (!_scopes.empty()) {
                    _inScope -= _scopes.back();
                    _scopes.pop_back();
                }
                _state = State::text;
            }
            break;
        case State::value:
            // A '>', '=' or '/' inside the quotes is passed over here and so is not counted as
            // markup.
            p = find(p, end, _quote);
            if (p < end) {
                ++p;
                _state = State::startTag;
            }
            break;
        case State::startTag: {
            const char c = *p++;
            if (c == '>') {
                // An element closed by "/>" does not enter _scopes, so it adds no depth and its
                // declarations end with it. With 1000 elements open, the next one that stays open
                // is refused.
                if (!_afterSlash) {
                    if (int(_scopes.size()) >= kMaxDepth) {
                        _refusal = Error{tooDeep(_part)};
                        break;
                    }
                    _scopes.push_back(_declarations);
                    _inScope += _declarations;
                }
                _state = State::text;
            } else if (c == '=') {
                // Blanks before the '=' do no harm: _name and _nameLength keep the last name until
                // a new one starts.
                const bool declaration = (_nameLength == 5 && std::memcmp(_name, "xmlns", 5) == 0)
                    || (_nameLength >= 6 && std::memcmp(_name, "xmlns:", 6) == 0);
                _inName = false;
                _afterSlash = false;
                // Attributes are counted by their '=', and the 257th is refused. Declarations
                // count together with those of the elements still open.
                if (++_attributes > kMaxAttributes)
                    _refusal = Error{tooManyAttributes(_part)};
                else if (declaration && _inScope + ++_declarations > kMaxNamespacesInScope)
                    _refusal = Error{tooManyNamespaces(_part)};
            } else if (c == '"' || c == '\'') {
                _quote = c;
                _inName = false;
                _state = State::value;
            } else if (c == '/') {
                _afterSlash = true;
                _inName = false;
            } else if (isSpace(c)) {
                _inName = false;
            } else if (c == '<') {
                _state = State::unchecked; // the reader refuses the tag here
            } else {
                if (!_inName) {
                    _inName = true;
                    _nameLength = 0;
                }
                // Six bytes are stored, but the length goes on counting, so "xmlnsa" is not taken
                // for "xmlns".
                if (_nameLength < qsizetype(sizeof _name))
                    _name[_nameLength] = c;
                ++_nameLength;
                _afterSlash = false;
            }
            break;
        }
        case State::unchecked:
            return;
        }
    }
}

qint64 XlsxCheckedPart::readData(char *data, qint64 maxSize)
{
    if (_check.refusal())
        return -1;
    const qint64 n = _source.read(data, maxSize);
    // The piece is checked before its length is reported; on a refusal -1 withholds all of it,
    // also what stood before the refused element.
    if (n > 0 && !_check.feed(QByteArrayView(data, n)))
        return -1;
    return n;
}
