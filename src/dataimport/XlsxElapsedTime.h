#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>
#include <vector>

// A number format that counts elapsed time ("[h]:mm:ss", "[mm]:ss"): its bracketed unit
// counts every whole hour, minute or second of the value, so 3.5 days under "[h]:mm" show as
// "84:00"; the units after it count what is left, and a negative value has a sign in front.
class XlsxElapsedTime {
public:
    // The first section of the code, when it shows a bracketed unit and no date.
    static std::optional<XlsxElapsedTime> fromCode(QStringView code);

    // The value, in days, as the format shows it, rounded to its smallest unit; false (with
    // nothing appended) when it is beyond what the format can count.
    bool appendText(double days, QByteArray &out) const;

private:
    struct Piece {
        enum Kind { total, minutes, seconds, fraction, literal } kind = literal;
        char unit = 0;  // h, m or s of a total
        int digits = 0; // at least so many (a total, a unit), exactly so many (a fraction)
        QByteArray text; // a literal's UTF-8
    };

    std::vector<Piece> _pieces;
    qint64 _tickMs = 1000; // the smallest unit shown
};
