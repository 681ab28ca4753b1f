// Comma-separated data files.
#include "FuzzTarget.h"

#include "dataimport/CsvParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = fuzzBytes(data, size);
    const auto strict = CsvParser::parseUtf8(bytes);
    const auto text = CsvParser::parse(QString::fromUtf8(bytes));
    // Valid UTF-8 reads the same either way.
    if (strict)
        FUZZ_CHECK(text.ok() && *text == *strict);
    return 0;
}
