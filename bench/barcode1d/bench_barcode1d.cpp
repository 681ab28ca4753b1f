// Encoding a mix of linear codes, against libzint encoding the same contents in the same
// run. Both produce the symbol (ours: the drawing instructions with the text below, read as
// the painters read them, zint: its module rows and text); neither renders an image.
#include "BenchClock.h"
#include "BenchSize.h"

#include "barcode/Barcode.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kKinds = 14;
constexpr std::array<const char *, kKinds> kKindNames = {
    "Code128", "GS1-128", "EAN-13", "EAN-8", "UPC-A", "UPC-E", "ITF-14",
    "ITF", "Code39", "Code93", "Codabar", "Telepen", "RM4SCC", "EAN-13+5"};

struct Item {
    std::shared_ptr<const Barcode1D> code;
    QByteArray content;
    int zintSymbology;
    int zintInputMode;
    std::string zintData;
    // Our content's bytes, held in the item as zint's are: a separate heap block per item
    // made every one of our encodes start with a cache miss zint's input never had.
    std::string ours = {};
};

class Random {
public:
    std::uint32_t next() { return _state = _state * 1664525u + 1013904223u; }
    int below(int n) { return int((next() >> 8) % std::uint32_t(n)); }
    std::string from(const char *alphabet, int length)
    {
        const int n = int(std::char_traits<char>::length(alphabet));
        std::string out;
        for (int i = 0; i < length; ++i)
            out += alphabet[below(n)];
        return out;
    }

private:
    std::uint32_t _state = 12345;
};

constexpr const char *kDigits = "0123456789";
constexpr const char *kUpperAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char *kCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr const char *kAscii = " !#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// The same contents for both encoders, in the input form each expects.
std::vector<Item> makeItems(long count)
{
    Random r;
    const auto code128 = Barcode::code128();
    const auto gs128 = Barcode::gs128(true, true, true);
    const auto ean13 = Barcode::ean13(false);
    const auto ean8 = Barcode::ean8(false);
    const auto upcA = Barcode::upcA();
    const auto upcE = Barcode::upcE();
    const auto itf14 = Barcode::itf14(std::nullopt, false);
    const auto itf = Barcode::itf();
    const auto code39 = Barcode::code39(false);
    const auto code93 = Barcode::code93();
    const auto codabar = Barcode::codabar();
    const auto telepen = Barcode::telepen();
    const auto rm4scc = Barcode::rm4scc();
    const auto ean13_5 = Barcode::ean13_5();
    std::vector<Item> items;
    items.reserve(std::size_t(count));
    for (long i = 0; i < count; ++i) {
        std::string s;
        switch (i % kKinds) {
        case 0:
            s = r.from(kAscii, 4 + r.below(6)) + r.from(kDigits, 6 + r.below(8)) + r.from(kAscii, r.below(5));
            items.push_back({code128, QByteArray::fromStdString(s), BARCODE_CODE128, DATA_MODE, s});
            break;
        case 1: {
            s = "(10)" + r.from(kUpperAlnum, 4 + r.below(8)) + "(21)" + r.from(kDigits, 6 + r.below(6));
            items.push_back({gs128, QByteArray::fromStdString(s), BARCODE_GS1_128, GS1_MODE | GS1PARENS_MODE, s});
            break;
        }
        case 2:
            s = r.from(kDigits, 12);
            items.push_back({ean13, QByteArray::fromStdString(s), BARCODE_EANX, DATA_MODE, s});
            break;
        case 3:
            s = r.from(kDigits, 7);
            items.push_back({ean8, QByteArray::fromStdString(s), BARCODE_EANX, DATA_MODE, s});
            break;
        case 4:
            s = r.from(kDigits, 11);
            items.push_back({upcA, QByteArray::fromStdString(s), BARCODE_UPCA, DATA_MODE, s});
            break;
        case 5:
            // Canonical six-digit UPC-E: a last digit of 5 to 9 after a non-zero fifth digit.
            s = r.from(kDigits, 4) + char('1' + r.below(9)) + char('5' + r.below(5));
            items.push_back({upcE, QByteArray::fromStdString(s), BARCODE_UPCE, DATA_MODE, s});
            break;
        case 6:
            s = r.from(kDigits, 13);
            items.push_back({itf14, QByteArray::fromStdString(s), BARCODE_ITF14, DATA_MODE, s});
            break;
        case 7:
            s = r.from(kDigits, 2 * (4 + r.below(5)));
            items.push_back({itf, QByteArray::fromStdString(s), BARCODE_C25INTER, DATA_MODE, s});
            break;
        case 8:
            s = r.from(kCode39, 6 + r.below(10));
            items.push_back({code39, QByteArray::fromStdString(s), BARCODE_CODE39, DATA_MODE, s});
            break;
        case 9:
            s = r.from(kCode39, 6 + r.below(10));
            items.push_back({code93, QByteArray::fromStdString(s), BARCODE_CODE93, DATA_MODE, s});
            break;
        case 10:
            s = r.from(kDigits, 6 + r.below(10));
            items.push_back({codabar, QByteArray::fromStdString(s), BARCODE_CODABAR, DATA_MODE, "A" + s + "B"});
            break;
        case 11:
            s = r.from(kAscii, 6 + r.below(10));
            items.push_back({telepen, QByteArray::fromStdString(s), BARCODE_TELEPEN, DATA_MODE, s});
            break;
        case 12:
            s = r.from(kUpperAlnum, 6 + r.below(5));
            items.push_back({rm4scc, QByteArray::fromStdString(s), BARCODE_RM4SCC, DATA_MODE, s});
            break;
        default: {
            const std::string main = r.from(kDigits, 12);
            const std::string addOn = r.from(kDigits, 5);
            items.push_back({ean13_5, QByteArray::fromStdString(main + addOn), BARCODE_EANX, DATA_MODE, main + "+" + addOn});
            break;
        }
        }
    }
    for (Item &item : items)
        item.ours = item.content.toStdString();
    return items;
}

const std::vector<Item> &items()
{
    static const std::vector<Item> all = makeItems(benchSize(280, 10000));
    return all;
}

// Encodes every item with our encoders; returns the number of dark bars (and counts
// failures, which should be none).
long encodeOurs(const std::vector<Item> &list, long &failures)
{
    BarcodeOptions options;
    options.textPosition = 2;
    options.fontHeight = 10;
    options.textPadding = 2;
    long dark = 0;
    for (const Item &item : list) {
        try {
            // Handed over without a copy, as zint is handed its bytes.
            const QByteArray content = QByteArray::fromRawData(item.ours.data(), qsizetype(item.ours.size()));
            for (const BarcodeElement &e : item.code->makeBytes(content, 0, 60, 1.0, options).drawn()) {
                if (const BarcodeBar *bar = e.asBar(); bar && bar->black)
                    ++dark;
            }
        } catch (const BarcodeException &) {
            ++failures;
        }
    }
    return dark;
}

long encodeZint(const std::vector<Item> &list, zint_symbol *symbol, long &failures)
{
    long width = 0;
    for (const Item &item : list) {
        ZBarcode_Clear(symbol);
        symbol->symbology = item.zintSymbology;
        symbol->input_mode = item.zintInputMode;
        const int rc = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(item.zintData.data()),
                                       int(item.zintData.size()));
        if (rc >= ZINT_ERROR)
            ++failures;
        width += symbol->width;
    }
    return width;
}

void benchOurs(benchmark::State &state)
{
    const auto &list = items();
    long failures = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeOurs(list, failures));
    state.counters["contents"] = double(list.size());
    state.counters["failures"] = double(failures);
}

void benchZint(benchmark::State &state)
{
    const auto &list = items();
    zint_symbol *symbol = ZBarcode_Create();
    long failures = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeZint(list, symbol, failures));
    ZBarcode_Delete(symbol);
    state.counters["contents"] = double(list.size());
    state.counters["failures"] = double(failures);
}

// Both encoders in each iteration, timed apart, so the ratio comes from one run.
void benchRatio(benchmark::State &state)
{
    const auto &list = items();
    zint_symbol *symbol = ZBarcode_Create();
    long oursFailures = 0;
    long zintFailures = 0;
    double oursSeconds = 0;
    double zintSeconds = 0;
    for (auto _ : state) {
        const double t0 = benchThreadSeconds();
        benchmark::DoNotOptimize(encodeOurs(list, oursFailures));
        const double t1 = benchThreadSeconds();
        benchmark::DoNotOptimize(encodeZint(list, symbol, zintFailures));
        const double t2 = benchThreadSeconds();
        oursSeconds += t1 - t0;
        zintSeconds += t2 - t1;
        state.SetIterationTime(t2 - t0);
    }
    ZBarcode_Delete(symbol);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["zint_ms"] = zintSeconds / n * 1e3;
    state.counters["ours_per_zint"] = zintSeconds > 0 ? oursSeconds / zintSeconds : 0;
    state.counters["failures"] = double(oursFailures + zintFailures);
}

// The same ratio for each symbology of the mix on its own.
void benchRatioByKind(benchmark::State &state)
{
    std::array<std::vector<Item>, kKinds> kinds;
    const auto &list = items();
    for (std::size_t i = 0; i < list.size(); ++i)
        kinds[i % kKinds].push_back(list[i]);
    zint_symbol *symbol = ZBarcode_Create();
    long failures = 0;
    std::array<double, kKinds> ours{};
    std::array<double, kKinds> zint{};
    for (auto _ : state) {
        const double start = benchThreadSeconds();
        for (int k = 0; k < kKinds; ++k) {
            const double t0 = benchThreadSeconds();
            benchmark::DoNotOptimize(encodeOurs(kinds[k], failures));
            const double t1 = benchThreadSeconds();
            benchmark::DoNotOptimize(encodeZint(kinds[k], symbol, failures));
            ours[k] += t1 - t0;
            zint[k] += benchThreadSeconds() - t1;
        }
        state.SetIterationTime(benchThreadSeconds() - start);
    }
    ZBarcode_Delete(symbol);
    for (int k = 0; k < kKinds; ++k)
        state.counters[kKindNames[k]] = zint[k] > 0 ? ours[k] / zint[k] : 0;
    state.counters["failures"] = double(failures);
}

} // namespace

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("encode_1d/ours", benchOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encode_1d/zint", benchZint)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encode_1d/ours_vs_zint", benchRatio)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encode_1d/ours_vs_zint_by_kind", benchRatioByKind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
