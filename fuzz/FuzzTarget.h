#pragma once

#include "model/Json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry point of every target; libFuzzer calls it, or the replay test with each
// input of the target's seed corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The application object and display units the readers expect; made once per process.
void fuzzSetUp();

// The input as JSON, after the set-up; an error for what the reader refuses.
inline Result<Json> fuzzJson(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    return parseJson(fuzzBytes(data, size));
}

// A property every input must keep. Its failure is a finding, reported like a crash.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// What a reader made, once written, reads again, and from then on reads and writes the
// same (the first write may fill in what the input left out).
template <typename Record, typename ReadBack>
void checkWrittenReadsBack(Record record, ReadBack readBack)
{
    const QByteArray once = dumpJson(record.toJson());
    const Result<Json> first = parseJson(once);
    FUZZ_CHECK(first.ok());
    auto again = readBack(*first);
    FUZZ_CHECK(again.ok());
    const QByteArray twice = dumpJson(again->toJson());
    const Result<Json> second = parseJson(twice);
    FUZZ_CHECK(second.ok());
    auto third = readBack(*second);
    FUZZ_CHECK(third.ok());
    FUZZ_CHECK(dumpJson(third->toJson()) == twice);
}
