/*
 * Reads a worksheet part's XML piece by piece and hands its rows, cells and stated range to an
 * XlsxSheetBuilder without building a tree. scan walks from one '<' to the next, readMarkup picks
 * a reader by what follows it, and startElement and endElement turn tags into cell state. Texts
 * and attributes stay views into the piece while they can; they are copied when a reference or
 * line end must be resolved, or when the piece ends inside a cell. Markup cut by the end of a
 * piece is read again from its '<' in the next call, so depth, open names and cell state change
 * after a tag is complete.
 */
#include "XlsxSheetScanner.h"

#include "XlsxMarkupCheck.h"
#include "XlsxMarkupScanner.h"
#include "XlsxXml.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using XlsxXml::named;

// What a byte is to a name: part of it, its prefix's end, or its end.
enum NameByte : char { kInName, kColon, kEndsName };
// Bytes not listed here stay zero, which is kInName, so digits, '-', '.' and the bytes of UTF-8
// sequences all carry a name on.
constexpr std::array<NameByte, 256> kNameBytes = [] {
    std::array<NameByte, 256> bytes{};
    for (const char c : {'>', '/', '=', ' ', '\t', '\n', '\r', '<', '"', '\''})
        bytes[uchar(c)] = kEndsName;
    bytes[uchar(':')] = kColon;
    return bytes;
}();

// Bytes from 0x80 up are let through without decoding them, so names in other scripts pass;
// digits, '-' and '.' may continue a name but not begin one.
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

// Bytes that end an attribute's value, or that are resolved apart: references, and white
// space the value reads as a blank.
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
    // A caller has to treat a result equal to end as a name that may go on in the next piece. The
    // colon is set at the first one alone, so in "a:b:c" the local name starts at b.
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
    // Texts up to 15 bytes long are settled by this one load; longer ones go on to memchr from the
    // 17th byte. With exactly 16 bytes and no '<', p reaches end and memchr looks at nothing.
    if (end - p >= kLook) {
        if (const int lt = bytesEqual(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), '<'))
            return p + __builtin_ctz(unsigned(lt));
        p += kLook;
    }
#endif
    return static_cast<const char *>(memchr(p, '<', size_t(end - p)));
}

// Where an attribute's value from p closes with `quote`, when it does within the next 16
// bytes: null when a byte to be resolved or judged (a reference, a line end, a tab, '<')
// comes before the quote. None when the value may go on, or too few bytes are left to look.
std::optional<const char *> shortValueEnd(const char *p, const char *end, char quote)
{
#if defined(__SSE2__)
    // The load reads 16 bytes whatever the value's length, so near the end of the piece the
    // caller's byte loop has to do the work.
    if (end - p < kLook)
        return std::nullopt;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned quotes = unsigned(bytesEqual(bytes, quote));
    const unsigned judged = unsigned(bytesEqual(bytes, '&') | bytesEqual(bytes, '<') | bytesEqual(bytes, '\r')
                                     | bytesEqual(bytes, '\n') | bytesEqual(bytes, '\t'));
    if (!quotes)
        return judged ? std::optional<const char *>(nullptr) : std::nullopt;
    // Isolates the lowest set bit and takes one off: quotes at bytes 2 and 5 give 0b100100, whose
    // lowest bit is 0b100, so before is 0b011. An '&' at byte 4 is then ignored, as it belongs to
    // what follows the value.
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
    // An array made from a literal counts its closing zero byte, so "<v>" has N = 4 and kOpen = 3.
    constexpr qsizetype kOpen = N - 1;
    constexpr qsizetype kClose = M - 1;
    if (end - p < kOpen || std::memcmp(p, open, size_t(kOpen)) != 0)
        return std::nullopt;
    const char *const from = p + kOpen;
    const char *const to = findMarkup(from, end);
    // The 3 is for "</" and '>' around the cell's name. This length check is what allows the reads
    // of tag below: for "</v></c>" it asks for 4 + 1 + 3 = 8 bytes from to on. A body cut by the
    // end of the piece fails here and is left to the ordinary path.
    if (!to || end - to < kClose + cell.size() + 3 || std::memcmp(to, close, size_t(kClose)) != 0)
        return std::nullopt;
    const char *const tag = to + kClose;
    // The name is compared as the start tag wrote it, prefix included, so a prefixed cell must
    // close with the same prefix.
    if (tag[0] != '<' || tag[1] != '/' || tag[2 + cell.size()] != '>'
        || (cell.size() == 1 ? tag[2] != cell[0] : std::memcmp(tag + 2, cell.data(), size_t(cell.size())) != 0))
        return std::nullopt;
    after = tag + 3 + cell.size();
    return QByteArrayView(from, to - from);
}

// A text without either byte can be used as it stands; this is the test that decides between a
// view into the piece and a decoded copy.
bool holdsReferenceOrReturn(QByteArrayView text)
{
    // Values are short: a loop costs less than a search's call.
    for (const char c : text)
        if (c == '&' || c == '\r')
            return true;
    return false;
}

constexpr const char *kBadReference = "a reference the part does not resolve (an unknown entity, a reference to no "
                                      "character, one cut by markup)";

// The letter the reference at raw[amp] ('&') names, appended to out; where its ';' stands, or
// -1 for a reference that names none.
qsizetype appendReference(QByteArrayView raw, qsizetype amp, QByteArray &out)
{
    // The search runs to the end of raw, so a stray '&' may find a ';' far behind it; what lies
    // between is then no known name and the reference is refused. For "&amp;" at 0, semi is 4 and
    // the name is the 3 bytes from 1.
    const qsizetype semi = raw.indexOf(';', amp);
    if (semi < 0)
        return -1;
    const auto code = XlsxMarkupScanner::characterOf(raw.sliced(amp + 1, semi - amp - 1));
    if (!code)
        return -1;
    out += QString::fromUcs4(&*code, 1).toUtf8();
    return semi;
}

// Text appended with its line ends made line feeds, as XML reads every line end.
void appendWithLineFeeds(QByteArrayView raw, QByteArray &out)
{
    // A return and a line feed after it count as one line end, a lone return as one too:
    // "a\r\nb\rc" becomes "a\nb\nc".
    qsizetype from = 0;
    for (qsizetype cr = raw.indexOf('\r'); cr >= 0; cr = raw.indexOf('\r', from)) {
        out.append(raw.sliced(from, cr - from));
        out += '\n';
        from = cr + 1;
        if (from < raw.size() && raw[from] == '\n')
            ++from;
    }
    out.append(raw.sliced(from));
}

} // namespace

// On Outcome::more the bytes from consumed on have not been used up and must open the next piece.
// With last set, nothing is left for later: markup still cut is an error. Outcome::done comes both
// with and without an error, so the caller has to look at error.
XlsxSheetScanner::Outcome XlsxSheetScanner::scan(const char *from, const char *to, bool last, const char *&consumed,
                                                 XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    _from = from;
    _p = from;
    _end = to;
    consumed = from;
    // The open cell is kept first, since its views may point into bytes the caller is about to
    // give up. The lines are added up to consumed and no further, as the rest is counted when it
    // is read again.
    const auto more = [&](const char *upTo) {
        keepOpenCell(upTo);
        _lines += linesIn(from, upTo);
        consumed = upTo;
        return Outcome::more;
    };
    const auto refuse = [&](const char *at, const char *why) {
        fault(at, why);
        error = faultError(builder);
        return Outcome::done;
    };
    // With fewer than 3 bytes a mark cannot be told from text, so nothing is consumed unless this
    // is the last piece.
    if (!_started) {
        // A byte-order mark is no part of the text; the part's encoding was told before.
        if (!last && _end - _p < 3)
            return Outcome::more;
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        _started = true;
    }
    while (_p < _end) {
        const char *lt = *_p == '<' ? _p : static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt)
            lt = _end;
        // Even white space ends the start of the part, so a declaration after a blank line is a
        // fault. Outside the root, white space is all that may stand between markup.
        if (lt != _p) {
            if (_depth == 0 && !onlySpace(_p, lt))
                return refuse(_p, "text outside the root element");
            _atStart = false;
        }
        // While _captureFrom is set the text is still one unbroken stretch of this piece and needs
        // no copy. Once markup or a piece's end has broken it, the later stretches are appended
        // here.
        if (_capture != Capture::none && !_captureFrom)
            captured().append(_p, lt - _p);
        _p = lt;
        if (_p == _end)
            break;
        // Kept because the readers may move _p before they find the markup incomplete; the next
        // call has to start at this '<'.
        const char *markup = _p;
        _markup = markup;
        switch (readMarkup(builder, error)) {
        case Step::ok:
            _atStart = false;
            continue;
        case Step::refused:
            return Outcome::done;
        case Step::incomplete:
            if (!last)
                return more(markup);
            return refuse(markup, "the part ends inside markup");
        case Step::fault:
            error = faultError(builder);
            return Outcome::done;
        }
    }
    // The text up to the end is used up here, so a value may be cut anywhere, even inside a
    // reference: its parts are joined in the capture's buffer and decoded once the value or markup
    // in it ends.
    if (!last)
        return more(_end);
    if (!_rootSeen)
        return refuse(_end, "the part holds no root element");
    if (_depth != 0)
        return refuse(_end, "the part ends before its root element closes");
    return Outcome::done;
}

XlsxSheetScanner::Step XlsxSheetScanner::readMarkup(XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    const char *const p = _p + 1;
    if (p == _end)
        return Step::incomplete;
    if (*p == '/')
        return readEndTag(p + 1, builder, error);
    if (*p == '?') {
        // The declaration was read before the part was scanned; it stands at the start alone.
        const char *const target = p + 1;
        // isDeclaration reads four bytes of the target. With fewer left, the instruction is either
        // complete and too short to be a declaration, as in "<?a?>", or has to wait for more.
        if (_end - target >= 4) {
            if (isDeclaration(target) && !_atStart)
                return fault(_markup, "an XML declaration that is not at the start of the part");
        } else if (!QByteArrayView(target, _end - target).contains("?>")) {
            return Step::incomplete;
        }
        // The captured text before the instruction ends at _markup and is settled now, because
        // what follows is no longer next to it. If the end marker is missing and this is read
        // again, settling a second time changes nothing.
        _p = target;
        if (!settleCapture())
            return fault(_markup, kBadReference);
        return skipPast("?>") ? Step::ok : Step::incomplete;
    }
    if (*p == '!') {
        if (_end - p < 3)
            return Step::incomplete;
        if (p[1] == '-' && p[2] == '-') {
            // The search for the end starts behind both opening dashes, so "<!-->" does not close
            // itself.
            _p = p + 3;
            if (!settleCapture())
                return fault(_markup, kBadReference);
            return skipPast("-->") ? Step::ok : Step::incomplete;
        }
        constexpr char kCdata[] = "![CDATA[";
        constexpr char kDoctype[] = "!DOCTYPE";
        constexpr qsizetype kWord = 8;
        // Only the bytes at hand are compared: "<!DOC" at the end of a piece matches so far and
        // waits, while "<!DOX" is a fault at once. Both words are 8 bytes long, so one length
        // serves for both.
        const qsizetype have = std::min<qsizetype>(_end - p, kWord);
        if (std::memcmp(p, kCdata, size_t(have)) == 0)
            return have < kWord ? Step::incomplete : readCdata(p);
        if (std::memcmp(p, kDoctype, size_t(have)) == 0) {
            if (have < kWord)
                return Step::incomplete;
            // Refused before anything in it is read: its entities could expand without end.
            error = XlsxXml::documentTypeRefusal(builder.part());
            return Step::refused;
        }
        return fault(_markup, "markup that is no comment, CDATA or document type");
    }
    return readStartTag(p, builder, error);
}

XlsxSheetScanner::Step XlsxSheetScanner::readCdata(const char *bang)
{
    if (_depth == 0)
        return fault(_markup, "CDATA outside the root element");
    const char *const content = bang + 8;
    // The section has to lie in one piece whole; until "]]>" is there, nothing of it is taken and
    // it is read again from its '<'.
    const qsizetype close = QByteArrayView(content, _end - content).indexOf("]]>");
    if (close < 0)
        return Step::incomplete;
    // Outside a captured value the section is checked for its end and its text dropped.
    if (_capture != Capture::none) {
        // Its text stands as it is: a reference in it is no reference.
        if (!settleCapture())
            return fault(_markup, kBadReference);
        QByteArray &slot = captured();
        appendWithLineFeeds(QByteArrayView(content, close), slot);
        // Marks the section's text as resolved, so that a later decode leaves it alone:
        // "&amp;<![CDATA[&lt;]]>" ends as "&&lt;", not as "&<".
        _settled = slot.size();
    }
    _p = content + close + 3;
    return Step::ok;
}

XlsxSheetScanner::Step XlsxSheetScanner::readEndTag(const char *p, XlsxSheetBuilder &builder,
                                                    std::optional<Error> &error)
{
    const char *const end = _end;
    if (_nameStarts.empty())
        return readOtherEndTag(p, builder, error);
    // _names holds the open elements' names end to end and _nameStarts where each begins: with
    // worksheet and sheetData open, the starts are 0 and 9, and the innermost name runs from 9 to
    // the end.
    const size_t start = _nameStarts.back();
    const size_t n = _names.size() - start;
    // Nearly every end tag is the open element's name and '>'.
    if (size_t(end - p) <= n || p[n] != '>' || std::memcmp(p, _names.data() + start, n) != 0)
        return readOtherEndTag(p, builder, error);
    return closeElement(p + n + 1, builder, error);
}

// Both end tag readers come here once the name has matched. The depth is lowered before
// endElement, which counts on that when it works out which level has closed.
XlsxSheetScanner::Step XlsxSheetScanner::closeElement(const char *after, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    _p = after;
    --_depth;
    _names.resize(_nameStarts.back());
    _nameStarts.pop_back();
    return endElement(builder, error);
}

// A name that touches the end of the piece is never taken as complete, since "c" could be the
// beginning of "cols".
inline XlsxSheetScanner::Step XlsxSheetScanner::readName(const char *p, QByteArrayView &name, const char **colon)
{
    const char *first = nullptr;
    const char *const to = nameEnd(p, _end, first);
    if (to == _end)
        return Step::incomplete; // the name may go on
    if (to == p || !kStartsName[uchar(*p)])
        return fault(p, "a tag without a valid name");
    name = QByteArrayView(p, to - p);
    if (colon)
        *colon = first;
    return Step::ok;
}

// Takes the end tags the quick comparison did not: white space before '>', a tag cut by the
// piece's end, and a wrong name. The whole name with its prefix must match, so "</x:row>" does not
// close "<row>".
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
        return fault(q, "an end tag that does not close");
    if (_depth == 0 || _nameStarts.empty())
        return fault(_markup, "an end tag without its start tag");
    const size_t start = _nameStarts.back();
    if (_names.size() - start != size_t(name.size())
        || std::memcmp(_names.data() + start, name.data(), size_t(name.size())) != 0)
        return fault(_markup, "an end tag that does not match its start tag");
    return closeElement(q + 1, builder, error);
}

// All that can come out incomplete is read before _p, the depth or the names change, so that the
// tag can be read again from its '<'.
XlsxSheetScanner::Step XlsxSheetScanner::readStartTag(const char *p, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    const char *colon = nullptr;
    QByteArrayView name;
    if (const Step s = readName(p, name, &colon); s != Step::ok)
        return s;
    // Elements are known by the part after the prefix: "x:row" is handled as "row".
    const QByteArrayView local = colon ? QByteArrayView(colon + 1, name.end() - colon - 1) : name;
    const char *const end = _end;
    const char *q = name.end();
    if (_depth == 0 && _rootSeen)
        return fault(_markup, "a second root element");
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
        return fault(q, "a tag that does not close");
    _p = q + 1;
    _rootSeen = true;
    // A cell whose body has a form writers give it is read whole, as if markup by markup.
    if (!empty && _cellDepth < 0 && _capture == Capture::none && named(local, "c")) {
        // When it takes the cell, the end tag is consumed as well, so the cell's name and depth
        // are never pushed. When it returns none, it has changed no state and the cell goes the
        // ordinary way below.
        if (const auto s = readPlainCell(name, builder, error))
            return *s;
    }
    // An empty element closes at once, so only the others keep their names.
    if (!empty) {
        // Bounds the two name stacks however deep the part nests. Empty elements are not counted,
        // as they add nothing to them.
        if (_nameStarts.size() >= size_t(XlsxMarkupCheck::kMaxDepth)) {
            error = Error{XlsxMarkupCheck::tooDeep(builder.part())};
            return Step::refused;
        }
        _nameStarts.push_back(_names.size());
        _names.append(name.data(), size_t(name.size()));
    }
    // startElement expects the depth to include the element itself; the root is at 1.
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

// Takes bodies such as "<v>5</v></c>" or "<is><t>ab</t></is></c>" that lie whole in this piece.
// Anything else, such as a formula, an attribute on the text element, or a text to be decoded,
// returns none. The start tag's attributes must have been read already.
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
    _cell.ref = cellAttribute(kR, _ref);
    _cell.type = cellAttribute(kT, _type);
    _cell.style = cellAttribute(kS, _style);
    _cell.formula.reset();
    if (inlineText) {
        _cell.value.reset();
        _cell.inlineText = *text;
    } else {
        // The view points into the piece, which is enough: addCell is called below, before the
        // piece can go.
        _cell.value = *text;
        _cell.inlineText.reset();
    }
    _p = after;
    // Set back to the cell's end tag, where the ordinary path would have left it; with the name
    // "c" that is 4 bytes before after.
    _markup = after - (name.size() + 3);
    return builder.addCell(_cell, error) ? Step::ok : Step::refused;
}

XlsxSheetScanner::Step XlsxSheetScanner::startElement(QByteArrayView name, XlsxSheetBuilder &builder,
                                                      std::optional<Error> &error)
{
    // No element may open while a text is captured, which is why endElement can take the next end
    // tag as the captured element's own.
    if (_capture != Capture::none)
        return fault(_markup, "an element inside a value");
    // Rows, the stated range and new cells are looked for outside a cell alone. Their parents are
    // not checked, and other elements pass without effect.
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
            // The levels below are counted from here: with worksheet at 1, sheetData at 2 and row
            // at 3, a cell is at 4, its v at level 1 and the t of a run at level 3.
            _cellDepth = _depth;
            _cell = XlsxCellRecord{};
            _cell.ref = cellAttribute(kR, _ref);
            _cell.type = cellAttribute(kT, _type);
            _cell.style = cellAttribute(kS, _style);
        }
        return Step::ok;
    }
    const int level = _depth - _cellDepth; // 1: a child of the cell
    if (_skipDepth > 0)
        return Step::ok;
    // The level is tested along with the name, so a v or t nested anywhere else is not taken for
    // the cell's text. An element that fits none of these is skipped with all it holds, until its
    // own end tag resets _skipDepth.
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
    // The depth was lowered before the call, so the element that has just closed stood one deeper.
    const int closed = _depth + 1;
    if (_skipDepth > 0) {
        if (closed == _skipDepth)
            _skipDepth = 0;
        return Step::ok;
    }
    // A capture has three steps: find the text in the piece or in its buffer, decode what is not
    // settled, and hand the cell a view of it. The views have to last until addCell at the cell's
    // end.
    if (_capture != Capture::none) {
        QByteArray &slot = captured();
        QByteArrayView text = slot;
        if (_captureFrom) {
            text = QByteArrayView(_captureFrom, _markup - _captureFrom);
            _captureFrom = nullptr;
        }
        // What came before markup inside the text is resolved already.
        if (holdsReferenceOrReturn(text.sliced(_settled))) {
            // The settled part is copied unchanged and the rest decoded behind it: with "a&"
            // settled and "b&lt;" to come, the result is "a&b<". The swap lets both buffers keep
            // their memory for later texts. _settled is 0 whenever the text is read in place.
            _decoded.resize(0);
            _decoded.append(text.first(_settled));
            if (!decode(text.sliced(_settled), _decoded))
                return fault(_markup, kBadReference);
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
    // Level 0 is the cell itself, 1 its child and 2 a run inside inline text. Captured and skipped
    // elements have returned above, so they do not reach these tests.
    const int level = closed - _cellDepth;
    if (level == 2 && _inRun)
        _inRun = false;
    else if (level == 1)
        _inInline = _inRun = false;
    else if (level == 0) {
        // Reset before the cell is handed over, so that the next c starts a new cell.
        _cellDepth = -1;
        return builder.addCell(_cell, error) ? Step::ok : Step::refused;
    }
    return Step::ok;
}

// Joining runs "ab" and "cd": when the second starts, "ab" moves to _joined, and at its end "cd"
// is appended and the view renewed. A third run finds the view already in _joined and copies
// nothing.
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
    _settled = 0;
}

// Called where a comment, an instruction or CDATA interrupts a captured text. The text so far is
// decoded on its own, so a reference cannot reach across markup: "&am<!---->p;" is refused.
bool XlsxSheetScanner::settleCapture()
{
    if (_capture == Capture::none)
        return true;
    ownCapture(_markup);
    QByteArray &slot = captured();
    const QByteArrayView tail = QByteArrayView(slot).sliced(_settled);
    if (holdsReferenceOrReturn(tail)) {
        _decoded.resize(0);
        _decoded.append(slot.constData(), _settled);
        if (!decode(tail, _decoded))
            return false;
        std::swap(slot, _decoded);
    }
    // Decoded text must not be decoded again: "&amp;lt;" has become "&lt;" and would otherwise
    // turn into "<" at the end tag.
    _settled = slot.size();
    return true;
}

// Copies the text read in place into the capture's own buffer. Clearing _captureFrom makes scan
// append whatever text follows.
void XlsxSheetScanner::ownCapture(const char *upTo)
{
    if (!_captureFrom)
        return;
    QByteArray &slot = captured();
    slot.resize(0); // keeps its buffer for the next text
    slot.append(_captureFrom, upTo - _captureFrom);
    _captureFrom = nullptr;
}

// Runs before a piece is given up. Each view of the open cell that points into it is moved to a
// string of the scanner's; views that already point there are left as they are, so a cell may span
// many pieces.
void XlsxSheetScanner::keepOpenCell(const char *upTo)
{
    if (_cellDepth < 0)
        return;
    ownCapture(upTo);
    // The end is included because an empty text may stand exactly there. An absent attribute has a
    // null view and stays null.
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
        // The text being captured is left out: its bytes are in ownCapture's care and its view is
        // set anew when it ends. The index relies on Capture numbering value, formula and
        // inlineText from 1 in the order of texts.
        if (text && inPiece(*text) && !(_capture != Capture::none && size_t(_capture) - 1 == i)) {
            _texts[i] = text->toByteArray();
            text = QByteArrayView(_texts[i]);
        }
    }
}

// Appends to out and does not clear it, which lets callers put settled text in front. On false,
// out holds the part decoded before the bad reference.
bool XlsxSheetScanner::decode(QByteArrayView raw, QByteArray &out, bool attribute)
{
    out.reserve(out.size() + raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // In an attribute a tab or line end becomes one blank, so "a\r\nb" reads "a b"; in text it
        // becomes "a\nb". A line feed written as a reference goes through the other branch and
        // stays a line feed.
        if (c == '\r' || (attribute && (c == '\t' || c == '\n'))) {
            out += attribute ? ' ' : '\n';
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (c == '&') {
            // The index moves to the ';' and the loop steps past it, so what the reference
            // produced is not looked at again.
            i = appendReference(raw, i, out);
            if (i < 0)
                return false;
        } else {
            out += c;
        }
    }
    return true;
}

// A decoded value lies in _resolved, which later tags write over, while the cell needs it until
// its end; such a value is copied to keep. A value still in the piece is passed on as a view, and
// keepOpenCell sees to it if the piece ends first.
QByteArrayView XlsxSheetScanner::cellAttribute(Attribute which, std::string &keep)
{
    const QByteArrayView value = _attributes[which];
    if (!value.data() || value.data() != _resolved[which].constData())
        return value;
    keep.assign(value.data(), size_t(value.size()));
    return QByteArrayView(keep.data(), qsizetype(keep.size()));
}

XlsxSheetScanner::Step XlsxSheetScanner::fault(const char *at, const char *why)
{
    _faultAt = at;
    _fault = why;
    return Step::fault;
}

// Lines are counted from 1: with 4 line ends in the consumed pieces and 2 in this one before the
// fault, the line is 7. It has to be called while the piece still stands, as _faultAt points into
// it.
Error XlsxSheetScanner::faultError(const XlsxSheetBuilder &builder) const
{
    return XlsxXml::placedFault(builder.part(), 1 + _lines + linesIn(_from, _faultAt), _fault);
}

qint64 XlsxSheetScanner::linesIn(const char *from, const char *to) const
{
    return XlsxXml::linesEnding(from, to, _end);
}

// Reads target[0] to target[3], so the caller must have four bytes. The fourth tells the
// declaration from longer targets such as "xml-stylesheet".
bool XlsxSheetScanner::isDeclaration(const char *target) const
{
    // The target "xml" is the declaration's in any case.
    return QByteArrayView(target, 3).compare("xml", Qt::CaseInsensitive) == 0 && (kSpace[uchar(target[3])] || target[3] == '?');
}

// On Step::ok, at stands on the '>' or '/' that ends the attributes, for the caller to judge. On
// any other step the tag is given up or read again, and the values collected so far do not count.
XlsxSheetScanner::Step XlsxSheetScanner::readAttributes(const char *&at)
{
    // A null view means the attribute is absent. An empty value such as r="" has a non-null start,
    // so it still counts as given and keeps a repeated one out.
    _attributes.fill(QByteArrayView());
    const char *const end = _end;
    const char *p = at;
    for (;;) {
        const char *colon = nullptr;
        const char *nameFrom = nullptr;
        const char *nameTo = nullptr;
        char quote = '"';
        // Matches a one-letter name with one blank before it and a double quote after '='. Every
        // other form, longer names included, takes the branch below, which accepts the same text
        // with the same meaning.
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
                return fault(p, "attributes without white space between them");
            nameFrom = p;
            nameTo = nameEnd(p, end, colon);
            if (nameTo == end)
                return Step::incomplete; // the name may go on
            if (nameTo == nameFrom || !kStartsName[uchar(*nameFrom)])
                return fault(nameFrom, "an attribute without a valid name");
            p = skipSpaces(nameTo, end);
            if (p == end)
                return Step::incomplete;
            if (*p != '=')
                return fault(p, "an attribute without its value");
            p = skipSpaces(p + 1, end);
            if (p == end)
                return Step::incomplete;
            quote = *p;
            if (quote != '"' && quote != '\'')
                return fault(p, "an attribute's value without quotes");
            ++p;
        }
        const char *const valueFrom = p;
        // References and white space the value reads as a blank are resolved apart.
        bool plain = true;
        // No answer and a null answer both lead to the loop, which starts over at the value's
        // first byte.
        if (const auto quoted = shortValueEnd(p, end, quote); quoted && *quoted) {
            p = *quoted;
        } else {
            for (;;) {
                while (p < end && !kEndsValue[uchar(*p)])
                    ++p;
                if (p == end)
                    return Step::incomplete;
                if (*p == quote)
                    break;
                if (*p == '<')
                    return fault(p, "a '<' in an attribute's value");
                // The other kind of quote may stand in a value, as in "it's", and needs no
                // decoding; the bytes left over are a reference, a tab or a line end, which do.
                if (*p != '"' && *p != '\'')
                    plain = false;
                ++p;
            }
        }
        QByteArrayView value(valueFrom, p - valueFrom);
        ++p;
        const QByteArrayView name(nameFrom, nameTo - nameFrom);
        const QByteArrayView local = colon ? QByteArrayView(colon + 1, nameTo - colon - 1) : name;
        // A namespace declaration such as xmlns:r has the local name r and would otherwise be
        // taken for the cell's reference.
        const bool declaration = name.size() >= 5 && std::memcmp(nameFrom, "xmlns", 5) == 0;
        // The first of repeated attributes counts.
        const int slot = declaration ? -1 : named(local, "r") ? kR : named(local, "t") ? kT : named(local, "s") ? kS
            : named(local, "ref") ? kRef : -1;
        const bool kept = slot >= 0 && !_attributes[size_t(slot)].data();
        if (!plain) {
            // Values that are not kept are decoded too, into a spare buffer, so that a bad
            // reference is a fault in whichever attribute it stands.
            QByteArray &into = kept ? _resolved[size_t(slot)] : _other;
            into.resize(0);
            if (!decode(value, into, true))
                return fault(valueFrom, kBadReference);
            value = QByteArrayView(into.constData(), into.size());
        }
        if (kept)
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

// When the marker is not found _p stays where it was, and the caller reports the markup as
// incomplete.
bool XlsxSheetScanner::skipPast(const char *marker)
{
    const QByteArrayView rest(_p, _end - _p);
    const qsizetype at = rest.indexOf(QByteArrayView(marker));
    if (at < 0)
        return false;
    _p += at + qsizetype(strlen(marker));
    return true;
}
