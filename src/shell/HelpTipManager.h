#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <random>

// The help tips of the attribute panel when nothing is selected, read from "raw/tips.csv"
// (one column per language). A tip picked at random is answered again for 10 seconds,
// so that a panel rebuilt in quick succession does not flicker through tips.
class HelpTipManager {
public:
    static constexpr int kRepeatSeconds = 10;

    static HelpTipManager &instance();

    // The language of each column of the table, in column order.
    static const QStringList &columnLanguages();

    // Makes the attribute panel ask here for its tips and loads the packaged table; an
    // error when the table is missing or unreadable (the lists stay empty then).
    Status init();
    // Reads a table's bytes into the lists.
    Status load(const QByteArray &csv);

    // A tip in the current language: the last one for 10 s unless force; none while the
    // language has fewer than two tips.
    std::optional<QString> getNextTip(bool force);
    // The same, for a language code given.
    std::optional<QString> nextTipFor(const QString &langCode, bool force);

    const QMap<QString, QStringList> &tips() const { return _tips; }
    const std::optional<QString> &lastTip() const { return _lastTip; }

    // Where the time comes from; tests move it on by hand.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    // Starts again with empty lists and no last tip.
    void reset();

private:
    HelpTipManager();

    QDateTime now() const;

    QMap<QString, QStringList> _tips;
    std::mt19937_64 _random;
    Clock _clock;
    QDateTime _lastTipTime;
    std::optional<QString> _lastTip;
};
