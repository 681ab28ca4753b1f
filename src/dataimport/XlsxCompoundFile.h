#pragma once

#include <QIODevice>

// Office programs save a password-protected workbook (also one under Excel's built-in default
// password) as a compound file, the older container of streams, holding the encrypted package
// and how it is encrypted ("EncryptedPackage", "EncryptionInfo") instead of a ZIP archive.
namespace XlsxCompoundFile {

// Whether the device, from its start, is a compound file holding an "EncryptionInfo" stream.
bool isEncryptedPackage(QIODevice &file);

} // namespace XlsxCompoundFile
