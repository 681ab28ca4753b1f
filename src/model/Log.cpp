#include "Log.h"

#include "ProductBuild.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>

namespace {
// Product builds start with the log off, so that nothing run before the start-up's switch
// (or without it: tools, benchmarks) writes developer lines either.
std::atomic<bool> gLogEnabled{!isProductBuild()};
} // namespace

void setLogEnabled(bool enabled)
{
    gLogEnabled = enabled;
    // The developer lines written with qDebug follow the same switch.
    QLoggingCategory *lines = QLoggingCategory::defaultCategory();
    lines->setEnabled(QtDebugMsg, enabled);
    lines->setEnabled(QtInfoMsg, enabled);
}
bool logEnabled() { return gLogEnabled; }

QString kLogLine(const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Qt keeps milliseconds only; the line shows six decimals like its microsecond clock.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("000");
    return stamp + QStringLiteral("--") + message;
}

namespace {

// The log form of an account: a phone number keeps its first and last two digits, an
// e-mail address the first two characters of its name and its domain, so a line still
// tells which kind of account and roughly whose it was.
QString maskedAccount(const QString &value)
{
    static const QRegularExpression at(QStringLiteral("@|%40"), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = at.match(value); m.hasMatch())
        return value.left(std::min<qsizetype>(2, m.capturedStart())) + QStringLiteral("***") + value.mid(m.capturedStart());
    if (value.size() <= 4)
        return QStringLiteral("***");
    return value.left(2) + QStringLiteral("***") + value.right(2);
}

// Replaces the given group of every match with its masked form.
QString maskMatches(const QString &text, const QRegularExpression &pattern, int group)
{
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart(group) - from);
        out += maskedAccount(m.captured(group));
        from = m.capturedEnd(group);
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString maskForLog(const QString &text)
{
    // Any key that names a password, a token, a verification, share or invitation code: JSON
    // members, then query and form pairs.
    static const QRegularExpression json(
        QStringLiteral(R"(("[^"]*(?:password|token|verifycode|sharecode|invitationcode)[^"]*"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pair(
        QStringLiteral(R"(((?:^|[?&\s])[^=&?\s"]*(?:password|token|verifycode|sharecode|invitationcode)[^=&?\s"]*=)[^&\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Keys that hold a person's account or a way to reach them.
    static const QRegularExpression accountMember(
        QStringLiteral(R"("[^"]*(?:user_?name|phone|mobile|mail|account|contact)[^"]*"\s*:\s*"?((?:[^"\\,}\]\s]|\\.)+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression accountPair(
        QStringLiteral(R"((?:^|[?&\s])[^=&?\s"]*(?:user_?name|phone|mobile|mail|account|contact)[^=&?\s"]*=([^&\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // And wherever else they turn up: e-mail addresses, mainland mobile numbers and numbers
    // in the international form (the "+" may be percent-encoded).
    static const QRegularExpression email(
        QStringLiteral(R"([A-Za-z0-9._%+-]*[A-Za-z0-9_-](?:@|%40)[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression phone(QStringLiteral(R"((?<![\w.%])(?:(?:\+|%2B)\d{7,15}|1[3-9]\d{9})(?!\d))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(json, QStringLiteral("\\1\"***\""));
    out.replace(pair, QStringLiteral("\\1***"));
    out = maskMatches(out, accountMember, 1);
    out = maskMatches(out, accountPair, 1);
    out = maskMatches(out, email, 0);
    return maskMatches(out, phone, 0);
}

void kLog(const QString &message)
{
    if (!gLogEnabled)
        return;
    const QByteArray line = kLogLine(maskForLog(message)).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}
