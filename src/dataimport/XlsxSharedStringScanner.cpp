#include "XlsxSharedStringScanner.h"

#include "ExcelBudget.h"
#include "XlsxCellText.h"
#include "XlsxSharedStrings.h"
#include "XlsxXml.h"

#include <algorithm>
#include <cstring>

namespace {

using XlsxXml::named;

// Appends in place: QByteArray's own append of outside bytes copies the whole array into a new
// one as it grows, which would hold the strings twice for a moment.
void append(QByteArray &out, const char *bytes, qsizetype n)
{
    if (out.capacity() - out.size() < n)
        out.reserve(std::max(out.size() + n, 2 * out.capacity()));
    out.append(bytes, n);
}

} // namespace

XlsxSharedStringScanner::XlsxSharedStringScanner(ExcelSharedStrings &strings, qsizetype partBytes)
    : XlsxMarkupScanner(QStringLiteral("xl/sharedStrings.xml")), _strings(strings), _partBytes(partBytes)
{
}

std::optional<XlsxMarkupScanner::Step> XlsxSharedStringScanner::readShortcut(const char *markup,
                                                                            std::optional<Error> &error)
{
    constexpr QByteArrayView kOpen = "<si><t>";
    constexpr QByteArrayView kClose = "</t></si>";
    const char *const end = this->end();
    if (_inItem || _textDepth > 0 || _skipDepth > 0 || !inRoot() || end - markup < kOpen.size()
        || std::memcmp(markup, kOpen.data(), size_t(kOpen.size())) != 0)
        return std::nullopt;
    const char *const text = markup + kOpen.size();
    const auto *const close = static_cast<const char *>(memchr(text, '<', size_t(end - text)));
    if (!close || end - close < kClose.size() || std::memcmp(close, kClose.data(), size_t(kClose.size())) != 0)
        return std::nullopt;
    _strings.bytes.resize(_strings.starts.back());
    // Markup by markup, a text that does not decode is placed where it goes wrong.
    if (decode(text, close, &_strings.bytes, Run::text))
        return std::nullopt;
    position() = close + kClose.size();
    if (overBudget()) {
        error = XlsxSharedStrings::tooLarge();
        return Step::refused;
    }
    _lastItemStart = _strings.starts.back();
    XlsxCellText::decodeEscapes(_strings.bytes, _strings.starts.back());
    _strings.starts.push_back(_strings.bytes.size());
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxSharedStringScanner::startElement(QByteArrayView name, const std::vector<Attribute> &attributes,
                                                              std::optional<Error> &)
{
    if (depth() == 1)
        if (const auto count = attribute(attributes, "uniqueCount"))
            reserveItems(*count);
    if (_skipDepth > 0)
        return Step::ok;
    if (named(name, "si")) {
        // An item inside an item starts afresh, as the general reader starts it.
        _inItem = true;
        _strings.bytes.resize(_strings.starts.back());
        _lastItemStart = _strings.starts.back();
    } else if (_inItem && (named(name, "rPh") || named(name, "phoneticPr"))) {
        _skipDepth = depth(); // phonetic guides are not part of the text
    } else if (_inItem && named(name, "t")) {
        _textDepth = depth();
    }
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxSharedStringScanner::endElement(QByteArrayView name, std::optional<Error> &error)
{
    const int closed = depth() + 1;
    if (_skipDepth > 0) {
        if (closed == _skipDepth)
            _skipDepth = 0;
        return Step::ok;
    }
    if (_textDepth > 0) {
        _textDepth = 0; // nothing opens inside a text, so this closes it
        return Step::ok;
    }
    if (!named(name, "si"))
        return Step::ok;
    if (_inItem) {
        XlsxCellText::decodeEscapes(_strings.bytes, _strings.starts.back());
        _inItem = false;
    } else {
        // The end of an item that a nested one closed already: the general reader adds the
        // text it read last once more.
        const qsizetype to = _strings.starts.back();
        const qsizetype from = std::min(_lastItemStart, to);
        const QByteArray again = _strings.bytes.mid(from, to - from);
        append(_strings.bytes, again.constData(), again.size());
    }
    _strings.starts.push_back(_strings.bytes.size());
    if (overBudget()) {
        error = XlsxSharedStrings::tooLarge();
        return Step::refused;
    }
    return Step::ok;
}

std::optional<Error> XlsxSharedStringScanner::afterText()
{
    return overBudget() ? std::optional<Error>(XlsxSharedStrings::tooLarge()) : std::nullopt;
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
