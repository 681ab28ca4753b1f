#include "XlsxStyles.h"

#include "XlsxMarkupCheck.h"
#include "XlsxMarkupScanner.h"
#include "XlsxXml.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <utility>

namespace {

using NumberKind = XlsxStyles::NumberKind;

// Which date and time letters a format code shows, outside quoted text, escapes, fill and
// padding characters and bracketed colours, conditions or locales. An "m" or "mm" is the
// minute right after an hour or right before a second, the month otherwise, as spreadsheets
// read it.
NumberKind kindOfCode(QStringView code)
{
    bool date = false;
    bool time = false;
    bool afterHour = false;
    bool pendingM = false; // an "m" that is the month unless a second follows
    const auto month = [&] {
        date = date || pendingM;
        pendingM = false;
    };
    const auto startsHere = [&code](qsizetype i, const char *word) {
        return code.sliced(i).startsWith(QLatin1String(word), Qt::CaseInsensitive);
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char c = code[i].toLower().toLatin1();
        if (c == '"' || c == '[') {
            const qsizetype close = code.indexOf(QLatin1Char(c == '"' ? '"' : ']'), i + 1);
            const qsizetype end = close < 0 ? code.size() : close;
            // Elapsed hours, minutes or seconds ("[h]:mm") are time letters.
            const QStringView inside = code.sliced(i + 1, end - i - 1);
            if (c == '[' && !inside.isEmpty()
                && std::all_of(inside.begin(), inside.end(), [](QChar l) { return QStringLiteral("hHmMsS").contains(l); })) {
                time = true;
                afterHour = inside[0].toLower() == QLatin1Char('h');
            }
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the character shown, padded or repeated
        } else if (c == ';') {
            month();
            afterHour = false;
        } else if (startsHere(i, "AM/PM") || startsHere(i, "A/P")) {
            time = true;
            i += startsHere(i, "A/P") ? 2 : 4;
        } else if (c == 'y' || c == 'd' || c == 'h' || c == 's' || c == 'm') {
            qsizetype run = 1;
            while (i + run < code.size() && code[i + run].toLower().toLatin1() == c)
                ++run;
            i += run - 1;
            if (c == 's') {
                pendingM = false; // it was a minute
                time = true;
            } else if (c == 'm' && run <= 2 && afterHour) {
                time = true;
            } else {
                month();
                time = time || c == 'h';
                date = date || c == 'y' || c == 'd' || (c == 'm' && run > 2);
                pendingM = c == 'm' && run <= 2;
            }
            afterHour = c == 'h';
        }
    }
    month();
    if (date)
        return NumberKind::Date;
    return time ? NumberKind::Time : NumberKind::Plain;
}

// The built-in format of elapsed hours.
constexpr int kElapsedHoursFormat = 46;

// How a format reads, with the format of an elapsed time.
std::pair<NumberKind, std::optional<XlsxElapsedTime>> kindOfFormat(int id, const QHash<int, QString> &customCodes)
{
    if ((id >= 14 && id <= 17) || id == 22)
        return {NumberKind::Date, std::nullopt};
    if (id == kElapsedHoursFormat)
        return {NumberKind::Elapsed, XlsxElapsedTime::fromCode(u"[h]:mm:ss")};
    if ((id >= 18 && id <= 21) || id == 45 || id == 47)
        return {NumberKind::Time, std::nullopt};
    // Any other format is a date or a time when its code shows one; prices, percentages and
    // the like stay numbers.
    const auto code = customCodes.constFind(id);
    if (code == customCodes.constEnd())
        return {NumberKind::Plain, std::nullopt};
    const NumberKind kind = kindOfCode(*code);
    if (kind == NumberKind::Time)
        if (auto elapsed = XlsxElapsedTime::fromCode(*code))
            return {NumberKind::Elapsed, std::move(elapsed)};
    return {kind, std::nullopt};
}

// The styles of the formats the cell styles name, in their order.
XlsxStyles stylesOf(const std::vector<int> &formatIds, const QHash<int, QString> &customCodes)
{
    XlsxStyles styles;
    for (int id : formatIds) {
        auto [kind, elapsed] = kindOfFormat(id, customCodes);
        styles.kindOfStyle.push_back(kind);
        styles.elapsedOfStyle.push_back(std::move(elapsed));
    }
    return styles;
}

// A number attribute as the general reader's text reads it: 0 when it is none.
int numberOf(const std::optional<QByteArrayView> &value)
{
    return value ? QString::fromUtf8(*value).toInt() : 0;
}

// The custom formats and each cell style's format, as the general reader reads them: every
// <numFmt>, and the <xf> of <cellXfs> without what they hold.
class StylesScanner : public XlsxMarkupScanner {
public:
    StylesScanner() : XlsxMarkupScanner(QStringLiteral("xl/styles.xml")) {}

    QHash<int, QString> customCodes;
    std::vector<int> formatIds;

protected:
    Step startElement(QByteArrayView local, const std::vector<Attribute> &attributes, std::optional<Error> &) override
    {
        if (_skipDepth > 0)
            return Step::ok;
        if (local == "numFmt") {
            customCodes.insert(numberOf(attribute(attributes, "numFmtId")),
                               QString::fromUtf8(attribute(attributes, "formatCode").value_or(QByteArrayView())));
        } else if (local == "cellXfs") {
            _inCellXfs = true;
        } else if (_inCellXfs && local == "xf") {
            formatIds.push_back(numberOf(attribute(attributes, "numFmtId")));
            _skipDepth = depth();
        }
        return Step::ok;
    }
    Step endElement(QByteArrayView local, std::optional<Error> &) override
    {
        if (_skipDepth > 0) {
            if (depth() + 1 == _skipDepth)
                _skipDepth = 0;
            return Step::ok;
        }
        if (local == "cellXfs")
            _inCellXfs = false;
        return Step::ok;
    }

private:
    bool _inCellXfs = false;
    int _skipDepth = 0; // the <xf> whose content is passed over
};

} // namespace

Result<XlsxStyles> XlsxStyles::scan(QIODevice &part)
{
    StylesScanner scanner;
    if (auto error = scanner.scanPart(part, XlsxXml::kPieceBytes))
        return *error;
    return stylesOf(scanner.formatIds, scanner.customCodes);
}

Result<XlsxStyles> XlsxStyles::read(const QByteArray &xmlBytes)
{
    if (auto refused = XlsxMarkupCheck::check(QStringLiteral("xl/styles.xml"), xmlBytes))
        return *refused;
    QHash<int, QString> customCodes;
    std::vector<int> formatIds;
    QXmlStreamReader xml(xmlBytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = XlsxXml::readNext(xml);
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                customCodes.insert(XlsxXml::attribute(a, QLatin1String("numFmtId")).toInt(),
                                   XlsxXml::attribute(a, QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                formatIds.push_back(XlsxXml::attribute(xml.attributes(), QLatin1String("numFmtId")).toInt());
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        return Error{XlsxXml::error(QStringLiteral("xl/styles.xml"), xml)};
    return stylesOf(formatIds, customCodes);
}
