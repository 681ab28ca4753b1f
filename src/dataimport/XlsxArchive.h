#pragma once

#include "ExcelBudget.h"
#include "model/Result.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The parts of an XLSX workbook's ZIP archive. A damaged or hostile archive must not make us
// allocate without bound: worksheet parts are read piece by piece, the parts read whole are
// no larger than the texts a file may hold.
class XlsxArchive {
public:
    static constexpr qint64 kMaxPartBytes = qint64(1) << 30;
    static constexpr qint64 kMaxWholePartBytes = ExcelBudget::kMaxTextBytes;

    explicit XlsxArchive(QuaZip &zip) : _zip(zip) {}

    // The part's bytes; none when the archive has no such part.
    Result<std::optional<QByteArray>> part(const QString &name) const;
    // The part opened to be read piece by piece; none when the archive has no such part.
    Result<std::unique_ptr<QuaZipFile>> open(const QString &name, qint64 maxBytes = kMaxPartBytes) const;
    // Reads what is left of an opened part and closes it; an error when it did not arrive whole.
    static std::optional<Error> finish(QuaZipFile &file, const QString &name);

private:
    QuaZip &_zip;
};
