// The sheet, shared strings and styles parts of a workbook, without their archive: the
// input is the three parts separated by NUL bytes (which XML never holds).
#include "FuzzTarget.h"

#include "dataimport/XlsxReader.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
    const auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QByteArray(); };
    for (const auto mode : {XlsxReader::Mode::Workbook, XlsxReader::Mode::Tables})
        (void)XlsxReader::readSheetParts(part(0), part(1), part(2), mode);
    return 0;
}
