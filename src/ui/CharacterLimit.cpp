#include "CharacterLimit.h"

#include "model/StringUtils.h"

#include <QLineEdit>

#include <algorithm>

CharacterLimit::CharacterLimit(int limit, QObject *parent) : QValidator(parent), _limit(std::max(0, limit)) {}

void CharacterLimit::apply(QLineEdit *field, int limit) { field->setValidator(new CharacterLimit(limit, field)); }

QValidator::State CharacterLimit::validate(QString &input, int &pos) const
{
    if (StringUtils::characterCount(input) <= _limit)
        return Acceptable;
    // What was typed or pasted ends at the cursor: the cut takes from there.
    const int cursor = std::clamp(pos, 0, int(input.size()));
    const QString after = input.mid(cursor);
    const qsizetype room = _limit - StringUtils::characterCount(after);
    if (room >= 0) {
        const QString before = StringUtils::leftCharacters(input.left(cursor), room);
        if (StringUtils::characterCount(before + after) <= _limit) {
            input = before + after;
            pos = int(before.size());
            return Acceptable;
        }
    }
    // A text set past the limit as a whole, or characters that join across the cursor: the
    // cut is at the end.
    input = StringUtils::leftCharacters(input, _limit);
    pos = std::min(cursor, int(input.size()));
    return Acceptable;
}
