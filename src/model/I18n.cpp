#include "I18n.h"

namespace {
I18n::Translator &translator()
{
    static I18n::Translator t;
    return t;
}
} // namespace

void I18n::setTranslator(Translator t) { translator() = std::move(t); }

QString I18n::tr(const QString &key)
{
    const auto &t = translator();
    if (!t)
        return key;
    const QString text = t(key);
    return text.isEmpty() ? key : text;
}

QString I18n::tr(const QString &key, const QStringList &args)
{
    QString text = tr(key);
    for (int i = 0; i < args.size(); ++i)
        text.replace(QStringLiteral("$%1").arg(i + 1), args[i]);
    for (const QString &a : args) {
        const int at = text.indexOf(QStringLiteral("{}"));
        if (at < 0)
            break;
        text.replace(at, 2, a);
    }
    return text;
}

QString I18n::withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}
