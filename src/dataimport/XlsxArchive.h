#pragma once

#include "ExcelBudget.h"
#include "model/Result.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

// The parts of an XLSX workbook's ZIP archive. A damaged or hostile archive must not make us
// allocate without bound: worksheet parts are read piece by piece, the parts read whole are
// no larger than the texts a file may hold.
class XlsxArchive {
public:
    static constexpr qint64 kMaxPartBytes = qint64(1) << 30;
    static constexpr qint64 kMaxWholePartBytes = ExcelBudget::kMaxTextBytes;
    // What all the parts a workbook opens may inflate to together: a large workbook in a large
    // file has room, while a small file whose parts expand a thousandfold (or whose entries
    // share their compressed bytes) is refused at once instead of keeping the reader busy.
    // Spreadsheet writers compress a sheet some five to twenty times, the most regular sheets
    // (the same styled cell on every row) included; a part the general XML reader takes is
    // inflated twice, and that reader, many times slower than the scanners, then reads within
    // a second what a file under 1 MB may hold.
    static constexpr qint64 kLeastInflatedBytes = qint64(64) << 20;
    static constexpr qint64 kInflatedBytesPerFileByte = 64;
    static qint64 inflatedBytesAllowed(qint64 fileBytes)
    {
        return std::max(kLeastInflatedBytes, kInflatedBytesPerFileByte * std::max<qint64>(fileBytes, 0));
    }
    static bool isInflatedTooFar(const QString &error);

    XlsxArchive(QuaZip &zip, qint64 fileBytes) : _zip(zip), _fileBytes(fileBytes), _inflateLeft(inflatedBytesAllowed(fileBytes)) {}

    // The part's bytes; none when the archive has no such part.
    Result<std::optional<QByteArray>> part(const QString &name);
    // The part opened to be read piece by piece; none when the archive has no such part. Its
    // size counts against what the workbook may inflate, each time it is opened.
    Result<std::unique_ptr<QuaZipFile>> open(const QString &name, qint64 maxBytes = kMaxPartBytes);
    // Reads what is left of an opened part and closes it; an error when it did not arrive whole.
    static std::optional<Error> finish(QuaZipFile &file, const QString &name);

private:
    QuaZip &_zip;
    const qint64 _fileBytes;
    qint64 _inflateLeft;
};
