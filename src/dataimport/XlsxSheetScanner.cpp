#include "XlsxSheetScanner.h"

#include <cctype>
#include <cstring>

XlsxSheetScanner::Outcome XlsxSheetScanner::scan(const char *from, const char *to, bool last, const char *&consumed,
                                                 XlsxSheetBuilder &builder, std::optional<Error> &error)
{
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
        const char *lt = static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt)
            lt = _end;
        if (_depth == 0 && !onlySpace(_p, lt))
            return Outcome::general; // text outside the root
        if (_capture != Capture::none)
            captured().append(_p, lt - _p);
        _p = lt;
        if (_p == _end)
            break;
        const char *markup = _p;
        switch (readMarkup(builder, error)) {
        case Step::ok:
            continue;
        case Step::refused:
            return Outcome::done;
        case Step::incomplete:
            if (!last) {
                consumed = markup;
                return Outcome::more;
            }
            return Outcome::general;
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

QByteArrayView XlsxSheetScanner::localName(QByteArrayView name)
{
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

XlsxSheetScanner::Step XlsxSheetScanner::readMarkup(XlsxSheetBuilder &builder, std::optional<Error> &error)
{
    ++_p;
    if (_p == _end)
        return Step::incomplete;
    if (*_p == '?')
        return skipPast("?>") ? Step::ok : Step::incomplete;
    if (*_p == '!') {
        if (_end - _p < 3)
            return Step::incomplete;
        if (_p[1] == '-' && _p[2] == '-')
            return skipPast("-->") ? Step::ok : Step::incomplete;
        return Step::general; // CDATA or a document type
    }
    if (*_p == '/') {
        ++_p;
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        if (const Step s = expect('>'); s != Step::ok)
            return s;
        if (_depth == 0)
            return Step::general;
        const std::string &open = _stack[size_t(--_depth)];
        if (QByteArrayView(open.data(), qsizetype(open.size())) != name)
            return Step::general;
        return endElement(builder, error);
    }
    QByteArrayView name;
    if (const Step s = readName(name); s != Step::ok)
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
    if (_depth == int(_stack.size()))
        _stack.emplace_back();
    _stack[size_t(_depth)].assign(name.data(), size_t(name.size()));
    ++_depth;
    if (const Step s = startElement(localName(name), builder, error); s != Step::ok)
        return s;
    if (empty) {
        --_depth;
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
        if (name == "row") {
            error = builder.startRow(attribute("r"));
            return error ? Step::refused : Step::ok;
        }
        if (name == "c") {
            _cellDepth = _depth;
            _cell = XlsxCellRecord{};
            keep(attribute("r"), _ref);
            keep(attribute("t"), _type);
            keep(attribute("s"), _style);
            _cell.ref = _ref;
            _cell.type = _type;
            _cell.style = _style;
        }
        return Step::ok;
    }
    const int level = _depth - _cellDepth; // 1: a child of the cell
    if (_skipDepth > 0)
        return Step::ok;
    if (level == 1 && name == "v")
        startCapture(Capture::value);
    else if (level == 1 && name == "f")
        startCapture(Capture::formula);
    else if (level == 1 && name == "is")
        _inInline = true;
    else if (_inInline && level == 2 && name == "t" && !_cell.inlineText)
        startCapture(Capture::inlineText);
    else if (_inInline && level == 2 && name == "r")
        _inRun = true;
    else if (_inRun && level == 3 && name == "t" && !_cell.inlineText)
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
        QByteArray &text = captured();
        if (text.contains('&') || text.contains('\r')) {
            if (!decode(text, _decoded))
                return Step::general;
            std::swap(text, _decoded);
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
    captured().resize(0); // keeps its buffer for the next value
}

bool XlsxSheetScanner::decode(const QByteArray &raw, QByteArray &out)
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

QByteArrayView XlsxSheetScanner::attribute(const char *name) const
{
    for (const auto &a : _attributes)
        if (a.first == name)
            return a.second;
    return {};
}

void XlsxSheetScanner::keep(QByteArrayView text, QByteArray &into)
{
    into.resize(0);
    into.append(text);
}

XlsxSheetScanner::Step XlsxSheetScanner::readAttributes()
{
    _attributes.clear();
    for (;;) {
        const bool spaced = skipSpace();
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '>' || *_p == '/')
            return Step::ok;
        if (!spaced)
            return Step::general;
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        if (const Step s = expect('='); s != Step::ok)
            return s;
        skipSpace();
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '"' && *_p != '\'')
            return Step::general;
        const char quote = *_p++;
        const char *close = static_cast<const char *>(memchr(_p, quote, size_t(_end - _p)));
        if (!close)
            return Step::incomplete;
        const QByteArrayView value(_p, close - _p);
        if (value.contains('&') || value.contains('<') || value.contains('\r') || value.contains('\n')
            || value.contains('\t'))
            return Step::general; // references and normalised white space: the general reader
        _p = close + 1;
        const QByteArrayView local = localName(name);
        if ((local == "r" || local == "t" || local == "s") && !name.startsWith("xmlns"))
            _attributes.push_back({local, value});
    }
}

XlsxSheetScanner::Step XlsxSheetScanner::readName(QByteArrayView &name)
{
    const char *start = _p;
    while (_p < _end) {
        const uchar c = uchar(*_p);
        if (c == '>' || c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<'
            || c == '"' || c == '\'')
            break;
        ++_p;
    }
    if (_p == _end)
        return Step::incomplete; // the name may go on
    name = QByteArrayView(start, _p - start);
    if (name.isEmpty())
        return Step::general;
    const uchar first = uchar(name[0]);
    return first >= 0x80 || std::isalpha(first) || first == '_' || first == ':' ? Step::ok : Step::general;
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
    const char *start = _p;
    while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
        ++_p;
    return _p != start;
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
