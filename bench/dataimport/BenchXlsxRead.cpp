#include "BenchClock.h"
#include "BenchMemory.h"
#include "BenchSize.h"

#include "HostileWorkbooks.h"
#include "ReaderFixture.h"

#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefresh.h"
#include "dataimport/XlsxReader.h"
#include "model/ElTextStyle.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// Peak resident memory of this process in bytes since the last reset (Linux).
using BenchMemory::currentRssBytes;
using BenchMemory::peakRssBytes;
using BenchMemory::resetPeakRss;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The product list of libxlsxwriter: "rows" with inline strings (its streaming mode),
// "rows-shared" with a shared strings part, as most writers give it.
QString makeWorkbook(long rows, const QString &kind = QStringLiteral("rows"))
{
    const QString path = workDir().filePath(QStringLiteral("%1-%2.xlsx").arg(kind).arg(rows));
    if (QFileInfo::exists(path))
        return path;
    QProcess p;
    p.start(QStringLiteral(XLSX_FIXTURE_TOOL), {kind, path, QString::number(rows)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    return path;
}

// CPU seconds openpyxl takes to read every value of the workbook in its read-only mode, the
// best of `runs`; -1 when python3 or openpyxl is missing.
double openpyxlSeconds(const QString &path, int runs)
{
    const QString script = QStringLiteral(
        "import sys, time, openpyxl\n"
        "best = None\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t = time.process_time()\n"
        "    wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "    n = 0\n"
        "    for row in wb.worksheets[0].iter_rows(values_only=True):\n"
        "        n += len(row)\n"
        "    wb.close()\n"
        "    s = time.process_time() - t\n"
        "    best = s if best is None or s < best else best\n"
        "print(best)\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, QString::number(runs)});
    if (!p.waitForFinished(1800000) || p.exitCode() != 0)
        return -1;
    const QByteArray out = p.readAllStandardOutput().trimmed();
    // from_chars reads the C locale's decimal point, whatever the process's locale is.
    double s = -1;
    const auto [end, error] = std::from_chars(out.constData(), out.constData() + out.size(), s);
    return error == std::errc() && end == out.constData() + out.size() ? s : -1;
}

void readXlsx(benchmark::State &state, long rows, const QString &kind, bool withOpenpyxl)
{
    const QString path = makeWorkbook(rows, kind);
    if (path.isEmpty()) {
        state.SkipWithError("the fixture writer failed");
        return;
    }
    long long peakDelta = 0;
    size_t cells = 0;
    double best = -1;
    for (auto _ : state) {
        resetPeakRss();
        const long long before = currentRssBytes();
        const double started = benchThreadSeconds();
        auto data = ExcelImportPage::readExcelFromFile(path);
        const double took = benchThreadSeconds() - started;
        best = best < 0 ? took : std::min(best, took);
        const long long peak = peakRssBytes();
        if (!data) {
            state.SkipWithError("the workbook could not be read");
            return;
        }
        cells = 0;
        for (const auto &row : data->sheets.front().rows)
            cells += row.rowCells.size();
        benchmark::DoNotOptimize(data);
        data.reset();
        peakDelta = std::max(peakDelta, peak - before);
    }
    state.counters["rows"] = double(rows);
    state.counters["cells"] = double(cells);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_extra_MB"] = double(peakDelta) / (1024.0 * 1024.0);
    state.counters["cpu_s"] = best;
    if (withOpenpyxl) {
        // The same file read by openpyxl in the same run; the goal is ours at 0.05 of it or less.
        const double peer = openpyxlSeconds(path, benchSmall() ? 1 : 3);
        if (peer > 0) {
            state.counters["openpyxl_cpu_s"] = peer;
            state.counters["ours_over_openpyxl"] = best / peer;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// A template with five texts bound to the workbook's five columns, re-read as the editor's
// Refresh does it (without the pause that lets the overlay show). Without titles each column
// is checked against the pages its element shows, every cell of the sheet looked up once.
void reReadBound(benchmark::State &state, long rows, bool titled)
{
    const QString path = makeWorkbook(rows);
    if (path.isEmpty()) {
        state.SkipWithError("the fixture writer failed");
        return;
    }
    Template templ;
    templ.excelPath = path;
    templ.excelFirstRowAsHeader = titled;
    TemplateUtils::ElDataList elements;
    for (int c = 0; c < 5; ++c) {
        auto e = std::make_shared<ElData>(c + 1, ElementType::text);
        e->content = ElContent::adopt(std::make_shared<ElContent::ContentList>());
        e->style = std::make_unique<ElTextStyle>();
        e->style->sheetIndex = 0;
        e->style->excelIndex = c;
        e->excelPath = path;
        elements.push_back(e);
    }
    long long peakDelta = 0;
    for (auto _ : state) {
        resetPeakRss();
        const long long before = currentRssBytes();
        auto data = ExcelImportPage::readExcelFromFile(path);
        if (!data) {
            state.SkipWithError("the workbook could not be read");
            return;
        }
        data->path = path;
        bool ok = false;
        TemplateUtils::changeElData(elements, *data, templ, titled,
                                    [&ok](RefreshExcelType type, const QString &, const auto &) {
                                        ok = type == RefreshExcelType::success;
                                    });
        data.reset();
        peakDelta = std::max(peakDelta, peakRssBytes() - before);
        if (!ok || long(elements.front()->content.contents->size()) != rows + (titled ? 0 : 1)) {
            state.SkipWithError("the pages were not refreshed");
            return;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_extra_MB"] = double(peakDelta) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * rows);
}

// One cell of many runs read by each reader: as an inline text (the sheet's scanner, or the
// general XML reader the tests compare it with) and as a shared string (the strings' scanner,
// or the general reader that takes every part that scanner leaves).
void readManyRuns(benchmark::State &state, long runs, bool shared, XlsxReader::Scanner scanner)
{
    const QByteArray start = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheetData><row r=\"1\">");
    const QByteArray end = QByteArrayLiteral("</row></sheetData></worksheet>");
    QByteArray sheet, strings;
    if (shared) {
        sheet = start + R"(<c r="A1" t="s"><v>0</v></c>)" + end;
        strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                  "spreadsheetml/2006/main\"><si>"
            + manyRuns(int(runs)) + "</si></sst>";
    } else {
        sheet = start + R"(<c r="A1" t="inlineStr"><is>)" + manyRuns(int(runs)) + "</is></c>" + end;
    }
    double best = -1;
    for (auto _ : state) {
        const double started = benchThreadSeconds();
        auto rows = XlsxReader::readSheetParts(sheet, strings, {}, scanner);
        const double took = benchThreadSeconds() - started;
        best = best < 0 ? took : std::min(best, took);
        if (!rows || rows->empty() || rows->front().rowCells.bytesAt(0)->size() != runs) {
            state.SkipWithError("the runs were not joined");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["runs"] = double(runs);
    state.counters["cpu_s"] = best;
}

// The application's road on a workbook of one such cell, with and without a CDATA value beside
// it (which once sent the sheet to the general reader).
void importManyRuns(benchmark::State &state, long runs, bool withCdata)
{
    const QString path = workDir().filePath(QStringLiteral("runs-%1-%2.xlsx").arg(runs).arg(withCdata));
    const QByteArray cdata = withCdata ? QByteArrayLiteral(R"(<c r="B1" t="str"><v><![CDATA[<note>]]></v></c>)")
                                       : QByteArray();
    const QByteArray sheet = QByteArrayLiteral(
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://"
                                 "schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
                                 R"(<c r="A1" t="inlineStr"><is>)")
        + manyRuns(int(runs)) + "</is></c>" + cdata + "</row></sheetData></worksheet>";
    if (!writeBytes(path, workbookWithSheetPart(sheet))) {
        state.SkipWithError("the workbook could not be written");
        return;
    }
    double best = -1;
    for (auto _ : state) {
        const double started = benchThreadSeconds();
        auto data = ExcelImportPage::readExcelFromFile(path);
        const double took = benchThreadSeconds() - started;
        best = best < 0 ? took : std::min(best, took);
        if (!data || data->sheets.front().rows.front().rowCells.bytesAt(0)->size() != runs) {
            state.SkipWithError("the workbook was not read");
            return;
        }
        benchmark::DoNotOptimize(data);
    }
    state.counters["runs"] = double(runs);
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["cpu_s"] = best;
}

// A workbook of 5 KB whose part declares entities that expand to nothing, each ten of the one
// before, `levels` deep: nothing to hold, but ten to the power of `levels` expansions for a
// reader that makes them. Goal: read or refused well under a second, however deep.
void readEmptyEntities(benchmark::State &state, int levels, bool inSharedStrings)
{
    const QString path = workDir().filePath(QStringLiteral("entities-%1-%2.xlsx").arg(levels).arg(inSharedStrings));
    QByteArray dtd = "<!DOCTYPE " + QByteArray(inSharedStrings ? "sst" : "worksheet") + " [<!ENTITY e0 \"\">";
    for (int i = 1; i <= levels; ++i)
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"" + ("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    dtd += "]>";
    const QByteArray top = "&e" + QByteArray::number(levels) + ";";
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray bytes = inSharedStrings
        ? workbookWithSheetPart(declaration + "<worksheet" + ns + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
                                    "</row></sheetData></worksheet>",
                                declaration + dtd + "<sst" + ns + "><si><t>a" + top + "</t></si></sst>")
        : workbookWithSheetPart(declaration + dtd + "<worksheet" + ns + R"(><sheetData><row r="1"><c r="A1" t="inlineStr">)"
                                "<is><t>a" + top + "</t></is></c></row></sheetData></worksheet>");
    if (!writeBytes(path, bytes)) {
        state.SkipWithError("the workbook could not be written");
        return;
    }
    double worst = 0;
    bool refused = false;
    for (auto _ : state) {
        const double started = benchThreadSeconds();
        auto data = ExcelImportPage::readFile(path);
        worst = std::max(worst, benchThreadSeconds() - started);
        refused = !data;
        benchmark::DoNotOptimize(data);
    }
    state.counters["levels"] = levels;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["cpu_s"] = worst;
    state.counters["goal_s"] = 1.0;
}

// A small workbook read or refused by the application's road, the worst of the runs. Goal:
// within a second on one core for a file under 1 MB, whatever its XML looks like.
void readHostile(benchmark::State &state, const QString &name, const std::function<QByteArray()> &write)
{
    const QString path = workDir().filePath(name);
    if (!QFileInfo::exists(path) && !writeBytes(path, write())) {
        state.SkipWithError("the workbook could not be written");
        return;
    }
    double worst = 0;
    long long peakDelta = 0;
    bool refused = false;
    for (auto _ : state) {
        resetPeakRss();
        const long long before = currentRssBytes();
        const double started = benchThreadSeconds();
        auto data = ExcelImportPage::readFile(path);
        worst = std::max(worst, benchThreadSeconds() - started);
        refused = !data;
        benchmark::DoNotOptimize(data);
        data = Error{QString()};
        peakDelta = std::max(peakDelta, peakRssBytes() - before);
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["peak_extra_MB"] = double(peakDelta) / (1024.0 * 1024.0);
    state.counters["cpu_s"] = worst;
    state.counters["goal_s"] = 1.0;
}

// A workbook of one cell whose sheet, shared strings or styles part is padded with `bytes` of
// empty elements.
template <typename Dense>
QByteArray denseWorkbook(const Dense &d, qsizetype bytes)
{
    const QByteArray padding = QByteArray("<x/>").repeated(bytes / 4);
    const QByteArray part = QByteArray(d.part);
    const QByteArray encoding = QByteArray(d.encoding);
    const QByteArray declaration = encoding.isEmpty()
        ? HostileWorkbooks::kDeclaration
        : "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
    QByteArray sheet = declaration + "<worksheet " + HostileWorkbooks::kMain + "><sheetData><row r=\"1\">" + d.cell
        + "</row>" + (part == "sheet" ? padding : QByteArray()) + d.after + "</sheetData></worksheet>";
    if (encoding == "UTF-16") {
        const QString text = QString::fromUtf8(sheet);
        sheet = QByteArray("\xFF\xFE", 2)
            + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    std::vector<std::pair<QString, QByteArray>> more;
    if (part == "styles")
        more.push_back({QStringLiteral("xl/styles.xml"),
                        HostileWorkbooks::kDeclaration + "<styleSheet " + HostileWorkbooks::kMain + ">" + padding
                            + "</styleSheet>"});
    const QByteArray strings = part == "sharedStrings"
        ? HostileWorkbooks::kDeclaration + "<sst " + HostileWorkbooks::kMain + "><si><t>a</t></si><!-- a note -->"
            + padding + "</sst>"
        : QByteArray();
    return workbookWithSheetPart(sheet, strings, 1, more);
}

} // namespace

void registerBenchmarks()
{
    static int argc = 1;
    static char name[] = "bench_dataimport";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const long rows = benchSize(1000, 100000);
    benchmark::RegisterBenchmark("XlsxRead/rows", [rows](benchmark::State &s) {
        readXlsx(s, rows, QStringLiteral("rows"), !benchSmall());
    })->Unit(benchmark::kMillisecond)->Iterations(benchSmall() ? 1 : 5);
    benchmark::RegisterBenchmark("XlsxRead/sharedStrings", [rows](benchmark::State &s) {
        readXlsx(s, rows, QStringLiteral("rows-shared"), !benchSmall());
    })->Unit(benchmark::kMillisecond)->Iterations(benchSmall() ? 1 : 5);
    const long runs = benchSize(10000, 1000000);
    for (const bool shared : {false, true}) {
        for (const auto scanner : {XlsxReader::Scanner::fast, XlsxReader::Scanner::reference}) {
            const std::string label = std::string("XlsxRead/manyRuns/") + (shared ? "sharedString/" : "inline/")
                + (scanner == XlsxReader::Scanner::fast ? "scanner" : "generalReader");
            benchmark::RegisterBenchmark(label.c_str(), [runs, shared, scanner](benchmark::State &s) {
                readManyRuns(s, runs, shared, scanner);
            })->Unit(benchmark::kMillisecond)->Iterations(benchSmall() ? 1 : 3);
        }
    }
    for (const bool cdata : {false, true})
        benchmark::RegisterBenchmark(cdata ? "XlsxImport/manyRuns/besideCdata" : "XlsxImport/manyRuns/plain",
                                     [runs, cdata](benchmark::State &s) { importManyRuns(s, runs, cdata); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchSmall() ? 1 : 3);
    for (const bool inSharedStrings : {true, false})
        for (const int levels : {6, 9}) {
            const std::string label = std::string("XlsxImport/emptyEntities/") + (inSharedStrings ? "sharedStrings/" : "sheet/")
                + std::to_string(levels);
            benchmark::RegisterBenchmark(label.c_str(), [levels, inSharedStrings](benchmark::State &s) {
                readEmptyEntities(s, levels, inSharedStrings);
            })->Unit(benchmark::kMillisecond)->Iterations(benchSmall() ? 1 : 3);
        }
    // Many attributes on an element of each part the general XML reader reads (refused before
    // it expands them), and of a sheet its scanner reads.
    using HostileWorkbooks::Carrier;
    const int attributes = int(benchSize(10000, HostileWorkbooks::kManyAttributes));
    const std::pair<const char *, Carrier> carriers[] = {
        {"styles", Carrier::styles},           {"sharedStrings", Carrier::sharedStrings},
        {"sharedText", Carrier::sharedText},   {"workbook", Carrier::workbook},
        {"relations", Carrier::relations},     {"cdataSheet", Carrier::cdataSheet},
        {"cdataCell", Carrier::cdataCell},     {"nestedNamespaces", Carrier::nestedNamespaces},
        {"scannedSheet", Carrier::scannedSheet}};
    for (const auto &[label, carrier] : carriers) {
        const QString file = QStringLiteral("attributes-%1-%2.xlsx").arg(QLatin1String(label)).arg(attributes);
        benchmark::RegisterBenchmark((std::string("XlsxImport/manyAttributes/") + label).c_str(),
                                     [file, carrier = carrier, attributes](benchmark::State &s) {
                                         readHostile(s, file, [carrier, attributes] {
                                             return HostileWorkbooks::workbookWithManyAttributes(carrier, attributes);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchSmall() ? 1 : 3);
    }
    // Sheets that all name one part (read once), and sheets of their own parts (bounded
    // together by what the file may inflate).
    struct Parts {
        const char *label;
        int sheets;
        long smallMB, fullMB;
        bool shared;
    };
    for (const Parts &p : {Parts{"sheetsNamingOnePart/200x32MiB", 200, 4, 32, true},
                           Parts{"sheetsNamingOnePart/200x100MiB", 200, 10, 100, true},
                           Parts{"sheetsNamingOnePart/40x900MiB", 40, 20, 900, true},
                           Parts{"sheetsOfTheirOwn/200x1MiB", 200, 1, 1, false}}) {
        const qsizetype bytes = qsizetype(benchSize(p.smallMB, p.fullMB)) << 20;
        const QString file = QStringLiteral("parts-%1-%2-%3.xlsx").arg(p.sheets).arg(bytes).arg(p.shared);
        benchmark::RegisterBenchmark((std::string("XlsxImport/") + p.label).c_str(),
                                     [file, p, bytes](benchmark::State &s) {
                                         readHostile(s, file, [p, bytes] {
                                             return p.shared ? HostileWorkbooks::sheetsNamingOnePart(p.sheets, bytes)
                                                             : HostileWorkbooks::sheetsOfTheirOwn(p.sheets, bytes);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchSmall() ? 1 : 3);
    }
    // Nearly the most a file of a few hundred KB may inflate to, as empty elements, in each form
    // that once sent a part to the general XML reader (many times slower per byte, and given
    // the part inflated a second time, so that it was half as much): a CDATA value, a reference
    // in an attribute, another encoding, a fault at the end of a sheet, a comment in the shared
    // strings, and the styles part, which that reader always read. The CDATA value also at the
    // size it was measured at while it was handed over.
    struct Dense {
        const char *label;
        long smallMB, fullMB;
        const char *cell;     // the sheet's one cell
        const char *encoding; // of the sheet part; UTF-8 when empty
        const char *after;    // after the empty elements, before the sheet's end
        const char *part;     // where the empty elements stand
    };
    const char *plainCell = R"(<c r="A1" t="str"><v>a</v></c>)";
    for (const Dense &d : {Dense{"scanned", 8, 62, plainCell, "", "", "sheet"},
                           Dense{"besideCdata", 4, 31, R"(<c r="A1" t="str"><v><![CDATA[a]]></v></c>)", "", "", "sheet"},
                           Dense{"besideCdataAt62MiB", 8, 62, R"(<c r="A1" t="str"><v><![CDATA[a]]></v></c>)", "", "", "sheet"},
                           Dense{"besideAnAttributeReference", 8, 62, R"(<c r="&#65;1" t="str"><v>a</v></c>)", "", "", "sheet"},
                           Dense{"latin1", 8, 62, plainCell, "ISO-8859-1", "", "sheet"},
                           Dense{"utf16", 4, 31, plainCell, "UTF-16", "", "sheet"},
                           Dense{"faultAtTheEnd", 8, 62, plainCell, "", "</c>", "sheet"},
                           Dense{"sharedStringsAfterAComment", 8, 62, R"(<c r="A1" t="s"><v>0</v></c>)", "", "", "sharedStrings"},
                           Dense{"styles", 8, 62, plainCell, "", "", "styles"}}) {
        const qsizetype bytes = qsizetype(benchSize(d.smallMB, d.fullMB)) << 20;
        const QString file = QStringLiteral("dense-%1-%2.xlsx").arg(QLatin1String(d.label)).arg(bytes);
        benchmark::RegisterBenchmark((std::string("XlsxImport/emptyElements/") + d.label).c_str(),
                                     [file, bytes, d](benchmark::State &s) {
                                         readHostile(s, file, [bytes, d] { return denseWorkbook(d, bytes); });
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchSmall() ? 1 : 3);
    }
    for (const bool titled : {true, false})
        benchmark::RegisterBenchmark(titled ? "XlsxReRead/boundRows" : "XlsxReRead/boundRowsWithoutTitles",
                                     [rows, titled](benchmark::State &s) { reReadBound(s, rows, titled); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchSmall() ? 1 : 3);
}
