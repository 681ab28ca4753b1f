#pragma once

// A label of 60 x 40 mm with two 8 x 6 mm rectangles apart from each other, the elements
// setId + 1 and setId + 2: a band around one of them does not take the other.

#include "model/ElData.h"
#include "model/TemplateSet.h"

inline TemplateSet twoRectangles(qint64 setId)
{
    TemplateSet set = TemplateSet::create(setId, QStringLiteral("Rectangles"), 480, 320, setId, setId);
    set.templates.push_back(Template::create(setId, 480, 320, setId, setId));
    for (int i = 0; i < 2; ++i) {
        TElement e;
        e.id = setId + 1 + i;
        e.type = int(ElementType::shape);
        e.startX = 40 + 300 * i;
        e.startY = 40 + 200 * i;
        e.width = 64;
        e.height = 48;
        e.zOrder = i + 1;
        e.contents = {Content::fromText(QString())};
        e.style = QStringLiteral("lineWidth:4.0;versions:3.0;");
        set.templates.front().elements.push_back(e);
    }
    return set;
}
