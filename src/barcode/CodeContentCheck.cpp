#include "barcode/CodeContentCheck.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/PDF417.h"

#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/Log.h"

#include <QHash>
#include <QRegularExpression>

namespace {

constexpr int kAccepted = 0;
constexpr int kWarning = 1;
constexpr int kError = 2;

bool matchesWhole(const QString &pattern, const QString &text)
{
    // Compiled once per pattern: a merge checks every label's content.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.constFind(pattern);
    if (it == compiled.constEnd())
        it = compiled.insert(pattern, QRegularExpression(QStringLiteral("^(?:") + pattern + QStringLiteral(")$"),
                                                         QRegularExpression::UseUnicodePropertiesOption));
    return it->match(text).hasMatch();
}

bool code128Accepts(const ElBarcodeStyle &s, const QString &text)
{
    const int n = s.characterNum;
    const bool a = (n == 0 || n == 1) && matchesWhole(QStringLiteral(R"([0-9A-Z\-.\s$%+_/]*)"), text);
    const bool b = (n == 0 || n == 2) && matchesWhole(QStringLiteral(R"([!-~\s]*)"), text);
    const bool c = (n == 0 || n == 3) && matchesWhole(QStringLiteral("[0-9]*"), text);
    if (!a && !b && !c)
        return false;
    // The patterns allow white space the code sets can't encode (a tab in set B, say):
    // the encoder has the last word, so nothing passes here that it would then refuse.
    // Set C alone gets an odd count completed by the repair, so judge what will be drawn.
    const QString drawn = n == 3 && text.size() % 2 == 1 ? QLatin1Char('0') + text : text;
    try {
        getBarcodeType(s)->verify(drawn);
    } catch (const BarcodeException &) {
        return false;
    }
    return true;
}

bool rule1D(const ElBarcodeStyle &s, const QString &text)
{
    switch (s.codeType) {
    case 10: case 19: return text.isEmpty() || code128Accepts(s, text);
    case 11: return matchesWhole(QStringLiteral(R"([0-9+\-/$.:]*)"), text);
    case 12: case 13: return matchesWhole(QStringLiteral(R"([A-Z0-9\-.$/+% ]*)"), text);
    case 26: return matchesWhole(QStringLiteral("[0-9A-Z]*"), text);
    default:
        if ((s.codeType >= 14 && s.codeType <= 18) || (s.codeType >= 20 && s.codeType <= 25)
            || (s.codeType >= 27 && s.codeType <= 34))
            return matchesWhole(QStringLiteral("[0-9]*"), text);
        return true;
    }
}

// keep: the content is about to be drawn, so its symbol is kept for the drawing.
bool rule2D(ElQRCodeStyle &s, const QString &text, bool keep = false)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fa5}]"));
    if (s.qrType == 2 && cjk.match(text).hasMatch())
        return false;
    try {
        auto code = qrBar(s);
        if (keep)
            code->verifyAndKeep(code->dataFor(text));
        else
            code->verifyBytes(code->dataFor(text));
        return true;
    } catch (const std::exception &e) {
        kLog(QStringLiteral("2D content check: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void warn(ElBarcodeStyle &s, int state, const char *key)
{
    if (s.contentState == kError)
        return;
    s.contentState = state;
    s.contentMessage = key ? I18n::tr(QString::fromLatin1(key)) : QString();
}

// Symbologies with a check digit: n characters with the right one, or n − 1.
void lengthWarning(ElBarcodeStyle &s, const QString &text, int n)
{
    if (s.contentState == kError)
        return;
    if (TemplateUtils::checkLength(text, n))
        warn(s, kAccepted, nullptr);
    else if (text.size() > n)
        warn(s, kWarning, "barcodeContentWaring3");
    else if (text.size() < n)
        warn(s, kWarning, "barcodeContentWaring4");
    else
        warn(s, kWarning, "barcodeContentWaring5");
}

// Add-ons have no check digit.
void addOnWarning(ElBarcodeStyle &s, const QString &text, int n)
{
    if (text.size() > n)
        warn(s, kWarning, "barcodeContentWaring1");
    else if (text.size() < n)
        warn(s, kWarning, "barcodeContentWaring2");
    else
        warn(s, kAccepted, nullptr);
}

QString changeUpcEContent(ElBarcodeStyle &s, const QString &text)
{
    QString out;
    if (text.size() < 6)
        out = QString(6 - text.size(), QLatin1Char('0')) + text;
    else if (text.size() == 6)
        out = text;
    else
        out = text.left(text.startsWith(QLatin1Char('0')) || text.startsWith(QLatin1Char('1')) ? 7 : 6);
    if (s.contentState != kError && !TemplateUtils::checkUPCE(text)) {
        if (text.size() >= 9)
            warn(s, kWarning, "barcodeContentWaring3");
        else if (text.size() < 6)
            warn(s, kWarning, "barcodeContentWaring4");
        else
            warn(s, kWarning, "barcodeContentWaring5");
    } else if (s.contentState != kError) {
        warn(s, kAccepted, nullptr);
    }
    return out;
}

// A main code with an add-on of b digits; a is the main length without check digit.
QString changeCombination(ElBarcodeStyle &s, const QString &text, int a, int b, bool upcE)
{
    const auto repairMain = [&](const QString &main) {
        return upcE ? changeUpcEContent(s, main) : TemplateUtils::getRepairContent(s, main, a + 1);
    };
    const int length = int(text.size());
    if (length > b) {
        QString addOn = text.right(b);
        QString main = text.left(length - b);
        if (length > a + b + 1) {
            addOn = text.mid(a + 1, b);
            main = text.left(a + 1);
        }
        return repairMain(main) + addOn;
    }
    const QString padded = TemplateUtils::getCutOutContent(text, a + b);
    const QString addOn = padded.right(b);
    return repairMain(QString()) + addOn;
}

} // namespace

namespace TemplateUtils {

bool testingContentForBar(ElData &el, const QString &text)
{
    if (auto *s = el.styleAs<ElBarcodeStyle>(); s && el.type == ElementType::barcode)
        return rule1D(*s, text);
    if (auto *s = el.styleAs<ElQRCodeStyle>(); s && el.type == ElementType::qr)
        return rule2D(*s, text);
    return true;
}

QString disqualificationContent(const QString &text, ElData &el)
{
    QString result;
    int listed = 0;
    for (int i = 0; i < text.size(); ++i) {
        // Surrogate pairs are one character.
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, width);
        i += width - 1;
        if (testingContentForBar(el, ch) || result.contains(ch))
            continue;
        if (listed == 3) {
            result += QStringLiteral(" ...");
            break;
        }
        result += QStringLiteral(" '") + ch + QStringLiteral("' ,");
        ++listed;
    }
    if (result.isEmpty())
        return QString();
    if (result.endsWith(QLatin1Char(',')))
        result.chop(2);
    return I18n::tr(QStringLiteral("barcodeContentError")) + QLatin1Char(' ') + result;
}

bool checkBarContent(ElData &el, const QString &text)
{
    if (auto *s = el.styleAs<ElBarcodeStyle>(); s && el.type == ElementType::barcode) {
        s->contentMessage.clear();
        s->contentState = kAccepted;
        if (!testingContentForBar(el, text)) {
            s->contentMessage = disqualificationContent(text, el);
            s->contentState = kError;
            return false;
        }
        return true;
    }
    if (auto *s = el.styleAs<ElQRCodeStyle>(); s && el.type == ElementType::qr) {
        s->contentMessage.clear();
        s->contentState = kAccepted;
        if (!rule2D(*s, text, true)) {
            QString message = disqualificationContent(text, el);
            s->contentMessage = message.isEmpty() ? I18n::tr(QStringLiteral("barcodeContentError1")) : message;
            s->contentState = kError;
            return false;
        }
        // PDF417 gives way to a lower security level rather than refuse a long content.
        if (const auto *pdf = dynamic_cast<const BarcodePDF417 *>(qrBar(*s).get())) {
            const int used = int(pdf->securityLevelFor(pdf->dataFor(text)));
            if (used < int(pdf->securityLevel())) {
                s->contentState = kWarning;
                s->contentMessage = I18n::tr(QStringLiteral("pdf417LevelLowered"),
                                             {QString::number(int(pdf->securityLevel())), QString::number(used)});
            }
        }
        return true;
    }
    return true;
}

QString checkSumModulo10(const QString &digits)
{
    int sum = 0;
    int weight = 3;
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        sum += digits.at(i).digitValue() * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return QString::number((10 - sum % 10) % 10);
}

bool checkLength(const QString &text, int n)
{
    if (text.size() == n - 1)
        return true;
    if (text.size() == n)
        return text.right(1) == checkSumModulo10(text.left(n - 1));
    return false;
}

QString getCutOutContent(const QString &text, int n)
{
    if (text.size() > n)
        return text.left(n);
    if (text.size() < n)
        return QString(n - text.size(), QLatin1Char('0')) + text;
    return text;
}

QString getRepairContent(ElBarcodeStyle &style, const QString &text, int n)
{
    lengthWarning(style, text, n);
    return getCutOutContent(text, n - 1);
}

QString upceToUpca(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{6,8}$"));
    if (!digits.match(text).hasMatch())
        return QString();
    QString system = QStringLiteral("0");
    QString six = text;
    QString check;
    if (text.size() == 7) {
        system = text.left(1);
        six = text.mid(1, 6);
    } else if (text.size() == 8) {
        system = text.left(1);
        six = text.mid(1, 6);
        check = text.right(1);
    }
    if (system != QLatin1String("0") && system != QLatin1String("1"))
        return QString();
    const QChar d1 = six[0], d2 = six[1], d3 = six[2], d4 = six[3], d5 = six[4], d6 = six[5];
    QString manufacturer, product;
    if (d6 == QLatin1Char('0') || d6 == QLatin1Char('1') || d6 == QLatin1Char('2')) {
        manufacturer = QString(d1) + d2 + d6 + QStringLiteral("00");
        product = QStringLiteral("00") + d3 + d4 + d5;
    } else if (d6 == QLatin1Char('3')) {
        manufacturer = QString(d1) + d2 + d3 + QStringLiteral("00");
        product = QStringLiteral("000") + d4 + d5;
    } else if (d6 == QLatin1Char('4')) {
        manufacturer = QString(d1) + d2 + d3 + d4 + QStringLiteral("0");
        product = QStringLiteral("0000") + d5;
    } else {
        manufacturer = six.left(5);
        product = QStringLiteral("0000") + d6;
    }
    const QString body = system + manufacturer + product;
    return body + (check.isEmpty() ? checkSumModulo10(body) : check);
}

bool checkUPCE(const QString &text)
{
    if (text.size() < 6 || text.size() > 8)
        return false;
    const QString upca = upceToUpca(text);
    return !upca.isEmpty() && checkLength(upca, 12);
}

} // namespace TemplateUtils

QString getChangedContent(ElBarcodeStyle &s, const QString &text)
{
    using namespace TemplateUtils;
    const bool odd = text.size() % 2 == 1;
    switch (s.codeType) {
    case 10:
        if (s.characterNum == 3 && odd) {
            warn(s, kWarning, "barcodeContentWaring2");
            return QLatin1Char('0') + text;
        }
        return text;
    case 14: return getRepairContent(s, text, 12);
    case 15: return changeUpcEContent(s, text);
    case 16: case 24: return getRepairContent(s, text, 13);
    case 17: return getRepairContent(s, text, 8);
    case 18:
        if (odd) {
            warn(s, kWarning, "barcodeContentWaring2");
            return QLatin1Char('0') + text;
        }
        warn(s, kAccepted, nullptr);
        return text;
    case 20: return getRepairContent(s, text, 14);
    case 21: return getRepairContent(s, text, 16);
    case 22: addOnWarning(s, text, 5); return getCutOutContent(text, 5);
    case 23: addOnWarning(s, text, 2); return getCutOutContent(text, 2);
    case 27: return changeCombination(s, text, 11, 2, false);
    case 28: return changeCombination(s, text, 11, 5, false);
    case 29: return changeCombination(s, text, 7, 2, true);
    case 30: return changeCombination(s, text, 7, 5, true);
    case 31: return changeCombination(s, text, 12, 2, false);
    case 32: return changeCombination(s, text, 12, 5, false);
    case 33: return changeCombination(s, text, 7, 2, false);
    case 34: return changeCombination(s, text, 7, 5, false);
    default:
        warn(s, kAccepted, nullptr);
        return text;
    }
}
