/*
 * Turns the bytes of an XLSX archive into sheets of rows by one of two routes: scanners that take
 * parts as they are inflated, or the general XML reader. A reading opens the ZIP, takes the shared
 * strings and styles first, then the list of sheets, then each sheet's part. The strings, styles,
 * date system and one budget reach the sheets through a shared context. Both routes hand their
 * cells to an XlsxSheetBuilder, so they differ in how markup is read and not in how rows are
 * built. The first error ends the reading without a partial result.
 */
#include "XlsxReader.h"

#include "ExcelBudget.h"
#include "XlsxArchive.h"
#include "XlsxCellText.h"
#include "XlsxCompoundFile.h"
#include "XlsxMarkupCheck.h"
#include "XlsxMarkupScanner.h"
#include "XlsxSharedStrings.h"
#include "XlsxSheetBuilder.h"
#include "XlsxSheetScanner.h"
#include "XlsxStyles.h"
#include "XlsxUtf8Part.h"
#include "XlsxXml.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace {

using XlsxSharedStrings::Strings;

// "xl/worksheets/sheet1.xml" from a relationship target of the workbook part.
QString resolveTarget(const QString &target)
{
    // A target with a leading slash counts from the archive's root and is otherwise taken as it
    // stands: "/xl/worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // Other targets count from the folder "xl": "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", "../custom/a.xml" gives "custom/a.xml", and an empty target
    // gives just "xl".
    QStringList parts = QStringLiteral("xl").split(QLatin1Char('/'));
    for (const QString &p : target.split(QLatin1Char('/'))) {
        // A ".." with no folder left to leave is ignored, so a path cannot climb above the
        // archive's root. Empty segments, as from a doubled slash, and "." add nothing.
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// A sheet's shown name and the archive path of its part. Several sheets may carry the same path.
struct SheetRef {
    QString name;
    QString part;
};

// The sheets keep the order in which they were found, which becomes the order of the result. The
// date system stays 1900 unless the workbook part says otherwise.
struct WorkbookInfo {
    std::vector<SheetRef> sheets;
    bool date1904 = false;
};

// The workbook part and its relations read by the general XML reader, the reference.
Result<WorkbookInfo> readWorkbookXml(XlsxArchive &archive)
{
    auto relsPart = archive.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!relsPart)
        return Error{relsPart.error()};
    auto bookPart = archive.part(QStringLiteral("xl/workbook.xml"));
    if (!bookPart)
        return Error{bookPart.error()};
    // A failure to read has already returned its own error, so a null here means that the archive
    // lacks the part. Either one missing makes the workbook unreadable, since neither is of use
    // alone.
    if (!*bookPart || !*relsPart)
        return Error{QStringLiteral("the archive holds no workbook")};
    // Both parts pass the markup check before the general reader sees either of them.
    if (auto refused = XlsxMarkupCheck::check(QStringLiteral("xl/_rels/workbook.xml.rels"), **relsPart))
        return *refused;
    if (auto refused = XlsxMarkupCheck::check(QStringLiteral("xl/workbook.xml"), **bookPart))
        return *refused;

    // Relationship id to archive path. It must be filled before the workbook part is read, as a
    // sheet there carries only the id. A repeated id keeps its last target.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(**relsPart);
        while (!xml.atEnd()) {
            if (XlsxXml::readNext(xml) == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
                const auto a = xml.attributes();
                targets.insert(XlsxXml::attribute(a, QLatin1String("Id")).toString(),
                               resolveTarget(XlsxXml::attribute(a, QLatin1String("Target")).toString()));
            }
        }
        // atEnd() is true after an error as well as at the end of the document, so only hasError()
        // tells a whole part from a broken one.
        if (xml.hasError())
            return Error{XlsxXml::error(QStringLiteral("xl/_rels/workbook.xml.rels"), xml)};
    }

    WorkbookInfo info;
    QXmlStreamReader xml(**bookPart);
    while (!xml.atEnd()) {
        if (XlsxXml::readNext(xml) != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = XlsxXml::attribute(xml.attributes(), QLatin1String("date1904"));
            // Only "1" and "true" select the 1904 date system; other values leave 1900.
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const auto a = xml.attributes();
            QString relId;
            // The relationship id is told from a plain "id" by having a namespace. The prefix is
            // not looked at, because a writer may choose it freely.
            for (const auto &at : a)
                if (at.name() == QLatin1String("id") && !at.namespaceUri().isEmpty())
                    relId = at.value().toString();
            // value() gives an empty string for an unknown key, so a sheet whose id matches no
            // relationship ends the reading instead of being left out silently.
            const QString part = targets.value(relId);
            if (part.isEmpty())
                return Error{QStringLiteral("the sheet \"%1\" has no part").arg(XlsxXml::attribute(a, QLatin1String("name")))};
            info.sheets.push_back({XlsxXml::attribute(a, QLatin1String("name")).toString(), part});
        }
    }
    if (xml.hasError())
        return Error{XlsxXml::error(QStringLiteral("xl/workbook.xml"), xml)};
    return info;
}

// A missing attribute and an empty one both come out as an empty string, so callers cannot tell
// them apart by isEmpty().
QString textOf(const std::optional<QByteArrayView> &value) { return value ? QString::fromUtf8(*value) : QString(); }

// The workbook's relationships: each one's id and the part it names.
class RelationsScanner : public XlsxMarkupScanner {
public:
    RelationsScanner() : XlsxMarkupScanner(QStringLiteral("xl/_rels/workbook.xml.rels")) {}
    QHash<QString, QString> targets;

protected:
    // The strings put in the map are copies made by textOf, so nothing in it points into the
    // scanner's buffers once the call returns. As in the reference, a repeated id keeps its last
    // target.
    Step startElement(QByteArrayView local, const std::vector<Attribute> &attributes, std::optional<Error> &) override
    {
        if (local == "Relationship")
            targets.insert(textOf(attribute(attributes, "Id")), resolveTarget(textOf(attribute(attributes, "Target"))));
        return Step::ok;
    }
    Step endElement(QByteArrayView, std::optional<Error> &) override { return Step::ok; }
};

// The workbook part: its sheets in order, each with the part its relationship names, and its
// date system.
class WorkbookScanner : public XlsxMarkupScanner {
public:
    // The map has to be complete before the scan starts, since each sheet is looked up the moment
    // its element is met.
    explicit WorkbookScanner(const QHash<QString, QString> &targets)
        : XlsxMarkupScanner(QStringLiteral("xl/workbook.xml")), _targets(targets)
    {
    }
    WorkbookInfo info;

protected:
    Step startElement(QByteArrayView local, const std::vector<Attribute> &attributes, std::optional<Error> &error) override
    {
        if (local == "workbookPr") {
            // A missing attribute becomes a null view, which equals neither text, so the 1900
            // system stays.
            const QByteArrayView v = attribute(attributes, "date1904").value_or(QByteArrayView());
            info.date1904 = v == "1" || v == "true";
        } else if (local == "sheet") {
            // The relationship's id is the one attribute "id" of a namespace (the last, as read).
            QString relId;
            for (const Attribute &a : attributes)
                if (a.local == "id" && !a.namespaceUri.isEmpty())
                    relId = QString::fromUtf8(a.value);
            const QString name = textOf(attribute(attributes, "name"));
            const QString part = _targets.value(relId);
            // The error has to be set before Step::refused is returned, because the step alone
            // does not carry the cause. The wording matches that of readWorkbookXml.
            if (part.isEmpty()) {
                error = Error{QStringLiteral("the sheet \"%1\" has no part").arg(name)};
                return Step::refused;
            }
            info.sheets.push_back({name, part});
        }
        return Step::ok;
    }
    Step endElement(QByteArrayView, std::optional<Error> &) override { return Step::ok; }

private:
    // Held by reference, so the map's owner must outlive this scanner.
    const QHash<QString, QString> &_targets;
};

// A part of the archive read by a markup scanner as it is inflated; false when the archive
// holds no such part.
Result<bool> scanArchivePart(XlsxArchive &archive, const QString &name, XlsxMarkupScanner &scanner)
{
    auto file = archive.open(name, XlsxArchive::kMaxWholePartBytes);
    if (!file)
        return Error{file.error()};
    // A null file is no error here: whether the absent part matters is left to the caller.
    if (!*file)
        return false;
    const auto error = scanner.scanPart(**file, XlsxXml::kPieceBytes);
    // A damaged part is named as such rather than by the fault it leads to.
    if (auto damage = XlsxArchive::finish(**file, name))
        return *damage;
    // After an error the scanner may still hold what it gathered up to that point, so callers use
    // its results only when this function returns true.
    if (error)
        return *error;
    return true;
}

// Does by scanning what readWorkbookXml does with the general reader. The relationships come first
// because the workbook scanner resolves ids as it goes, and `relations` stays alive here for as
// long as `book` refers to its map.
Result<WorkbookInfo> readWorkbook(XlsxArchive &archive)
{
    const QString noWorkbook = QStringLiteral("the archive holds no workbook");
    RelationsScanner relations;
    const auto rels = scanArchivePart(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), relations);
    if (!rels)
        return Error{rels.error()};
    if (!*rels)
        return Error{noWorkbook};
    WorkbookScanner book(relations.targets);
    const auto read = scanArchivePart(archive, QStringLiteral("xl/workbook.xml"), book);
    if (!read)
        return Error{read.error()};
    if (!*read)
        return Error{noWorkbook};
    // A member of a local object is not moved on return by itself; std::move spares a copy of the
    // sheet list.
    return std::move(book.info);
}

// The reference route for a sheet. The outer loop looks for rows and cells by local name at any
// depth, and the inner loop consumes a whole cell, so the outer one never meets a cell's children.
// Everything goes to the builder in document order.
Result<std::vector<ExcelRow>> readSheetXml(const QString &partName, const QByteArray &xmlBytes,
                                           const XlsxSheetContext &ctx)
{
    if (auto refused = XlsxMarkupCheck::check(partName, xmlBytes))
        return *refused;
    XlsxSheetBuilder builder(partName, ctx);
    QXmlStreamReader xml(xmlBytes);

    while (!xml.atEnd()) {
        if (XlsxXml::readNext(xml) != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            // This only opens the row. Its cells arrive as later start elements of the same loop,
            // so the row's contents must not be skipped here.
            if (auto error = builder.startRow(XlsxXml::attribute(xml.attributes(), QLatin1String("r")).toUtf8()))
                return *error;
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const auto a = xml.attributes();
        const QByteArray ref = XlsxXml::attribute(a, QLatin1String("r")).toUtf8();
        const QByteArray type = XlsxXml::attribute(a, QLatin1String("t")).toUtf8();
        const QByteArray style = XlsxXml::attribute(a, QLatin1String("s")).toUtf8();
        // Unset means that the cell has no such element, which differs from an empty one: "<v/>"
        // sets `value` to an empty array. A repeated v or f replaces the earlier text, while
        // inline text is appended.
        std::optional<QByteArray> value, formula, inlineText;
        // Ends at the cell's own end tag. Each branch must read its child up to that child's end
        // tag, or the loop would lose its level and take a nested end for the cell's.
        while (xml.readNextStartElement()) {
            const QStringView child = xml.name();
            if (child == QLatin1String("v")) {
                value = xml.readElementText().toUtf8();
            } else if (child == QLatin1String("f")) {
                formula = xml.readElementText().toUtf8();
            } else if (child == QLatin1String("is")) {
                // The text and the runs, joined in place (a cell may hold a million runs);
                // phonetic guides are no part of it.
                const auto addText = [&xml, &inlineText] {
                    // Created at the first t, so an "is" without one leaves the inline text unset,
                    // while an empty t gives an empty text.
                    if (!inlineText)
                        inlineText.emplace();
                    inlineText->append(xml.readElementText().toUtf8());
                };
                // Two runs "<r><t>ab</t></r><r><t>cd</t></r>" give "abcd", the same as a single
                // "<t>abcd</t>".
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("t"))
                        addText();
                    else if (xml.name() == QLatin1String("r")) {
                        // Here "r" is a run of text. Only its t counts; its formatting is skipped.
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("t"))
                                addText();
                            else
                                xml.skipCurrentElement();
                        }
                    } else
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // An error stops readNextStartElement just as the cell's end does. Without this test a
        // half-read cell would reach the builder; the error itself is returned after the loop.
        if (xml.hasError())
            break;
        // Copies no text: the views point into the optionals above, which must live until addCell
        // returns.
        const auto view = [](const std::optional<QByteArray> &b) {
            return b ? std::optional<QByteArrayView>(*b) : std::nullopt;
        };
        if (std::optional<Error> error;
            !builder.addCell(XlsxCellRecord{ref, type, style, view(value), view(formula), view(inlineText)}, error))
            return *error;
    }
    // Tested before finish(), so the builder completes its rows only for a part that was read to
    // its end.
    if (xml.hasError())
        return Error{XlsxXml::error(partName, xml)};
    return builder.finish();
}

// A worksheet part scanned in place as it is inflated, in UTF-8 whatever its encoding.
Result<std::vector<ExcelRow>> scanPart(const QString &partName, QIODevice &device, const XlsxSheetContext &ctx,
                                       qsizetype pieceBytes = XlsxXml::kPieceBytes)
{
    // Builder and scanner live outside the callback because they carry their state from one piece
    // to the next, where a cell may begin in one and end in another.
    XlsxSheetBuilder builder(partName, ctx);
    XlsxSheetScanner scanner;
    std::optional<Error> error;
    // Errors come by two ways: a refusal is returned by scanAsUtf8 itself, while the scanner
    // leaves its own in `error`. The callback's true means that the scanner wants more bytes. Both
    // are tested before finish() is called.
    if (auto refused = XlsxUtf8Part::scanAsUtf8(device, partName, pieceBytes,
                                                [&](const char *from, const char *to, bool last, const char *&consumed) {
                                                    return scanner.scan(from, to, last, consumed, builder, error)
                                                        == XlsxSheetScanner::Outcome::more;
                                                }))
        return *refused;
    if (error)
        return *error;
    return builder.finish();
}

// A worksheet part held whole, as tests and fuzzing give it.
Result<std::vector<ExcelRow>> readSheet(const QString &partName, const QByteArray &xmlBytes, const XlsxSheetContext &ctx,
                                        XlsxReader::Scanner scanner, qsizetype pieceBytes)
{
    // The reference takes the array whole, so the piece size has no effect on it.
    if (scanner == XlsxReader::Scanner::reference)
        return readSheetXml(partName, xmlBytes, ctx);
    // QBuffer wants a pointer to a non-const array. The copy shares its bytes with the original as
    // long as neither is written to.
    QByteArray copy = xmlBytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    // Zero or less selects the default size. A small size makes markup fall across pieces, and the
    // rows should not depend on it.
    return scanPart(partName, device, ctx, pieceBytes > 0 ? pieceBytes : XlsxXml::kPieceBytes);
}

// A worksheet part of the archive, inflated piece by piece as it is scanned, or given whole to
// the general reader (the reference).
Result<std::vector<ExcelRow>> readSheet(XlsxArchive &archive, const QString &partName, const QString &sheetName,
                                        const XlsxSheetContext &ctx, XlsxReader::Scanner scanner)
{
    // The general reader route needs the part inflated whole, since the markup check and the
    // parser each go over the same array.
    if (scanner == XlsxReader::Scanner::reference) {
        auto part = archive.part(partName);
        if (!part)
            return Error{part.error()};
        // A listed sheet without its part is an error, unlike absent shared strings or styles,
        // which a workbook can do without.
        if (!*part)
            return Error{QStringLiteral("the sheet \"%1\" is missing from the archive").arg(sheetName)};
        return readSheetXml(partName, **part, ctx);
    }
    auto file = archive.open(partName);
    if (!file)
        return Error{file.error()};
    if (!*file)
        return Error{QStringLiteral("the sheet \"%1\" is missing from the archive").arg(sheetName)};
    auto scanned = scanPart(partName, **file, ctx);
    // A damaged part is named as such rather than by the fault it leads to.
    if (auto damage = XlsxArchive::finish(**file, partName))
        return *damage;
    return scanned;
}


// The shared strings, read as they are inflated (by the general reader for the reference):
// only the strings are held. None when the workbook has no such part.
Result<Strings> readSharedStrings(XlsxArchive &archive, XlsxReader::Scanner scanner)
{
    // The path is fixed; the workbook's relationships are not consulted for it.
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    auto file = archive.open(name);
    if (!file)
        return Error{file.error()};
    if (!*file)
        return Strings();
    // Both routes read from the device here, so even the reference does not hold this part's XML
    // as one array.
    auto read = scanner == XlsxReader::Scanner::fast ? XlsxSharedStrings::scan(**file) : XlsxSharedStrings::read(**file);
    // A part refused as too large is not inflated to its end; a damaged part is named as
    // such rather than by the XML fault it leads to.
    if (!read && (ExcelBudget::isTooLarge(read.error()) || XlsxMarkupCheck::refuses(read.error())))
        return Error{read.error()};
    if (auto damage = XlsxArchive::finish(**file, name))
        return *damage;
    return read;
}

// The styles part; empty styles when the workbook has none.
Result<XlsxStyles> readStyles(XlsxArchive &archive, XlsxReader::Scanner scanner)
{
    const QString name = QStringLiteral("xl/styles.xml");
    if (scanner == XlsxReader::Scanner::reference) {
        auto part = archive.part(name);
        if (!part)
            return Error{part.error()};
        // The reference parses the inflated array, while the scan below works on the open device.
        return *part ? XlsxStyles::read(**part) : XlsxStyles();
    }
    auto file = archive.open(name, XlsxArchive::kMaxWholePartBytes);
    if (!file)
        return Error{file.error()};
    if (!*file)
        return XlsxStyles();
    auto read = XlsxStyles::scan(**file);
    // Called whether the scan succeeded or not, so damage found while inflating takes precedence
    // over an error in the styles.
    if (auto damage = XlsxArchive::finish(**file, name))
        return *damage;
    return read;
}

// Message and marker at once: isEncrypted compares an error with this whole text, so nothing may
// be added to it where it is returned.
constexpr char kEncrypted[] =
    "the file is an encrypted workbook (saved with a password), which is read only once saved without one";

// The digits just before ".xml": "xl/worksheets/sheet12.xml" gives 12. A name without such digits
// gives 0, as does a number too large for an int.
int partNumber(const QString &name)
{
    // Static, so the pattern is built once although sorting calls this function again and again.
    static const QRegularExpression digits(QStringLiteral("(\\d+)\\.xml$"));
    const auto m = digits.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

// ExcelBudget both builds this message and recognises it for isTooLarge, so the wording is kept in
// one place.
QString XlsxReader::tooLargeMessage(const QString &part, qint64 cells)
{
    return ExcelBudget::tooLargeMessage(part, QStringLiteral("the used ranges span more than %1 cells").arg(cells));
}

bool XlsxReader::isTooLarge(const QString &error) { return ExcelBudget::isTooLarge(error); }

bool XlsxReader::isDocumentTypeRefusal(const QString &error)
{
    // Compared by its ending, so the text in front of it may differ from error to error.
    return error.endsWith(QLatin1String(XlsxXml::kDocumentTypeRefused));
}

bool XlsxReader::isEncrypted(const QString &error) { return error == QLatin1String(kEncrypted); }

bool XlsxReader::isInflatedTooFar(const QString &error) { return XlsxArchive::isInflatedTooFar(error); }

bool XlsxReader::isBeyondAnyWorkbook(const QString &error)
{
    // Document types are taken out, so this test and isDocumentTypeRefusal never both hold for one
    // error.
    return XlsxMarkupCheck::refuses(error) && !isDocumentTypeRefusal(error);
}

QString XlsxReader::numberText(const QString &stored)
{
    // The XlsxCellText functions append to a UTF-8 array, so this wrapper and the two below start
    // with an empty one and convert it at the end.
    QByteArray text;
    XlsxCellText::appendNumberText(stored, text);
    return QString::fromUtf8(text);
}

std::optional<QString> XlsxReader::dateText(double days, bool date1904)
{
    QByteArray text;
    // On false, whatever may stand in `text` is dropped and the caller gets no value.
    if (!XlsxCellText::appendDateText(days, date1904, text))
        return std::nullopt;
    return QString::fromUtf8(text);
}

std::optional<QString> XlsxReader::timeText(double days, bool date1904)
{
    QByteArray text;
    if (!XlsxCellText::appendTimeText(days, date1904, text))
        return std::nullopt;
    return QString::fromUtf8(text);
}

// Reads one sheet from parts given directly, without an archive. An empty array for the strings or
// styles means that the part is absent, dates count from 1900, and the budget is fresh for each
// call.
Result<std::vector<ExcelRow>> XlsxReader::readSheetParts(const QByteArray &sheet, const QByteArray &sharedStrings,
                                                          const QByteArray &styles, Scanner scanner, qsizetype pieceBytes)
{
    Strings strings;
    if (!sharedStrings.isEmpty()) {
        QByteArray copy = sharedStrings;
        QBuffer part(&copy);
        part.open(QIODevice::ReadOnly);
        auto read = scanner == Scanner::fast ? XlsxSharedStrings::scan(part) : XlsxSharedStrings::read(part);
        if (!read)
            return Error{read.error()};
        strings = std::move(*read);
    }
    XlsxStyles formats;
    if (!styles.isEmpty()) {
        QByteArray copy = styles;
        QBuffer part(&copy);
        part.open(QIODevice::ReadOnly);
        // The reference takes the array itself, so the buffer serves the scan alone.
        auto read = scanner == Scanner::fast ? XlsxStyles::scan(part) : XlsxStyles::read(styles);
        if (!read)
            return Error{read.error()};
        formats = std::move(*read);
    }
    ExcelBudget budget;
    return readSheet(QStringLiteral("xl/worksheets/sheet1.xml"), sheet,
                     XlsxSheetContext{strings, formats, false, budget}, scanner, pieceBytes);
}

Result<std::vector<ExcelSheet>> XlsxReader::read(const QByteArray &bytes, Mode mode, Scanner scanner)
{
    // QBuffer keeps only a pointer, so the copy must stay alive until the reading returns.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    return read(buffer, mode, scanner);
}

Result<std::vector<ExcelSheet>> XlsxReader::read(QIODevice &archiveDevice, Mode mode, Scanner scanner)
{
    QuaZip zip(&archiveDevice);
    zip.setAutoClose(false); // the caller's device, which a second reading may use
    if (!zip.open(QuaZip::mdUnzip)) {
        // Asked only once the ZIP has failed to open: an encrypted workbook is a compound file and
        // no ZIP archive, and gets a message of its own.
        if (XlsxCompoundFile::isEncryptedPackage(archiveDevice))
            return Error{QLatin1String(kEncrypted)};
        return Error{QStringLiteral("the file is not an XLSX workbook (no ZIP archive)")};
    }
    XlsxArchive archive(zip, archiveDevice.size());

    // Strings and styles are read before any sheet because cells refer to them by index. They must
    // outlive the loop below.
    auto strings = readSharedStrings(archive, scanner);
    if (!strings)
        return Error{strings.error()};
    auto styles = readStyles(archive, scanner);
    if (!styles)
        return Error{styles.error()};

    WorkbookInfo book;
    if (mode == Mode::Workbook) {
        auto info = scanner == Scanner::fast ? readWorkbook(archive) : readWorkbookXml(archive);
        if (!info)
            return Error{info.error()};
        book = std::move(*info);
    } else {
        // In this mode the workbook part is not read: sheets are found by their paths, named after
        // their files, and dates stay in the 1900 system.
        QStringList parts;
        // 14 is the length of "xl/worksheets/". A further slash after it means a subfolder, so
        // "xl/worksheets/sheet2.xml" is taken and "xl/worksheets/old/sheet2.xml" is not.
        for (const QString &name : zip.getFileNameList())
            if (name.startsWith(QLatin1String("xl/worksheets/"), Qt::CaseInsensitive)
                && name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
                && !name.mid(14).contains(QLatin1Char('/')))
                parts << name;
        // By number, so that sheet2 comes before sheet10, which plain text order would reverse.
        // Equal numbers fall back to the name, which keeps the order definite.
        std::sort(parts.begin(), parts.end(), [](const QString &l, const QString &r) {
            return partNumber(l) != partNumber(r) ? partNumber(l) < partNumber(r) : l < r;
        });
        if (parts.isEmpty())
            return Error{QStringLiteral("the archive holds no worksheet")};
        // The last path segment without its four-letter ".xml", which the filter above made sure
        // of: "xl/worksheets/sheet3.xml" is named "sheet3".
        for (const QString &p : parts)
            book.sheets.push_back({p.section(QLatin1Char('/'), -1).chopped(4), p});
    }

    // One budget for the whole workbook: the context refers to it, so what each sheet uses adds
    // up.
    ExcelBudget budget;
    const XlsxSheetContext ctx{*strings, *styles, book.date1904, budget};
    std::vector<ExcelSheet> sheets;
    // A part that several sheets name is read once; each sheet shows its rows, which they
    // share, and counts against the budget as a sheet of its own.
    struct ReadPart {
        // An index and not a pointer, because `sheets` may move its elements as it grows.
        size_t sheet;
        qint64 cells, textBytes;
    };
    QHash<QString, ReadPart> readParts;
    for (const SheetRef &ref : book.sheets) {
        const QString key = ref.part.toCaseFolded(); // the archive finds parts so
        if (const auto read = readParts.constFind(key); read != readParts.constEnd()) {
            // A part of 400 cells named by three sheets counts 1200, although it is parsed once.
            if (auto error = budget.addCells(read->cells, ref.part))
                return *error;
            if (auto error = budget.addText(read->textBytes, ref.part))
                return *error;
            sheets.push_back(ExcelSheet{ref.name, sheets[read->sheet].rows});
            continue;
        }
        // The budget is a running total, so a copy taken beforehand gives the part's own share:
        // 1000 cells before and 1250 after record 250.
        const ExcelBudget before = budget;
        auto rows = readSheet(archive, ref.part, ref.name, ctx, scanner);
        if (!rows)
            return Error{rows.error()};
        // size() is the index the sheet will have, so this must come before the push_back below.
        readParts.insert(key, {sheets.size(), budget.cells() - before.cells(), budget.textBytes() - before.textBytes()});
        sheets.push_back(ExcelSheet{ref.name, std::move(*rows)});
    }
    return sheets;
}
