#include "PrinterMedia.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// A stock matches a page this close in each direction: drivers list sizes in whole points.
constexpr double kSameSizeMm = 1.0;
// A head's width is given in points, a label's in millimetres.
constexpr double kWidthGiveMm = 0.2;
// A page of the stock's own size, to the last digit the size is written with.
constexpr double kExactPt = 0.01;

// The numbers of a value, "4.32 8.40 4.32 8.4".
QList<double> plainNumbers(const QByteArray &value)
{
    QList<double> numbers;
    for (const QByteArray &part : value.simplified().split(' ')) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok)
            numbers << v;
    }
    return numbers;
}

// The numbers of a "*Keyword option/text: "a b c d"" line's quoted value.
QList<double> quotedNumbers(const QByteArray &line)
{
    // The option's text before the value may hold quotes of its own (12mm (0.47")).
    const qsizetype close = line.lastIndexOf('"');
    const qsizetype open = close > 0 ? line.lastIndexOf('"', close - 1) : -1;
    if (open < 0 || close <= open)
        return {};
    return plainNumbers(line.mid(open + 1, close - open - 1));
}

// "w79h252/30252 Address: ..." after the keyword: the option's name.
QString optionName(const QByteArray &rest)
{
    qsizetype end = rest.indexOf(':');
    const qsizetype slash = rest.indexOf('/');
    if (slash >= 0 && (end < 0 || slash < end))
        end = slash;
    return QString::fromLatin1(rest.left(end < 0 ? rest.size() : end).trimmed());
}

// "300dpi", "301x300dpi", " -r180x180": across and along.
std::pair<int, int> resolutionOf(const QString &text, const QString &pattern)
{
    const QRegularExpression number(pattern);
    const auto m = number.match(text);
    if (!m.hasMatch())
        return {0, 0};
    const int across = m.captured(1).toInt();
    const int along = m.captured(2).isEmpty() ? across : m.captured(2).toInt();
    return {across, along};
}

double pointsOf(double value, const QByteArray &unit)
{
    if (unit == "inches")
        return value * 72;
    if (unit == "millimeters")
        return value / kMmPerPoint;
    if (unit == "centimeters")
        return value * 10 / kMmPerPoint;
    return value;
}

QString pointsText(double v)
{
    QString text = QString::number(v, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A size of the job's own, as the queue is asked for it: "Custom.141.7323x85.0394".
QString customPageSize(const QSizeF &points)
{
    return QStringLiteral("Custom.") + pointsText(points.width()) + QLatin1Char('x') + pointsText(points.height());
}

} // namespace

PrinterMedia PrinterMedia::fromPpd(const QByteArray &ppd)
{
    PrinterMedia media;
    media.described = ppd.contains("*PPD-Adobe");
    QString defaultResolution;
    std::map<QString, std::pair<int, int>> hwResolutions, foomaticResolutions;
    std::map<QString, QRectF> areas; // points from the bottom-left corner, as the PPD gives them
    double maxWidthPt = 0, maxMediaWidthPt = 0;
    QList<double> hwMargins;
    for (QByteArray line : ppd.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("*DefaultResolution:")) {
            defaultResolution = QString::fromLatin1(line.mid(19).trimmed());
        } else if (line.startsWith("*Resolution ")) {
            // The name is only a name: the resolution is what the option sets.
            const auto hw = resolutionOf(QString::fromLatin1(line),
                                         QStringLiteral("HWResolution\\s*\\[\\s*(\\d+)\\s+(\\d+)"));
            if (hw.first > 0)
                hwResolutions[optionName(line.mid(12))] = hw;
        } else if (line.startsWith("*FoomaticRIPOptionSetting Resolution=")) {
            // Drivers run through Ghostscript name their resolution on its command line only.
            const auto colon = line.indexOf(':');
            const QString name = QString::fromLatin1(line.mid(37, colon < 0 ? -1 : colon - 37)).trimmed();
            const auto r = resolutionOf(QString::fromLatin1(line.mid(colon + 1)), QStringLiteral("-r(\\d+)(?:x(\\d+))?"));
            if (r.first > 0)
                foomaticResolutions[name] = r;
        } else if (line.startsWith("*DefaultPageSize:")) {
            media.preferredStock = QString::fromLatin1(line.mid(17).trimmed());
        } else if (line.startsWith("*ImageableArea ")) {
            const QList<double> box = quotedNumbers(line);
            if (box.size() == 4)
                areas[optionName(line.mid(15))] = QRectF(QPointF(box[0], box[1]), QPointF(box[2], box[3]));
        } else if (line.startsWith("*PaperDimension ")) {
            const QList<double> size = quotedNumbers(line);
            if (size.size() == 2 && size[0] > 0 && size[1] > 0)
                media.stocks.push_back({optionName(line.mid(16)), QSizeF(size[0], size[1]), QRectF()});
        } else if (line.startsWith("*CustomPageSize True")) {
            media.customSizes = true;
        } else if (line.startsWith("*ParamCustomPageSize Width:")) {
            // "1 points 10 161.28": order, unit, least and most.
            const QList<QByteArray> parts = line.mid(27).simplified().split(' ');
            if (parts.size() >= 4)
                maxWidthPt = pointsOf(parts[3].toDouble(), parts[1]);
        } else if (line.startsWith("*MaxMediaWidth:")) {
            maxMediaWidthPt = line.mid(15).replace('"', ' ').trimmed().toDouble();
        } else if (line.startsWith("*HWMargins:")) {
            hwMargins = plainNumbers(line.mid(11));
        }
    }
    for (Stock &stock : media.stocks) {
        const auto it = areas.find(stock.name);
        const QRectF whole(QPointF(0, 0), stock.points);
        if (it == areas.end() || !(it->second.width() > 0 && it->second.height() > 0)) {
            stock.printable = whole;
            continue;
        }
        const QRectF &a = it->second;
        stock.printable = QRectF(a.left(), stock.points.height() - a.bottom(), a.width(), a.height()).intersected(whole);
    }
    if (hwMargins.size() == 4) // left, bottom, right, top
        media.customMarginsPt = QMarginsF(hwMargins[0], hwMargins[3], hwMargins[2], hwMargins[1]);
    for (const double bound : {maxWidthPt, maxMediaWidthPt})
        if (bound > 0)
            media.customMaxWidthPt = media.customMaxWidthPt > 0 ? std::min(media.customMaxWidthPt, bound) : bound;
    std::pair<int, int> resolution{0, 0};
    if (const auto it = hwResolutions.find(defaultResolution); it != hwResolutions.end())
        resolution = it->second;
    else if (const auto f = foomaticResolutions.find(defaultResolution); f != foomaticResolutions.end())
        resolution = f->second;
    else if (!defaultResolution.isEmpty())
        resolution = resolutionOf(defaultResolution, QStringLiteral("^(\\d+)(?:x(\\d+))?"));
    else if (!foomaticResolutions.empty())
        resolution = foomaticResolutions.begin()->second;
    media.dpi = resolution.first;
    media.dpiAlong = resolution.second;
    return media;
}

double PrinterMedia::widestMm() const
{
    double widestStock = 0;
    for (const Stock &s : stocks)
        widestStock = std::max(widestStock, s.points.width());
    if (!customSizes)
        return widestStock * kMmPerPoint;
    // A driver run through Ghostscript bounds its custom sizes by nothing a head prints:
    // the widest roll it names is the widest it takes.
    double bound = customMaxWidthPt;
    if (widestStock > 0)
        bound = bound > 0 ? std::min(bound, widestStock) : widestStock;
    return bound * kMmPerPoint;
}

PrinterMedia::Choice PrinterMedia::sheetFor(const QSizeF &pageMm) const
{
    if (!described)
        return {};
    // The stock nearest the page in both directions, the queue's default first among equals.
    const auto nearestStock = [this](double w, double h) -> const Stock * {
        const Stock *best = nullptr;
        double bestOff = 0;
        for (const Stock &s : stocks) {
            const double dw = std::abs(s.points.width() * kMmPerPoint - w);
            const double dh = std::abs(s.points.height() * kMmPerPoint - h);
            if (dw > kSameSizeMm || dh > kSameSizeMm)
                continue;
            const double off = dw + dh - (s.name == preferredStock ? 1e-3 : 0);
            if (!best || off < bestOff) {
                best = &s;
                bestOff = off;
            }
        }
        return best;
    };
    const auto onStock = [](const Stock &s) { return Sheet{s.name, s.points, s.printable}; };
    const double w = pageMm.width(), h = pageMm.height();
    if (const Stock *s = nearestStock(w, h))
        return {Fit::asIs, onStock(*s)};
    if (const Stock *s = nearestStock(h, w))
        return {Fit::turned, onStock(*s)};
    if (!customSizes)
        return {Fit::noSize, std::nullopt};
    const auto custom = [this](double wMm, double hMm) {
        const QSizeF points(std::max(1.0, std::round(wMm / kMmPerPoint)), std::max(1.0, std::round(hMm / kMmPerPoint)));
        const QRectF printable = QRectF(QPointF(0, 0), points).marginsRemoved(customMarginsPt);
        return Sheet{customPageSize(points), points, printable.isValid() ? printable : QRectF()};
    };
    const double widest = widestMm();
    if (!(widest > 0) || w <= widest + kWidthGiveMm)
        return {Fit::asIs, custom(w, h)};
    if (h <= widest + kWidthGiveMm)
        return {Fit::turned, custom(h, w)};
    return {Fit::tooWide, std::nullopt};
}

QString PrinterMedia::pageSizeFor(const QSizeF &points) const
{
    const Stock *found = nullptr;
    for (const Stock &s : stocks)
        if (std::abs(s.points.width() - points.width()) < kExactPt &&
            std::abs(s.points.height() - points.height()) < kExactPt && (!found || s.name == preferredStock))
            found = &s;
    if (found)
        return found->name;
    return customPageSize(points);
}
