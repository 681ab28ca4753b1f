// Whole XLSX workbooks (the ZIP archive and its parts), both ways of finding the sheets.
#include "FuzzTarget.h"

#include "dataimport/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = fuzzBytes(data, size);
    (void)XlsxReader::read(bytes, XlsxReader::Mode::Workbook);
    (void)XlsxReader::read(bytes, XlsxReader::Mode::Tables);
    return 0;
}
