/*
 * Opens parts of a workbook's ZIP archive by name and limits how far they inflate, both singly and
 * together. open selects the entry, checks its stated size and takes that off _inflateLeft.
 * Whoever reads the part then calls finish, which tells whether it arrived whole; part runs all
 * these steps for a part held in memory.
 */
#include "XlsxArchive.h"

namespace {

constexpr char kInflatedTooFar[] = "the workbook's parts expand to more than";

} // namespace

bool XlsxArchive::isInflatedTooFar(const QString &error)
{
    return ExcelBudget::isTooLarge(error) && error.contains(QLatin1String(kInflatedTooFar));
}

Result<std::optional<QByteArray>> XlsxArchive::part(const QString &name)
{
    auto file = open(name, kMaxWholePartBytes);
    if (!file)
        return Error{file.error()};
    if (!*file)
        return std::optional<QByteArray>();
    QByteArray bytes = (*file)->readAll();
    if (auto damage = finish(**file, name))
        return *damage;
    return std::optional<QByteArray>(std::move(bytes));
}

Result<std::unique_ptr<QuaZipFile>> XlsxArchive::open(const QString &name, qint64 maxBytes)
{
    if (!_zip.setCurrentFile(name, QuaZip::csInsensitive))
        return std::unique_ptr<QuaZipFile>();
    // The inflater stops at the size the archive states, so the stated size bounds the part.
    QuaZipFileInfo64 info;
    if (!_zip.getCurrentFileInfo(&info))
        return Error{QStringLiteral("the part %1 cannot be read").arg(name)};
    // Capping the unsigned size before the cast keeps a stated 2^63 from turning negative and
    // passing both limits; the extra byte still exceeds kMaxPartBytes.
    const qint64 size = qint64(std::min<quint64>(info.uncompressedSize, quint64(kMaxPartBytes) + 1));
    if (size > maxBytes)
        return Error{ExcelBudget::tooLargeMessage(name, QStringLiteral("the part is larger than %1 bytes").arg(maxBytes))};
    if (size > _inflateLeft)
        return Error{ExcelBudget::tooLargeMessage(
            name, QStringLiteral("%1 %2 bytes, far more than a file of %3 bytes holds")
                      .arg(QLatin1String(kInflatedTooFar))
                      .arg(inflatedBytesAllowed(_fileBytes))
                      .arg(_fileBytes))};
    // Charged on opening, not as bytes are read: a failed open or an early stop gives nothing
    // back.
    _inflateLeft -= size;
    auto file = std::make_unique<QuaZipFile>(&_zip);
    if (!file->open(QIODevice::ReadOnly))
        return Error{QStringLiteral("the part %1 cannot be read").arg(name)};
    return file;
}

std::optional<Error> XlsxArchive::finish(QuaZipFile &file, const QString &name)
{
    char rest[16384];
    while (file.read(rest, sizeof rest) > 0) {
    }
    // A part whose compressed bytes end before the size the archive states is cut short.
    const bool whole = file.getZipError() == UNZ_OK && file.atEnd();
    // Closing reports a checksum mismatch, but only for a part read to its end, hence the loop
    // above and the second look at getZipError.
    file.close();
    if (!whole || file.getZipError() != UNZ_OK)
        return Error{QStringLiteral("the part %1 is damaged").arg(name)};
    return std::nullopt;
}
