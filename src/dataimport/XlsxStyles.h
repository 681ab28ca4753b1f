#pragma once

#include "model/Result.h"

#include <QByteArray>

#include <vector>

// What the styles part of a workbook says about how its numbers read: as numbers, dates or
// times of day.
struct XlsxStyles {
    enum class NumberKind { Plain, Date, Time };

    std::vector<NumberKind> kindOfStyle; // by cell style index

    static Result<XlsxStyles> read(const QByteArray &xmlBytes);
};
