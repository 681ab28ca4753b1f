#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The bytes of the TrueType files the vector output embeds, by family name, for the whole
// run of the program. The fallback font draws what an element's own font can not.
class PdfFontTable {
public:
    static inline const QString kFallbackKey = QStringLiteral("Label#fallbackFont");
    static inline const QString kFallbackAsset = QStringLiteral("fonts/Fallback.ttf");

    static QHash<QString, QByteArray> &fontDataMap();
    // Puts the packaged fallback font under its key unless it is there; false when its
    // bytes can not be read.
    static bool loadFallback();
};
