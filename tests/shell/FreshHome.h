#pragma once

#include <QTemporaryDir>

// A home folder of the test's own: the application's data, configuration and cache folders
// lie below it, none made yet, and the documents folder is its "Documents".
inline void useFreshHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")).toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
}
