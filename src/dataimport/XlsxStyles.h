#pragma once

#include "XlsxElapsedTime.h"

#include "model/Result.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>
#include <vector>

// What the styles part of a workbook says about how its numbers read: as numbers, dates,
// times of day or elapsed time.
struct XlsxStyles {
    enum class NumberKind { Plain, Date, Time, Elapsed };

    std::vector<NumberKind> kindOfStyle; // by cell style index
    // The format of each style whose kind is Elapsed, by cell style index; none elsewhere.
    std::vector<std::optional<XlsxElapsedTime>> elapsedOfStyle;

    // Read by the markup scanner as the part is inflated: the road of every workbook.
    static Result<XlsxStyles> scan(QIODevice &part);
    // Read by the general XML reader, the reference the tests compare the scanner with.
    static Result<XlsxStyles> read(const QByteArray &xmlBytes);
};
