/*
 * Builds a minimal .xlsx package on disk from a short text description. The text is cut from the
 * outside in: into sheets, then name and rows, then cells, and each sheet becomes one worksheet
 * part. The workbook, relationship and content-type parts are gathered in the same pass, so their
 * numbers agree, and the ZIP archive is opened only once every part is ready in memory. Nothing
 * escapes the separators, so a cell's text can't hold "|", ";" or ",".
 */
#pragma once

// Workbooks written part by part, without a spreadsheet writer, so that a test says exactly
// which sheets and cells the file holds. A workbook is given as text: sheets joined by "|",
// each "name:" and rows joined by ";", each row cells joined by ",". An empty cell is left
// out of the part, as spreadsheet programs do.
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace RawWorkbook {

// Escapes &, <, > and the double quote, so the result fits both an attribute value (sheet names)
// and element text (cells).
inline QByteArray escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// Takes a zero-based column. The letters have no zero digit, hence the 1 taken off before each
// division: column 25 gives "Z", 26 gives "AA" and 27 gives "AB".
inline QByteArray columnLetters(int column)
{
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters;
}

inline QByteArray sheetPart(const QStringList &rows)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 0; r < rows.size(); ++r) {
        const QByteArray number = QByteArray::number(r + 1);
        xml += "<row r=\"" + number + "\">";
        // The split keeps empty fields, so a field's index is its column: "a,,b" in the first row
        // fills A1 and C1. An empty row still gets its <row> element, with no cells in it.
        const QStringList cells = rows[r].split(QLatin1Char(','));
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                xml += "<c r=\"" + columnLetters(c) + number + "\" t=\"inlineStr\"><is><t>" + escaped(cells[c])
                    + "</t></is></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// Returns false if the archive can't be created, a part can't be written whole, or closing reports
// an error.
inline bool write(const QString &path, const QString &workbook)
{
    const QStringList sheets = workbook.split(QLatin1Char('|'));
    QByteArray types = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                       R"(<Default Extension="xml" ContentType="application/xml"/>)"
                       R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    QByteArray list, rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    for (int i = 0; i < sheets.size(); ++i) {
        // Only the first colon divides name from rows, so later ones stay in the cells; every
        // sheet needs one.
        const qsizetype colon = sheets[i].indexOf(QLatin1Char(':'));
        // One number ties a sheet together: the second has sheetId 2, rId2 and sheet2.xml.
        const QByteArray n = QByteArray::number(i + 1);
        const QByteArray part = "xl/worksheets/sheet" + n + ".xml";
        list += "<sheet name=\"" + escaped(sheets[i].left(colon)) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet" + n + ".xml\"/>";
        types += "<Override PartName=\"/" + part
            + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        parts.emplace_back(part, sheetPart(sheets[i].mid(colon + 1).split(QLatin1Char(';'))));
    }
    parts.emplace_back("[Content_Types].xml", types + "</Types>");
    parts.emplace_back("_rels/.rels",
                       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
                       R"(</Relationships>)");
    parts.emplace_back("xl/workbook.xml",
                       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                           + list + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");

    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromUtf8(name))) || file.write(bytes) != bytes.size())
            return false;
        // The archive takes one entry at a time, so each is closed before the next opens.
        file.close();
    }
    zip.close();
    // Closing writes the archive's central directory, so the error is read only afterwards.
    return zip.getZipError() == 0;
}

} // namespace RawWorkbook
