#include "PrinterMedia.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// A stock matches a page this close in each direction: drivers list sizes in whole points.
constexpr double kSameSizeMm = 1.0;
// Page sizes are sent to a hundredth of a millimetre, a head's width is given in points.
constexpr double kWidthGiveMm = 0.2;

// The numbers of a "*Keyword option/text: "a b c d"" line's quoted value.
QList<double> quotedNumbers(const QByteArray &line)
{
    QList<double> numbers;
    // The option's text before the value may hold quotes of its own (12mm (0.47")).
    const qsizetype close = line.lastIndexOf('"');
    const qsizetype open = close > 0 ? line.lastIndexOf('"', close - 1) : -1;
    if (open < 0 || close <= open)
        return numbers;
    for (const QByteArray &part : line.mid(open + 1, close - open - 1).simplified().split(' ')) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok)
            numbers << v;
    }
    return numbers;
}

int dpiOf(const QByteArray &value)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    const auto m = number.match(QString::fromLatin1(value));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

PrinterMedia PrinterMedia::fromPpd(const QByteArray &ppd)
{
    PrinterMedia media;
    int foomaticDpi = 0;
    double widestPt = 0;
    for (QByteArray line : ppd.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("*DefaultResolution:")) {
            media.dpi = dpiOf(line.mid(19));
        } else if (line.startsWith("*FoomaticRIPOptionSetting Resolution=") && foomaticDpi == 0) {
            // Drivers run through Ghostscript name their resolution on its command line only.
            foomaticDpi = dpiOf(line.mid(37));
        } else if (line.startsWith("*ImageableArea ")) {
            const QList<double> box = quotedNumbers(line);
            if (box.size() == 4)
                widestPt = std::max(widestPt, box[2] - box[0]);
        } else if (line.startsWith("*PaperDimension ")) {
            const QList<double> size = quotedNumbers(line);
            if (size.size() == 2 && size[0] > 0 && size[1] > 0)
                media.sizesMm.emplace_back(size[0] * kMmPerPoint, size[1] * kMmPerPoint);
        }
    }
    if (media.dpi <= 0)
        media.dpi = foomaticDpi;
    media.printableWidthMm = widestPt * kMmPerPoint;
    return media;
}

PrinterMedia::Fit PrinterMedia::fit(const QSizeF &pageMm) const
{
    const auto offered = [this](double w, double h) {
        return std::any_of(sizesMm.begin(), sizesMm.end(), [w, h](const QSizeF &s) {
            return std::abs(s.width() - w) <= kSameSizeMm && std::abs(s.height() - h) <= kSameSizeMm;
        });
    };
    const double w = pageMm.width(), h = pageMm.height();
    if (offered(w, h))
        return Fit::asIs;
    if (offered(h, w))
        return Fit::turned;
    if (!(printableWidthMm > 0) || w <= printableWidthMm + kWidthGiveMm)
        return Fit::asIs;
    if (h <= printableWidthMm + kWidthGiveMm)
        return Fit::turned;
    return Fit::tooWide;
}
