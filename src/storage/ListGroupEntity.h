#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QList>
#include <QString>

#include <optional>

struct SubList {
    int id = 0;
    QString name;

    static Result<SubList> fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const SubList &) const = default;
};

// A category group with its sub-groups (public library and materials).
struct ListGroupEntity {
    int id = 0;
    QString name;
    std::optional<QList<SubList>> subList;

    static Result<ListGroupEntity> fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const ListGroupEntity &) const = default;
};

// Category lists shared by the pages of one run. Signing in and changing the interface
// language drop both, so that the names are fetched again in the new language.
namespace CloudCaches {
// The public library's categories; only a non-empty reply is ever stored.
std::optional<QList<ListGroupEntity>> &publicGroupList();
// The categories last received by a material page.
std::optional<QList<ListGroupEntity>> &materialGroupList();
void dropGroupLists();
} // namespace CloudCaches
