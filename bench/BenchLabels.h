#pragma once

#include "model/TemplateSet.h"

#include <QString>

// A label of 200 × 150 mm holding count elements on a grid of 25 columns, text, Code 128,
// QR, rectangle, line and picture in turn; past 20 rows the grid starts again at the top.
inline TemplateSet mixedLabel(qint64 id, int count, const QString &picture)
{
    TemplateSet set = TemplateSet::create(id, QStringLiteral("bench"), 1600, 1200, 0, 0);
    Template t = Template::create(id, 1600, 1200, std::nullopt, std::nullopt);
    for (int i = 0; i < count; ++i) {
        TElement e;
        e.id = 100000 + i;
        e.startX = (i % 25) * 64;
        e.startY = (i / 25) % 20 * 60;
        e.width = 60;
        e.height = 56;
        e.zOrder = i;
        switch (i % 6) {
        case 0:
            e.type = 1;
            e.style = QStringLiteral("fontSize:14.0;versions:5.0;");
            e.contents.push_back(Content{QStringLiteral("品名 %1 milk").arg(i), std::nullopt});
            break;
        case 1:
            e.type = 3;
            e.style = QStringLiteral("fontSize:10.0;lineWidth:1.0;versions:4.0;");
            e.contents.push_back(Content{QStringLiteral("VM%1").arg(i, 5, 10, QLatin1Char('0')), std::nullopt});
            break;
        case 2:
            e.type = 4;
            e.style = QStringLiteral("lineWidth:2.0;");
            e.contents.push_back(Content{QStringLiteral("https://vellomar.invalid/%1").arg(i), std::nullopt});
            break;
        case 3:
            e.type = 7;
            e.style = QStringLiteral("lineWidth:2.0;versions:3.0;");
            e.contents.push_back(Content{QString(), std::nullopt});
            break;
        case 4:
            e.type = 2;
            e.height = 4;
            e.style = QStringLiteral("lineWidth:2.0;versions:3.0;endPoints:%1,%2,%3,%2;")
                          .arg(e.startX)
                          .arg(e.startY + 2)
                          .arg(e.startX + 60);
            e.contents.push_back(Content{QString(), std::nullopt});
            break;
        default:
            e.type = 0;
            e.style = QStringLiteral("versions:3.0;");
            e.contents.push_back(Content{picture, std::nullopt});
            break;
        }
        t.elements.push_back(e);
    }
    if (set.templates.empty())
        set.templates.push_back(t);
    set.templates.front().elements = t.elements;
    return set;
}
