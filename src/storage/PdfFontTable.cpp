#include "PdfFontTable.h"

#include "Font.h"

#include "model/Log.h"

QHash<QString, QByteArray> &PdfFontTable::fontDataMap()
{
    static QHash<QString, QByteArray> map;
    return map;
}

bool PdfFontTable::loadFallback()
{
    if (fontDataMap().contains(kFallbackKey))
        return true;
    const Font fallback(std::nullopt, QStringLiteral("Fallback"), kFallbackAsset, QString(), 0);
    const Result<std::optional<QByteArray>> bytes = fallback.fontData();
    if (!bytes || !bytes->has_value() || (*bytes)->isEmpty()) {
        kLog(QStringLiteral("loadFont failed, font file is not exists, file path = ") + kFallbackAsset);
        return false;
    }
    fontDataMap().insert(kFallbackKey, **bytes);
    return true;
}
