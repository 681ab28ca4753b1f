// Encodes the same contents with our 2D encoders and with libzint, and reports how long
// ours take relative to zint's ("ours/zint" below 1 means ours is faster), in CPU time
// of the benchmark thread.

#include "BenchClock.h"
#include "BenchSize.h"

#include "barcode/Aztec.h"
#include "barcode/DataMatrix.h"
#include "barcode/PDF417.h"
#include "barcode/QRCode.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registers, for each symbology in one shared table, a benchmark of our encoder, one of zint's and
// one that runs both by turns, and a closing summary that prints the comparison. Each benchmark
// gets an index into that table and a batch size, and all draw their texts from one cache, so both
// encoders see the same input. The combined benchmark leaves its means in a map that outlives it,
// and the summary reads them, so the summary has to run last.
constexpr long kContents = 1000;

struct Symbology {
    const char *name;
    std::unique_ptr<Barcode2D> ours;
    int zintSymbology;
    // A 0 here reaches zint as -1, while the other two options are passed as they stand.
    int option1;
    int option2;
    int option3;
    bool asciiCodewords; // Data Matrix takes the ASCII codewords of the text
};

std::vector<Symbology> &symbologies()
{
    static std::vector<Symbology> list = [] {
        // The unique_ptr makes an entry move-only, so the list is filled by push_back; an
        // initializer list would have to copy its entries.
        std::vector<Symbology> s;
        s.push_back({"QR", std::make_unique<BarcodeQR>(std::nullopt, BarcodeQRCorrectionLevel::low),
                     BARCODE_QRCODE, 1, 0, 0, false});
        s.push_back({"DataMatrix", std::make_unique<BarcodeDataMatrix>(), BARCODE_DATAMATRIX, 0, 0,
                     DM_SQUARE, true});
        // Both sides get 4 data columns and security level 2, so that they do comparable work.
        s.push_back({"PDF417", std::make_unique<BarcodePDF417>(4, 3.0, Pdf417SecurityLevel::level2),
                     BARCODE_PDF417, 2, 4, 0, false});
        // Zint's level 3 (36 % + 3 words) is the nearest to our 33 % + 11 bits.
        s.push_back({"Aztec", std::make_unique<BarcodeAztec>(), BARCODE_AZTEC, 3, 0, 0, false});
        return s;
    }();
    return list;
}

// Label-like contents: text, numbers and a few punctuation marks, 20 to 80 bytes.
const std::vector<std::string> &contents(long count)
{
    // A std::map keeps its elements in place, so a reference returned for one count stays valid
    // when another count is added.
    static std::map<long, std::vector<std::string>> cache;
    auto &list = cache[count];
    if (list.empty()) {
        for (long i = 0; i < count; ++i) {
            // The product is taken before the remainder, which keeps the number at six digits: i =
            // 200 gives 1583800 % 900000 = 683800, hence VLM-783800.
            std::string s = "VLM-" + std::to_string(100000 + i * 7919 % 900000) + " Lot "
                            + std::to_string(i % 97) + ", qty " + std::to_string(i % 13 + 1);
            // The two suffixes overlap at multiples of 15, so the batch mixes four shapes of text;
            // i = 15 gets both, with id 465.
            if (i % 3 == 0)
                s += " https://example.com/p?id=" + std::to_string(i * 31);
            if (i % 5 == 0)
                s += " 2026-12-15T08:30:00";
            list.push_back(std::move(s));
        }
    }
    return list;
}

// Mean CPU time per batch of contents, by symbology and encoder, from ratioBench.
std::map<std::string, double> &meanSeconds()
{
    // Keys are the symbology's name and the side, such as "QR/ours"; values are in seconds.
    static std::map<std::string, double> m;
    return m;
}

// The data our encoder takes for each content.
std::vector<QByteArray> oursData(const Symbology &s, const std::vector<std::string> &texts)
{
    std::vector<QByteArray> data;
    for (const std::string &t : texts) {
        const QString text = QString::fromStdString(t);
        // The callers do this conversion before their timed loops, so its cost is not part of our
        // encoder's time.
        data.push_back(s.asciiCodewords ? s.ours->dataFor(text) : text.toUtf8());
    }
    return data;
}

// One batch with our encoder; the modules of every symbol made.
long encodeOurs(const Symbology &s, const std::vector<QByteArray> &data)
{
    long modules = 0;
    for (const QByteArray &d : data) {
        const Barcode2DMatrix m = s.ours->convert(d);
        modules += m.width * m.height;
        benchmark::DoNotOptimize(m.modules.data());
    }
    return modules;
}

// One batch with zint; -1 after an error, which stays in the symbol's errtxt.
long encodeZint(const Symbology &s, const std::vector<std::string> &texts, zint_symbol *symbol)
{
    long modules = 0;
    for (const std::string &t : texts) {
        // One symbol serves the whole batch, so the previous output is cleared before the next
        // encoding.
        ZBarcode_Clear(symbol);
        symbol->symbology = s.zintSymbology;
        symbol->input_mode = DATA_MODE;
        // -1 leaves the choice to zint: QR's 1 passes unchanged, Data Matrix's 0 becomes -1.
        symbol->option_1 = s.option1 ? s.option1 : -1;
        symbol->option_2 = s.option2;
        symbol->option_3 = s.option3;
        const int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(t.data()),
                                          int(t.size()));
        // Codes below ZINT_ERROR are warnings, after which there is still a symbol to count. A sum
        // of sizes is never negative, so -1 is free to mean failure.
        if (error >= ZINT_ERROR)
            return -1;
        modules += symbol->width * symbol->rows;
        benchmark::DoNotOptimize(symbol->encoded_data);
    }
    return modules;
}

void oursBench(benchmark::State &state, std::size_t index)
{
    const Symbology &s = symbologies()[index];
    const std::vector<QByteArray> data = oursData(s, contents(state.range(0)));
    long modules = 0;
    for (auto _ : state)
        modules += encodeOurs(s, data);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["modules/symbol"] = double(modules) / double(state.iterations() * state.range(0));
}

void zintBench(benchmark::State &state, std::size_t index)
{
    const Symbology &s = symbologies()[index];
    const auto &texts = contents(state.range(0));
    zint_symbol *symbol = ZBarcode_Create();
    long modules = 0;
    for (auto _ : state) {
        const long made = encodeZint(s, texts, symbol);
        if (made < 0) {
            state.SkipWithError(symbol->errtxt);
            // Leaving by break rather than return still reaches ZBarcode_Delete.
            break;
        }
        modules += made;
    }
    ZBarcode_Delete(symbol);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The lower bound of 1 avoids a division by zero when no iteration was completed.
    state.counters["modules/symbol"] = double(modules) / double(std::max<long>(1, state.iterations()) * state.range(0));
}

// Both encoders in each iteration, timed apart in thread CPU time, so that the ratio
// comes from the same moments of a shared machine.
void ratioBench(benchmark::State &state, std::size_t index)
{
    const Symbology &s = symbologies()[index];
    const auto &texts = contents(state.range(0));
    const std::vector<QByteArray> data = oursData(s, texts);
    zint_symbol *symbol = ZBarcode_Create();
    double ours = 0;
    double zint = 0;
    for (auto _ : state) {
        const double t0 = benchThreadSeconds();
        benchmark::DoNotOptimize(encodeOurs(s, data));
        // This reading ends our share and starts zint's, so no time falls between the two.
        const double t1 = benchThreadSeconds();
        if (encodeZint(s, texts, symbol) < 0) {
            state.SkipWithError(symbol->errtxt);
            break;
        }
        const double t2 = benchThreadSeconds();
        // Added only once both encoders are through, so a failed zint batch leaves neither sum
        // with an unmatched share.
        ours += t1 - t0;
        zint += t2 - t1;
        // The reported time covers both encoders: 2 ms for ours and 4 ms for zint give 6 ms, with
        // a ratio of 0.50.
        state.SetIterationTime(t2 - t0);
    }
    ZBarcode_Delete(symbol);
    const double batches = double(std::max<long>(1, long(state.iterations())));
    const std::string name(s.name);
    // The library may call this function several times while it settles the iteration count; each
    // call overwrites the means, so those of the last one remain.
    meanSeconds()[name + "/ours"] = ours / batches;
    meanSeconds()[name + "/zint"] = zint / batches;
    if (zint > 0)
        state.counters["ours/zint"] = ours / zint;
}

void summary(benchmark::State &state)
{
    // The library expects the loop to be run even though there is nothing to time.
    for (auto _ : state) {
    }
    std::printf("\nCPU time per %ld contents, ours against zint in the same iterations:\n", state.range(0));
    for (const Symbology &s : symbologies()) {
        const std::string name(s.name);
        // A symbology whose combined benchmark was filtered out has no entry; operator[] then
        // yields 0, and the ratio prints as 0.00.
        const double ours = meanSeconds()[name + "/ours"];
        const double zint = meanSeconds()[name + "/zint"];
        std::printf("  %-10s ours %9.3f ms  zint %9.3f ms  ratio ours/zint %.2f\n", s.name,
                    ours * 1e3, zint * 1e3, zint > 0 ? ours / zint : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

void registerBenchmarks()
{
    const long n = benchSize(50, kContents);
    for (std::size_t i = 0; i < symbologies().size(); ++i) {
        const std::string name = symbologies()[i].name;
        // The index is captured by value because the lambda runs long after this loop has ended.
        benchmark::RegisterBenchmark(("Encode2D/" + name + "/ours").c_str(),
                                     [i](benchmark::State &st) { oursBench(st, i); })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Encode2D/" + name + "/zint").c_str(),
                                     [i](benchmark::State &st) { zintBench(st, i); })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
        // UseManualTime makes the library go by the thread CPU time that ratioBench hands to
        // SetIterationTime.
        benchmark::RegisterBenchmark(("Encode2D/" + name + "/ours_vs_zint").c_str(),
                                     [i](benchmark::State &st) { ratioBench(st, i); })
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Benchmarks run in the order of registration by default, so this one finds the means filled
    // in; the single iteration prints the table once.
    benchmark::RegisterBenchmark("Encode2D/summary", summary)->Arg(n)->Iterations(1);
}
