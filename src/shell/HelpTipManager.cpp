/*
 * Keeps help tips by language and hands out random ones, repeating the last for a short while.
 * init() registers this object as the edit page's source and then reads the packaged table, whose
 * cells load() sorts by column into _tips. Requests end in nextTipFor(), which relies on the last
 * tip and the time it was drawn.
 */
#include "HelpTipManager.h"

#include "appservices/AppAssets.h"
#include "appservices/LangUtil.h"
#include "dataimport/CsvParser.h"
#include "panels/EditMenuPage.h"

HelpTipManager::HelpTipManager() : _random(quint64(QDateTime::currentMSecsSinceEpoch()))
{
    // _clock is still empty here, so the starting time is the system's.
    reset();
}

HelpTipManager &HelpTipManager::instance()
{
    static HelpTipManager manager;
    return manager;
}

const QStringList &HelpTipManager::columnLanguages()
{
    static const QStringList languages{QStringLiteral("zh_CN"), QStringLiteral("en"), QStringLiteral("zh_TW"),
                                       QStringLiteral("de"),    QStringLiteral("ru"), QStringLiteral("pl"),
                                       QStringLiteral("fr"),    QStringLiteral("ja"), QStringLiteral("es"),
                                       QStringLiteral("pt"),    QStringLiteral("th"), QStringLiteral("ko"),
                                       QStringLiteral("it")};
    return languages;
}

// The clock given to setClock() is kept. With no last tip, the next request draws a new one
// whatever the time.
void HelpTipManager::reset()
{
    _tips.clear();
    for (const QString &lang : columnLanguages())
        _tips.insert(lang, {});
    _lastTip.reset();
    _lastTipTime = now();
}

void HelpTipManager::setClock(Clock clock) { _clock = std::move(clock); }

QDateTime HelpTipManager::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

Status HelpTipManager::init()
{
    // The panel asks for tips from now on; until the table is read it shows "unSelectHint".
    EditMenuPage::setHelpTipSource([](bool force) { return instance().getNextTip(force); });
    const std::optional<QByteArray> bytes = AppAssets::read(QStringLiteral("raw/tips.csv"));
    if (!bytes)
        return Error{QStringLiteral("raw/tips.csv is missing")};
    return load(*bytes);
}

// Appends to the lists already held, so call reset() first to replace a table. A parse error
// returns before any list is touched.
Status HelpTipManager::load(const QByteArray &csv)
{
    const Result<CsvParser::Rows> rows = CsvParser::parseUtf8(csv);
    if (!rows)
        return Error{QStringLiteral("raw/tips.csv: ") + rows.error()};
    const QStringList &languages = columnLanguages();
    for (const auto &row : rows.value()) {
        // A row with a single cell is dropped whole, even if that cell holds text.
        if (row.size() <= 1)
            continue;
        // A short row fills the languages it has; cells past the 13 columns are ignored.
        for (qsizetype column = 0; column < languages.size() && size_t(column) < row.size(); ++column) {
            const QString &text = row[size_t(column)];
            // Empty cells are skipped, so lists may differ in length and an index need not mean
            // the same row in two languages.
            if (!text.isEmpty())
                _tips[languages[column]].append(text);
        }
    }
    return {};
}

std::optional<QString> HelpTipManager::getNextTip(bool force)
{
    return nextTipFor(LangUtil::getCurrentLanguageCode(), force);
}

std::optional<QString> HelpTipManager::nextTipFor(const QString &langCode, bool force)
{
    const QDateTime current = now();
    // Whole seconds are compared: at 9.9 s the last tip repeats, at 10 s a new one is drawn. A
    // repeat leaves _lastTipTime alone, so the wait runs from the draw.
    if (!force && _lastTip && _lastTipTime.secsTo(current) < kRepeatSeconds)
        return _lastTip;
    // Codes must match a column exactly; "pt_BR" is not one, so it gets the English list.
    const QString lang = langCode != QLatin1String("en") && columnLanguages().contains(langCode) ? langCode
                                                                                              : QStringLiteral("en");
    const QStringList &list = _tips[lang];
    if (list.size() < 2)
        return std::nullopt;
    // A list that holds nothing but the last tip can only give that one again.
    const bool anyOther = std::any_of(list.begin(), list.end(), [this](const QString &t) { return t != _lastTip; });
    QString tip;
    if (!anyOther) {
        // All entries equal _lastTip and there are at least two, so _lastTip holds a value here.
        tip = *_lastTip;
    } else {
        std::uniform_int_distribution<qsizetype> position(0, list.size() - 1);
        // Ends because some entry differs: with A, A, B after A, only B leaves the loop. Without a
        // last tip the first draw stands.
        do {
            tip = list[position(_random)];
        } while (tip == _lastTip);
    }
    _lastTip = tip;
    _lastTipTime = current;
    return tip;
}
