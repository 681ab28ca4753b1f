#include "FontUtil.h"

QString FontUtil::getFontFamily(std::optional<int> fontId, const std::optional<QString> &fontFamily)
{
    if (fontFamily && !fontFamily->isEmpty())
        return *fontFamily;
    if (fontId && *fontId != 0)
        return QStringLiteral("Font#%1").arg(*fontId);
    return kDefaultFamily;
}

QString FontUtil::familyKey(const QString &family)
{
    QString key;
    for (const QChar c : family.toCaseFolded())
        if (!c.isSpace())
            key += c;
    return key;
}
