#include "ElLineStyle.h"

#include "Json.h"
#include "ScreenUtils.h"
#include "StringUtils.h"
#include "StyleRead.h"
#include "TElement.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using StyleRead::intOr;
using StyleRead::realOr;

StyleMap ElLineStyle::toMap() const
{
    StyleMap m;
    if (rotation != 0) m.set(QStringLiteral("rotation"), rotation);
    if (lineType != 0) m.set(QStringLiteral("lineType"), lineType);
    m.set(QStringLiteral("versions"), QStringLiteral("3.0"));
    m.set(QStringLiteral("lineWidth"), lineWidth);
    return m;
}

QString ElLineStyle::toStyle() const
{
    StyleMap m = toMap();
    m.set(QStringLiteral("endPoints"), QStringList{formatStyleReal(x1), formatStyleReal(y1),
                                                   formatStyleReal(x2), formatStyleReal(y2)}
                                           .join(QLatin1Char(',')));
    return convertJson2StyleString(m);
}

void ElLineStyle::readWidthAndType(const StyleMap &map)
{
    lineType = intOr(map, "lineType", 0);
    lineWidth = realOr(map, "lineWidth", 4);
}

void ElLineStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    rotation = StyleRead::rotation(map);
    readWidthAndType(map);
    if (const QString *ends = map.find(QStringLiteral("endPoints"))) {
        const QStringList pieces = ends->split(QLatin1Char(','));
        if (pieces.size() == 4) {
            const auto read = [&](int i) { return StringUtils::parseReal(pieces[i]).value_or(0.0); };
            x1 = read(0);
            y1 = read(1);
            x2 = read(2);
            y2 = read(3);
        }
    }
}

void ElLineStyle::fromTElement(const TElement &element, double k, int, double dpiRatio, bool isEditPage)
{
    parseStyle(element.style);
    if (versions.isEmpty() || versionNumber(versions) < 2.0)
        lineWidth = std::max(1.0, lineWidth / k / ScreenUtils::widgetRatio());
    x1 /= k;
    y1 /= k;
    x2 /= k;
    y2 /= k;
    lineWidth = StyleRead::scaled(lineWidth, dpiRatio, isEditPage);
}

void ElLineStyle::toTElement(TElement &element, double ratio)
{
    // The stored string holds print dots; a caller that keeps the line on the canvas reads
    // the style back from the element it just wrote.
    // To a millionth of a dot: what the floating value means, so that a reopened and saved
    // line writes the very text it was read from (the shift to the label's corner and back
    // changes the last digits).
    const auto dots = [ratio](double px) { return std::round(px * ratio * 1e6) / 1e6; };
    x1 = dots(x1);
    y1 = dots(y1);
    x2 = dots(x2);
    y2 = dots(y2);
    element.style = toStyle();
}

void ElLineStyle::copyLine(const ElLineStyle &o)
{
    rotation = o.rotation;
    lineWidth = o.lineWidth;
    lineType = o.lineType;
    x1 = o.x1;
    y1 = o.y1;
    x2 = o.x2;
    y2 = o.y2;
}

void ElLineStyle::copyStyle(const ElStyle &other)
{
    if (const auto *o = dynamic_cast<const ElLineStyle *>(&other))
        copyLine(*o);
}

void ElLineStyle::moveEndPoints(double dx, double dy)
{
    x1 += dx;
    x2 += dx;
    y1 += dy;
    y2 += dy;
}

QString ElShapeStyle::formatPoints(const QList<QPointF> &pts)
{
    QStringList corners;
    for (const QPointF &p : pts)
        corners << QStringLiteral("[%1, %2]").arg(formatStyleReal(p.x()), formatStyleReal(p.y()));
    return QLatin1Char('[') + corners.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QList<QPointF>> ElShapeStyle::parsePoints(const QString &text)
{
    auto parsed = parseJson(text.toUtf8());
    if (!parsed.ok() || !parsed->is_array())
        return std::nullopt;
    QList<QPointF> out;
    for (const Json &corner : parsed.value()) {
        if (!corner.is_array() || corner.size() != 2 || !corner[0].is_number() || !corner[1].is_number())
            return std::nullopt;
        out << QPointF(corner[0].get<double>(), corner[1].get<double>());
    }
    return out;
}

QString ElShapeStyle::toStyle() const
{
    StyleMap m = toMap();
    if (isFill) m.set(QStringLiteral("isFill"), true);
    if (shape != 0) m.set(QStringLiteral("shape"), shape);
    if (shape == 5 && points) m.set(QStringLiteral("points"), formatPoints(*points));
    return convertJson2StyleString(m);
}

void ElShapeStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    rotation = StyleRead::rotation(map);
    lineType = intOr(map, "lineType", 0);
    shape = intOr(map, "shape", 0);
    isFill = map.boolValue(QStringLiteral("isFill"));
    if (versionNumber(versions) < 2.0) {
        shape = intOr(map, "shapeType", 0);
        isFill = map.value(QStringLiteral("fill")) == QLatin1String("1");
    }
    lineWidth = realOr(map, "lineWidth", 4);
    if (const QString *text = map.find(QStringLiteral("points"))) {
        // Damaged corners leave a plain rectangle rather than failing the whole style.
        points = parsePoints(*text);
        if (!points && shape == 5)
            shape = 0;
    }
}

void ElShapeStyle::copyStyle(const ElStyle &other)
{
    if (const auto *o = dynamic_cast<const ElShapeStyle *>(&other)) {
        isFill = o->isFill;
        shape = o->shape;
        rotation = o->rotation;
        if (o->shape == 5 && o->points)
            points = QList<QPointF>(*o->points);
    }
    ElLineStyle::copyStyle(other);
}
