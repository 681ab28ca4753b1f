#include "BenchMemory.h"
#include "BenchSize.h"

#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefresh.h"
#include "model/ElTextStyle.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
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

QString makeWorkbook(long rows)
{
    const QString path = workDir().filePath(QStringLiteral("rows-%1.xlsx").arg(rows));
    if (QFileInfo::exists(path))
        return path;
    QProcess p;
    p.start(QStringLiteral(XLSX_FIXTURE_TOOL), {QStringLiteral("rows"), path, QString::number(rows)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    return path;
}

void readXlsx(benchmark::State &state, long rows)
{
    const QString path = makeWorkbook(rows);
    if (path.isEmpty()) {
        state.SkipWithError("the fixture writer failed");
        return;
    }
    long long peakDelta = 0;
    size_t cells = 0;
    for (auto _ : state) {
        resetPeakRss();
        const long long before = currentRssBytes();
        auto data = ExcelImportPage::readExcelFromFile(path);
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
    state.SetItemsProcessed(state.iterations() * rows);
}

// A template with five texts bound to the workbook's five columns, re-read as the editor's
// Refresh does it (without the pause that lets the overlay show).
void reReadBound(benchmark::State &state, long rows)
{
    const QString path = makeWorkbook(rows);
    if (path.isEmpty()) {
        state.SkipWithError("the fixture writer failed");
        return;
    }
    Template templ;
    templ.excelPath = path;
    templ.excelFirstRowAsHeader = true;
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
        TemplateUtils::changeElData(elements, *data, templ, true,
                                    [&ok](RefreshExcelType type, const QString &, const auto &) {
                                        ok = type == RefreshExcelType::success;
                                    });
        data.reset();
        peakDelta = std::max(peakDelta, peakRssBytes() - before);
        if (!ok || long(elements.front()->content.contents->size()) != rows) {
            state.SkipWithError("the pages were not refreshed");
            return;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_extra_MB"] = double(peakDelta) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

void registerBenchmarks()
{
    static int argc = 1;
    static char name[] = "bench_dataimport";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const long rows = benchSize(1000, 100000);
    benchmark::RegisterBenchmark("XlsxRead/rows", [rows](benchmark::State &s) { readXlsx(s, rows); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(benchSmall() ? 1 : 5);
    benchmark::RegisterBenchmark("XlsxReRead/boundRows", [rows](benchmark::State &s) { reReadBound(s, rows); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(benchSmall() ? 1 : 3);
}
