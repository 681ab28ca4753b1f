#pragma once

#include "Json.h"

#include <QString>

#include <optional>

// One part of a composed element text: typed text (from 0), a serial number (from 1) or a
// quotation of other elements by id (from 2).
struct CustomData {
    static constexpr int kTyped = 0;
    static constexpr int kSerial = 1;
    static constexpr int kQuote = 2;

    std::optional<int> transType = 1;   // 1 adds, any other value subtracts
    QString content = QStringLiteral("0000");
    std::optional<qint64> transNum = 1; // serial step
    std::optional<int> length = 4;      // minimum digits of a serial number
    std::optional<qint64> id;           // creation time in ms
    std::optional<int> from = kTyped;
    QString changeContent;              // computed text for the current data page
    int transPeriod = 1;                // data pages per serial step

    // A new part with the defaults and a new id.
    static CustomData create();
    static CustomData typed(const QString &text);

    // A copy with a new id, for a part that joins the set beside its original.
    static CustomData copyData(const CustomData &part);

    bool isSerial() const { return from == kSerial; }
    bool isQuote() const { return from == kQuote; }

    // The serial text of this part on a data page.
    QString serialText(qint64 pageIndex) const;

    Json toJson() const;
    static CustomData fromJsonReader(const Json &map, const QString &path);
    static Result<CustomData> fromJson(const Json &map);

    // Equal when the ids and the kinds are equal.
    bool operator==(const CustomData &other) const { return id == other.id && from == other.from; }
};
