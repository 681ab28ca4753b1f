#pragma once

#include "Json.h"
#include "TElement.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One page design of a template set: the label size in print dots, the stored elements,
// the layout of labels in a row, print offsets, the bound spreadsheet and the serial memory.
struct Template {
    qint64 id = 0;
    int width = 0;   // print dots
    int height = 0;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;
    std::vector<TElement> elements;
    int paperTypes = 0;
    int shapeType = 0;
    int colNum = 1;     // labels per row
    int colMargin = 1;  // gap between labels, print dots
    int dotsPerMm = 8;  // never stored; changed only by setDpi
    int platform = currentPlatformNumber();
    int topOffset = 0;
    int leftOffset = 0;
    std::optional<int> recommendPaperType;
    std::optional<int> isNew;
    std::optional<QString> excelPath;
    std::optional<bool> excelFirstRowAsHeader;
    // The sheets of the bound file, in its order, when it was last read: a re-read tells by
    // them a sheet renamed from one deleted.
    std::optional<QStringList> excelSheetNames;
    bool rememberSn = false;
    int rememberSnStartIndex = 1;

    static Template create(qint64 id, int width, int height, std::optional<qint64> createTime,
                           std::optional<qint64> updateTime);

    // Rescales the template's own numbers for a printer of another resolution; the
    // elements are rescaled by the caller.
    void setDpi(double factor);
    bool hasExcel() const;
    bool isSupportRememberSN() const;

    // Refresh of volatile contents (serial numbers, quotations, dates) per data page.
    bool needUpdateBeforePrint() const;
    void upDataContentForSN(qint64 pageIndex);
    bool updateIfNecessary(qint64 pageIndex);

    // The templates of a set as read: a part without an id, or with one that an earlier part
    // holds (files of older builds gave every part of a set one id), gets a new one, so that
    // the editor never takes one part for another. Ids handed out later stay clear of theirs.
    static void makePartIdsUnique(std::vector<Template> &templates);

    Json toJson() const;
    // Writes what dumpJson(toJson()) gives, an element at a time.
    void writeJson(JsonWriter &out) const;
    static Template fromJsonReader(const Json &map, const QString &path, bool fromNet = false);
    static Result<Template> fromJson(const Json &map);
    // The reading of a template that comes from the service.
    static Result<Template> fromNet(const Json &map);

private:
    // toJson with a placeholder for its elements.
    Json outlineJson() const;
};
