#include "UserDataProtection.h"

#include "model/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
std::mutex gMutex;
QString gKeyFolder;
const QString kKeyFileName = QStringLiteral("user.key");

#ifdef Q_OS_WIN
const QByteArray kScheme = QByteArrayLiteral("dpapi1:");
#else
const QByteArray kScheme = QByteArrayLiteral("sbox1:");
#endif

#ifndef Q_OS_WIN
QString keyFileLocked() { return gKeyFolder + QLatin1Char('/') + kKeyFileName; }

Result<QByteArray> readKey(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("%1: %2").arg(path, f.errorString())};
    QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != qsizetype(crypto_secretbox_KEYBYTES))
        return Error{QStringLiteral("%1 is not a key file").arg(path)};
    return key;
}

// A new key goes to a private temporary file first and then into place, so a reader never
// sees half a key and the key is never readable by other users.
Result<QByteArray> createKey(const QString &path, bool replace)
{
    if (!FileUtils::makePrivatePath(QFileInfo(path).absolutePath()))
        return Error{QStringLiteral("can not create %1").arg(QFileInfo(path).absolutePath())};
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(tmp), QString::fromLocal8Bit(std::strerror(errno)))};
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), size_t(key.size())) == key.size()
              && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    const QByteArray target = QFile::encodeName(path);
    // Without replace, link refuses to overwrite a key another process has just made.
    if (ok)
        ok = replace ? ::rename(tmp.constData(), target.constData()) == 0
                     : ::link(tmp.constData(), target.constData()) == 0;
    const int err = errno;
    ::unlink(tmp.constData());
    if (!ok) {
        if (!replace && err == EEXIST)
            return readKey(path);
        return Error{QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)))};
    }
    sodium_memzero(key.data(), size_t(key.size()));
    return readKey(path);
}
#endif
} // namespace

void UserDataProtection::setKeyFolder(const QString &folder)
{
    std::lock_guard lock(gMutex);
    gKeyFolder = folder;
}

QString UserDataProtection::keyFile()
{
#ifdef Q_OS_WIN
    return {};
#else
    std::lock_guard lock(gMutex);
    return keyFileLocked();
#endif
}

#ifdef Q_OS_WIN

Result<QByteArray> UserDataProtection::protect(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Vellomar+", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return Error{QStringLiteral("CryptProtectData failed: %1").arg(GetLastError())};
    QByteArray sealed = kScheme + QByteArray(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

Result<QByteArray> UserDataProtection::unprotect(const QByteArray &sealed)
{
    if (!sealed.startsWith(kScheme))
        return Error{QStringLiteral("not a protected value")};
    const QByteArray body = sealed.mid(kScheme.size());
    DATA_BLOB in{DWORD(body.size()), reinterpret_cast<BYTE *>(const_cast<char *>(body.constData()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return Error{QStringLiteral("CryptUnprotectData failed: %1").arg(GetLastError())};
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

#else

Result<QByteArray> UserDataProtection::protect(const QByteArray &plain)
{
    if (sodium_init() < 0)
        return Error{QStringLiteral("libsodium could not be started")};
    std::lock_guard lock(gMutex);
    if (gKeyFolder.isEmpty())
        return Error{QStringLiteral("no folder for the key file")};
    const QString path = keyFileLocked();
    Result<QByteArray> key = QFileInfo::exists(path) ? readKey(path) : createKey(path, false);
    // A damaged key can decrypt nothing; a new one at least protects what is saved now.
    if (!key && QFileInfo::exists(path))
        key = createKey(path, true);
    if (!key)
        return Error{key.error()};
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    return kScheme + sealed;
}

Result<QByteArray> UserDataProtection::unprotect(const QByteArray &sealed)
{
    if (sodium_init() < 0)
        return Error{QStringLiteral("libsodium could not be started")};
    if (!sealed.startsWith(kScheme))
        return Error{QStringLiteral("not a protected value")};
    const QByteArray body = sealed.mid(kScheme.size());
    if (body.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return Error{QStringLiteral("protected value is too short")};
    std::lock_guard lock(gMutex);
    Result<QByteArray> key = readKey(keyFileLocked());
    if (!key)
        return Error{key.error()};
    const auto *nonce = reinterpret_cast<const unsigned char *>(body.constData());
    const qsizetype cipherSize = body.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, quint64(cipherSize), nonce,
                                              reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    if (rc != 0)
        return Error{QStringLiteral("protected value does not open with this user's key")};
    return plain;
}

#endif
