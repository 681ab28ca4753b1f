#pragma once

#include "TestPaths.h"

#include "model/I18n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Translates through the English string table, so tests read the messages as a user reads
// them. False when the table cannot be read.
inline bool useEnglishTable()
{
    QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
    if (!en.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject table = QJsonDocument::fromJson(en.readAll()).object();
    I18n::setTranslator([table](const QString &key) {
        const QJsonValue v = table.value(key);
        return v.isString() ? v.toString() : key;
    });
    return !table.isEmpty();
}
