#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct TElement;

// An ordered key-to-value map of a style string, in the order keys first appear.
class StyleMap {
public:
    using Entry = std::pair<QString, QString>;

    // Replaces the value of a key already there, keeping its first position.
    void set(const QString &key, const QString &value);
    void set(const QString &key, int value);
    void set(const QString &key, qint64 value);
    void set(const QString &key, double value);
    void set(const QString &key, bool value);
    void set(const QString &key, const char *value) { set(key, QString::fromUtf8(value)); }

    bool contains(const QString &key) const { return find(key) != nullptr; }
    const QString *find(const QString &key) const;
    QString value(const QString &key, const QString &fallback = {}) const;
    std::optional<qint64> intValue(const QString &key) const;
    std::optional<double> realValue(const QString &key) const;
    // True only for the exact text "true".
    bool boolValue(const QString &key) const { return value(key) == QLatin1String("true"); }

    const std::vector<Entry> &entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }
    int size() const { return int(_entries.size()); }

private:
    std::vector<Entry> _entries;
};

// Where a bound element's pages come from in its spreadsheet, and what a re-read finds them
// by when the file has changed: the style keeps it with the element's appearance.
struct SheetColumn {
    std::optional<int> excelIndex;
    std::optional<int> sheetIndex;
    std::optional<QString> sheetName;
    // With titles, the column's title; without, the first row's cell when the binding left
    // that row out (it is most likely a title all the same).
    std::optional<QString> excelTitle;
    std::optional<bool> titleRow;    // whether the first row held titles
    std::optional<int> firstRow;     // the row (of those with text) the pages begin at
    std::optional<int> sheetColumns; // the cells of the sheet's first row then

    bool operator==(const SheetColumn &) const = default;
};

// Writes a real as the shortest decimal that reads back as the same number, always with a
// fraction part (20.0), with the exponent form below 1e-6 and from 1e21 on.
QString formatStyleReal(double value);

// The base of every element style: rotation, the bound spreadsheet column and sheet, and
// the version text read from the style string.
class ElStyle {
public:
    int rotation = 0; // degrees, kept in 0 to 359
    std::optional<int> excelIndex;
    std::optional<int> sheetIndex;
    // What a re-read finds the bound sheet and column by when the file has changed: the
    // sheet's name, and the column's title when the first row holds titles. Styles stored
    // without them are found by their indexes alone.
    std::optional<QString> sheetName;
    std::optional<QString> excelTitle;
    // What the binding read beside the column, to tell on a re-read whether the columns
    // still line up: styles stored without them are judged by their pages alone.
    std::optional<bool> excelTitleRow;
    std::optional<int> excelFirstRow;
    std::optional<int> sheetColumns;
    QString versions;

    virtual ~ElStyle() = default;
    ElStyle() = default;
    ElStyle(const ElStyle &) = default;
    ElStyle &operator=(const ElStyle &) = default;

    virtual std::unique_ptr<ElStyle> clone() const { return std::make_unique<ElStyle>(*this); }

    // Sets the fields from a style string; an absent string changes nothing.
    virtual void parseStyle(const std::optional<QString> &styleString);
    virtual QString toStyle() const;
    // Fills the style from a stored element during loading; k is the print dots per display
    // pixel of that load.
    virtual void fromTElement(const TElement &element, double k, int pageIndex = 0,
                              double dpiRatio = 1.0, bool isEditPage = false);
    virtual void toTElement(TElement &element, double ratio);
    virtual void copyStyle(const ElStyle &other);
    virtual bool styleIsOutdate() const { return false; }
    // The base treats any other style as equal; the text family compares attributes.
    virtual bool equals(const ElStyle &other) const;

    bool isVertical() const { return (rotation / 90) % 2 != 0; }

    // The binding keys, written after the kind's own keys in this order: "excelIndex",
    // "sheetIndex", "sheetName", "excelTitle", "excelTitleRow", "excelFirstRow",
    // "sheetColumns"; each only when present. A key missing from the map leaves its field
    // as it was.
    void writeBinding(StyleMap &map) const;
    void readBinding(const StyleMap &map);
    void copyBinding(const ElStyle &other);
    bool sameBinding(const ElStyle &other) const;
    SheetColumn binding() const;
    void setBinding(const SheetColumn &binding);

    // The style string of an ordered map, and the map of a style string.
    static QString convertJson2StyleString(const StyleMap &map);
    static StyleMap convertStyle2Json(const QString &styleString);

    // The version text read as a real number; 0 when missing or unreadable.
    static double versionNumber(const QString &versions);
};

inline bool operator==(const ElStyle &a, const ElStyle &b) { return a.equals(b); }

namespace StyleUtils {
// The default text of a new custom text element, in the current language.
QString getCustomDefaultText();
} // namespace StyleUtils
