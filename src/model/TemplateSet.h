#pragma once

#include "Json.h"
#include "Template.h"

#include <QString>

#include <optional>
#include <vector>

// One entry of the label library: a named design with its size, times and folder,
// holding one or more templates (the first is the one edited and printed).
struct TemplateSet {
    qint64 id = 0;   // creation time in ms for a set made locally
    QString name;
    int width = 0;   // print dots
    int height = 0;
    std::optional<qint64> tmCreate;
    std::optional<qint64> tmUpdate;
    std::optional<qint64> tmOpen;
    std::optional<int> tmCount;
    std::optional<int> type;
    std::optional<QString> thumbnail;
    std::optional<int> pageSize;
    std::vector<Template> templates;
    std::optional<QString> localFilePath;
    std::optional<int> tmShareType;
    std::optional<bool> tmIsOpened;
    QString path = QStringLiteral("0");
    bool saveLocal = false;

    virtual ~TemplateSet() = default;
    TemplateSet() = default;
    TemplateSet(const TemplateSet &) = default;
    TemplateSet &operator=(const TemplateSet &) = default;
    TemplateSet(TemplateSet &&) = default;
    TemplateSet &operator=(TemplateSet &&) = default;

    static TemplateSet create(qint64 id, const QString &name, int width, int height,
                              std::optional<qint64> tmCreate, std::optional<qint64> tmUpdate,
                              const QString &path = QStringLiteral("0"));

    // Whole millimetres at the current print dots per millimetre.
    int getWidthInMM() const;
    int getHeightInMM() const;
    int getExcelCount() const;

    // The JSON of a template file and of the file named by localFilePath.
    Json toJson() const;
    // Writes what dumpJson(toJson()) gives, an element at a time.
    void writeJson(JsonWriter &out) const;
    // Reads what toJson wrote (a template file).
    static Result<TemplateSet> fromJson(const Json &map);
    // The reading of a set that comes from the service.
    static Result<TemplateSet> fromNet(qint64 id, const Json &map);

    // Sets are equal when their ids are equal.
    bool operator==(const TemplateSet &other) const { return id == other.id; }

private:
    // toJson with a placeholder for its templates.
    Json outlineJson() const;
};
