#pragma once

#include <QValidator>

class QLineEdit;

// A line edit's length limit in characters as a reader counts them (an emoji or an accented
// letter is one), where QLineEdit's own limit counts UTF-16 units and can cut an emoji in
// half. Like that limit, what goes past it is cut from what was just typed or pasted, at
// whole characters, and the text after the cursor stays.
class CharacterLimit : public QValidator {
    Q_OBJECT
public:
    CharacterLimit(int limit, QObject *parent);

    // Puts the limit on the field, in place of any validator it had.
    static void apply(QLineEdit *field, int limit);

    State validate(QString &input, int &pos) const override;
    int limit() const { return _limit; }

private:
    int _limit;
};
