#pragma once

// What the reader tests share: a sheet as text, files as bytes, and workbooks written by hand.
#include "dataimport/ExcelData.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

// A sheet as lines of cells joined by "|", an absent cell written as "~".
inline QStringList render(const ExcelSheet &sheet)
{
    QStringList lines;
    for (const ExcelRow &row : sheet.rows) {
        QStringList cells;
        for (const auto &c : row.rowCells)
            cells << (c ? *c : QStringLiteral("~"));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// A sheet's lines as openpyxl's grid shows them: an empty text is no value there, a row
// ends at its last value and the sheet at its last row with one.
inline QStringList shown(const ExcelSheet &sheet)
{
    QStringList lines;
    for (const ExcelRow &row : sheet.rows) {
        QStringList cells;
        for (const auto &c : row.rowCells)
            cells << (c && !c->isEmpty() ? *c : QStringLiteral("~"));
        while (!cells.isEmpty() && cells.last() == QLatin1String("~"))
            cells.removeLast();
        lines << cells.join(QLatin1Char('|'));
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A ZIP archive of the parts, in order, written by the archive library alone.
inline QByteArray zipOfParts(const std::vector<std::pair<QString, QByteArray>> &parts)
{
    QByteArray archive;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(bytes) != bytes.size())
            return {};
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0 ? archive : QByteArray();
}

// A workbook whose sheets all show one part holding the given bytes, with the given shared
// strings part, written without a spreadsheet writer so that the parts can take any form.
// `more` adds parts (a styles part), or replaces the workbook's own.
inline QByteArray workbookWithSheetPart(const QByteArray &sheet, const QByteArray &sharedStrings = {}, int sheets = 1,
                                        const std::vector<std::pair<QString, QByteArray>> &more = {})
{
    QByteArray sheetList;
    for (int i = 1; i <= sheets; ++i)
        sheetList += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i)
            + "\" r:id=\"rId1\"/>";
    std::vector<std::pair<QString, QByteArray>> parts = {
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
         + sheetList + R"(</sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
         R"(Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    if (!sharedStrings.isEmpty())
        parts.push_back({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    for (const auto &part : more) {
        auto same = std::find_if(parts.begin(), parts.end(), [&part](const auto &p) { return p.first == part.first; });
        if (same != parts.end())
            same->second = part.second;
        else
            parts.push_back(part);
    }
    // The package's own parts, which other readers (openpyxl) look the workbook up by.
    const std::vector<std::pair<QString, QByteArray>> kinds = {
        {QStringLiteral("xl/workbook.xml"), "sheet.main+xml"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), "worksheet+xml"},
        {QStringLiteral("xl/sharedStrings.xml"), "sharedStrings+xml"},
        {QStringLiteral("xl/styles.xml"), "styles+xml"}};
    QByteArray types = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                       R"(<Default Extension="xml" ContentType="application/xml"/>)"
                       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
    for (const auto &[name, kind] : kinds)
        if (std::any_of(parts.begin(), parts.end(), [&name](const auto &p) { return p.first == name; }))
            types += "<Override PartName=\"/" + name.toUtf8()
                + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml." + kind + "\"/>";
    parts.push_back({QStringLiteral("[Content_Types].xml"), types + "</Types>"});
    parts.push_back({QStringLiteral("_rels/.rels"),
                     R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
                     R"(Target="xl/workbook.xml"/></Relationships>)"});
    return zipOfParts(parts);
}

// The runs of rich text ("<r><t>0</t></r><r><t>1</t></r>..."), one digit each, and the
// text they join to: a small part that a reader joining them badly takes long over.
constexpr int kManyRuns = 1'000'000;

inline QByteArray manyRuns(int runs)
{
    QByteArray xml;
    xml.reserve(qsizetype(runs) * 15);
    for (int i = 0; i < runs; ++i)
        xml += QByteArrayLiteral("<r><t>") + char('0' + i % 10) + QByteArrayLiteral("</t></r>");
    return xml;
}

inline QString manyRunsText(int runs)
{
    QString text;
    text.reserve(runs);
    for (int i = 0; i < runs; ++i)
        text += QChar(u'0' + i % 10);
    return text;
}
