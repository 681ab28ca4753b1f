#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

// What the parts read with the general XML reader share.
namespace XlsxXml {

inline QString error(const QString &part, const QXmlStreamReader &xml)
{
    return QStringLiteral("%1, line %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString());
}

inline QStringView attribute(const QXmlStreamAttributes &attrs, QLatin1String name)
{
    for (const auto &a : attrs)
        if (a.name() == name)
            return a.value();
    return {};
}

} // namespace XlsxXml
