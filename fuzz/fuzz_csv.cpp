// Comma-separated data files.
#include "FuzzTarget.h"

#include "dataimport/CsvParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = fuzzBytes(data, size);
    const auto strict = CsvParser::parseUtf8(bytes);
    const auto text = CsvParser::parse(QString::fromUtf8(bytes));
    // Text that is valid UTF-8 is also valid read leniently (a leading BOM only differs).
    FUZZ_CHECK(!strict.ok() || text.ok());
    return 0;
}
