// The sheet, shared strings and styles parts of a workbook, without their archive: the
// input is the three parts separated by NUL bytes (which XML never holds).
#include "FuzzTarget.h"

#include "dataimport/XlsxReader.h"
#include "dataimport/XlsxSharedStrings.h"

#include <QBuffer>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The general reader waits for the rest of a letter whose first bytes end the part, and at the
// end drops them unread; the scanner reads them as the text after the root they are.
bool endsMidLetter(const QByteArray &part)
{
    qsizetype lead = part.size() - 1;
    while (lead >= 0 && part.size() - lead <= 4 && (uchar(part[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return false;
    const uchar c = uchar(part[lead]);
    const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return part.size() - lead < length;
}

// A declaration XML's grammar does not take (the general reader also takes namespaces declared
// in it and a pseudo-attribute twice): the scanner refuses it, whatever that reader does. XML's
// white space is these four bytes alone.
bool hasMalformedDeclaration(const QByteArray &part)
{
    const QByteArray head = part.startsWith("\xEF\xBB\xBF") ? part.mid(3) : part;
    if (!head.startsWith("<?xml") || head.size() < 6 || !QByteArrayView(" \t\r\n").contains(head[5]))
        return false;
    static const QRegularExpression grammar(QStringLiteral(
        R"x(^<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(?:"1\.0"|'1\.0'))x"
        R"x((?:[ \t\r\n]+encoding[ \t\r\n]*=[ \t\r\n]*(?:"[A-Za-z][A-Za-z0-9._\-]*"|'[A-Za-z][A-Za-z0-9._\-]*'))?)x"
        R"x((?:[ \t\r\n]+standalone[ \t\r\n]*=[ \t\r\n]*(?:"(?:yes|no)"|'(?:yes|no)'))?[ \t\r\n]*\?>)x"));
    return !grammar.match(QString::fromLatin1(head.left(300))).hasMatch();
}

// The in-place scanner of the shared strings, cut into small pieces, reads what the general
// reader reads, the same strings, and refuses what it refuses.
void compareSharedStringReaders(QByteArray part)
{
    QByteArray copy = part;
    QBuffer whole(&copy);
    whole.open(QIODevice::ReadOnly);
    const auto reference = XlsxSharedStrings::read(whole);
    QBuffer device(&part);
    device.open(QIODevice::ReadOnly);
    const auto scanned = XlsxSharedStrings::scan(device, 5);
    if (hasMalformedDeclaration(part)) {
        if (scanned) {
            std::fprintf(stderr, "the shared strings scanner reads a declaration XML does not take\n");
            std::abort();
        }
        return;
    }
    // The general reader takes an attribute's name with characters no XML name holds (it drops
    // control characters, keeps signs such as "$@^`{}~", any letter beyond ASCII, and in a part
    // of another encoding the mark its decoder puts in for a byte it has no letter for); the
    // scanner refuses it. With such a byte in the part the scanner may refuse what that reader
    // reads.
    static const QRegularExpression otherEncoding(QStringLiteral("^[^>]*encoding=[\"'](?!utf-?8[\"'])"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const bool loose = std::any_of(part.begin(), part.end(), [](char c) {
        return (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || uchar(c) == 0x7F
            || QByteArrayView("$@\\^`{|}~*+,%()").contains(c);
    }) || (!scanned && scanned.error().endsWith(QLatin1String(": a name that is not valid"))
           && (otherEncoding.match(QString::fromLatin1(part.left(200))).hasMatch()
               || std::any_of(part.begin(), part.end(), [](char c) { return uchar(c) >= 0x80; })))
        || (!scanned && endsMidLetter(part));
    const bool same = (bool(scanned) == bool(reference) || (loose && !scanned))
        && (!scanned || !reference
            || ((*scanned)->bytes == (*reference)->bytes && (*scanned)->starts == (*reference)->starts));
    if (!same) {
        const auto said = [](const auto &read) {
            return read ? QByteArray("read ") + QByteArray::number(qsizetype((*read)->starts.size())) + " strings"
                        : read.error().toUtf8();
        };
        std::fprintf(stderr, "the shared strings scanner and the general reader disagree\n  scanner: %s\n  reader: %s\n",
                     said(scanned).constData(), said(reference).constData());
        std::abort();
    }
}

// Where the in-place scanner of a worksheet part and the general reader both read it, they
// give the same rows. (The scanner takes some bytes that are not UTF-8 in markup it skips,
// which the general reader refuses.)
void compareSheetScanners(const QByteArray &sheet, const QByteArray &sharedStrings, const QByteArray &styles)
{
    const auto fast = XlsxReader::readSheetParts(sheet, sharedStrings, styles, XlsxReader::Scanner::fast);
    const auto reference = XlsxReader::readSheetParts(sheet, sharedStrings, styles, XlsxReader::Scanner::reference);
    if (!fast || !reference)
        return;
    bool same = fast->size() == reference->size();
    for (size_t r = 0; same && r < fast->size(); ++r) {
        const ExcelCells &a = (*fast)[r].rowCells;
        const ExcelCells &b = (*reference)[r].rowCells;
        same = a.size() == b.size();
        for (size_t c = 0; same && c < a.size(); ++c)
            same = a[c] == b[c];
    }
    if (!same) {
        std::fprintf(stderr, "the sheet scanner and the general reader give different rows\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
    const auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QByteArray(); };
    compareSheetScanners(part(0), part(1), part(2));
    compareSharedStringReaders(part(1));
    return 0;
}
