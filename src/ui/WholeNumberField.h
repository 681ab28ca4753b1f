#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLineEdit;

// The rule every field of a whole number keeps: a number it can take stands as typed, and
// anything else (a letter, a fraction, an exponent, a sign the range has no room for, a
// number past the maximum, typed or pasted) leaves the number the field held before the edit
// and says the field's range. The refused text stays in the field, marked, so that what is
// typed after it makes no other number of it; leaving the field shows the number held.
namespace WholeNumber {

enum class Verdict {
    number,     // a number the field takes
    unfinished, // nothing yet: empty, a lone minus where negatives are allowed, or a number
                // below the minimum that more digits can still bring into the range
    refused,
};
struct Judged {
    Verdict verdict = Verdict::unfinished;
    qint64 value = 0; // the number typed, also one below the minimum
    bool hasValue = false;
};

Judged judge(const QString &text, qint64 minValue, qint64 maxValue);
// A digit string whose leading zeros count (a serial number's start): digits only, at most
// maxDigits of them.
Judged judgeDigits(const QString &text, int maxDigits);

// The style sheet rule that outlines a field holding a refused text; fields with a style
// sheet of their own add it to theirs.
QString refusedLook();

} // namespace WholeNumber

// The rule kept for one line edit: what it held when the edit began, the mark and the
// message of a refused text.
class WholeNumberField : public QObject {
    Q_OBJECT
public:
    // A field of numbers from minValue to maxValue, or (maxDigits above 0) of digit strings.
    WholeNumberField(QLineEdit *field, qint64 minValue, qint64 maxValue, int maxDigits = 0);

    void setRange(qint64 minValue, qint64 maxValue);
    qint64 minValue() const { return _min; }
    qint64 maxValue() const { return _max; }
    int maxDigits() const { return _maxDigits; } // 0 for a plain number

    // What the field holds before an edit: its text when it takes the focus, or what its
    // owner puts there.
    void hold(const QString &text) { _held = text; }
    const QString &held() const { return _held; }
    qint64 heldValue() const;

    // The verdict on the field's text after an edit. A refused text is marked and the range
    // is said, once until the text is a number again.
    WholeNumber::Judged edited(const QString &text);
    // The same, for an owner that applies texts: the text when the field takes it, the text
    // held when it refuses it; none while it is unfinished (an emptied field).
    std::optional<QString> editedToApply(const QString &text);
    // The verdict without marking or saying anything.
    WholeNumber::Judged judge(const QString &text) const;
    // The field shows the text held again, unmarked.
    void restore();
    // The field is left or set anew: no mark, and the next refusal is said again.
    void clearMark();

    // The message of a refusal: the field's range.
    QString rangeMessage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mark(bool refused);

    QLineEdit *_field;
    qint64 _min;
    qint64 _max;
    int _maxDigits;
    QString _held;
    bool _refused = false;
};
