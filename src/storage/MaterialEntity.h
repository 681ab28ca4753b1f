#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QList>
#include <QString>

#include <optional>

// One picture of the materials library, as listed and as uploaded.
struct MaterialEntity {
    std::optional<QString> name; // for uploads of this application, the object-store key
    std::optional<QString> url;
    std::optional<QString> id;
    std::optional<int> group;
    std::optional<int> type;     // id of the category that holds it
    std::optional<qint64> createTime;
    std::optional<QString> vendorId;
    std::optional<QString> lang; // the only language it is offered in; none means all

    static Result<MaterialEntity> fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const MaterialEntity &) const = default;
};

// The body of a material batch save.
struct BatchActions {
    std::optional<QString> vendorId;
    std::optional<QList<MaterialEntity>> create;

    Json toJson() const;
};
