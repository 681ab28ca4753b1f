#pragma once

#include "LibraryStoreFixture.h"

#include "library/BackupsFile.h"

#include "model/Json.h"
#include "storage/BackupArchive.h"
#include "storage/BackupInfo.h"
#include "storage/TemplateFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <optional>

// Archives written entry by entry, names and flags as given, for the backup tests.
namespace BackupFixture {

using StoreFixture::textElement;

struct RawEntry {
    QString name;
    QByteArray bytes;
    bool symlink = false;
};

// An archive written entry by entry, names as given: the hostile archives of the tests.
inline QByteArray zipOf(const QList<RawEntry> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            qFatal("cannot create a test archive");
        for (const RawEntry &e : entries) {
            QuaZipNewInfo info(e.name);
            if (e.symlink)
                info.externalAttr = quint32(0120777) << 16;
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, info))
                qFatal("cannot add a test entry");
            out.write(e.bytes);
            out.close();
        }
        zip.close();
    }
    return buffer.data();
}

inline QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// An outer archive around the inner one, its description naming the digest given.
inline QByteArray backupOf(const QByteArray &inner, const std::optional<QByteArray> &digest = std::nullopt,
                           int version = 1)
{
    BackupInfo info;
    info.bakVersion = version;
    info.md5 = QString::fromLatin1(digest.value_or(md5Hex(inner)));
    return zipOf({{BackupArchive::kDescriptionName, dumpJson(info.toJson())},
                  {BackupArchive::kInnerArchiveName, inner}});
}

inline QByteArray plainEntry(qint64 id = 1600000000000)
{
    TemplateFile set = TemplateFile::createTemplateSet(id, QStringLiteral("Plain"), QStringLiteral("0"), 320, 160,
                                                       id, id);
    set.templates.front().elements.push_back(textElement(1, QStringLiteral("hello")));
    return dumpJson(set.toFile());
}

// What the runs of backups and restores left in the staging folder (folders and locks; an
// archive the user keeps there is the user's).
inline QStringList leftInStaging()
{
    return QDir(BackupsFile::stagingPath())
        .entryList({QStringLiteral("run-*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace BackupFixture
