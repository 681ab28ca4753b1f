#pragma once

#include "library/TemplateStore.h"

#include "model/Enums.h"
#include "storage/TemplateFile.h"

#include <QString>

// A set of a text per column, each bound to its column of a sheet of so many rows (the longest
// that the import takes is 1,048,576), stored as the editor stores a bound set: in its
// template file. The cells are as a product list holds them: a name, a code, a price; each
// content holds its text as one typed part, as the import makes it.
// Repeated, every cell of a column holds one value, as a sheet of one product does: the set
// then deflates past the ratio a restore takes at the default level.
inline TemplateFile boundSet(qint64 id, long rows, long columns, bool repeated = false)
{
    TemplateFile set = TemplateFile::createTemplateSet(id, QStringLiteral("Products"), QStringLiteral("0"), 400, 240, id,
                                                       id);
    for (long c = 0; c < columns; ++c) {
        TElement e;
        e.type = int(ElementType::text);
        e.id = id + 1 + c;
        e.width = 300;
        e.height = 40;
        e.startY = int(40 * c);
        e.sourceType = 1;
        e.excelName = QStringLiteral("products.csv-Sheet1");
        e.excelPath = QStringLiteral("/data/products.csv");
        e.style = QStringLiteral("versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;"
                                 "verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;fontId:25;sheetIndex:0;"
                                 "excelIndex:%1;")
                      .arg(c);
        e.contents.reserve(size_t(rows));
        for (long r = 0; r < rows; ++r) {
            QString text;
            if (repeated)
                text = QStringLiteral("ACME %1").arg(c);
            else if (c % 3 == 0)
                text = QStringLiteral("Product %1").arg(r, 7, 10, QLatin1Char('0'));
            else if (c % 3 == 1)
                text = QStringLiteral("400638%1").arg(r * 7919 % 10000000, 7, 10, QLatin1Char('0'));
            else
                text = QStringLiteral("%1.%2").arg(r % 500).arg(r % 100, 2, 10, QLatin1Char('0'));
            Content content = Content::fromText(text);
            CustomData part = CustomData::typed(text);
            part.id = e.id * 10000000 + r;
            content.list = std::vector<CustomData>{part};
            e.contents.push_back(std::move(content));
        }
        set.templates.front().elements.push_back(std::move(e));
    }
    (void)TemplateUtils::placeTemplateList(set, true);
    return set;
}

