#pragma once

#include "model/ElData.h"
#include "model/Result.h"
#include "model/TemplateSet.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <vector>

// Duplicating sets: a library entry copied into the library at once, or a set copied in
// memory for an editor tab. Each copy gets a new id, its own set folder and its own pictures.
namespace TemplateUtils {

constexpr int kMaxTemplateNameLength = 20;

// The naming rule on a given list of taken names (templates and folders alike, exact
// comparison): the name itself when free, else the first free of name + "_Copy",
// "_Copy1", "_Copy2", ...; each cut to kMaxTemplateNameLength characters, the suffix kept
// whole, before it is compared.
QString freeTemplateName(const QString &name, const QStringList &taken);
QFuture<QString> getNewTemplateName(const QString &name, TemplateDbHelper &db = TemplateDbHelper::getInstance());

// A new set id: the current time in ms, later than every id handed out before in this run,
// so two copies made in one millisecond never replace each other's row.
qint64 newSetId();

// Stores a copy of the library entry in the same folder and fires LocalTemplateUpdateEvent;
// a toast tells the outcome. The continuation runs on the application's thread.
QFuture<Result<TemplateSet>> copyTemplate(const TemplateFile &entry,
                                          TemplateDbHelper &db = TemplateDbHelper::getInstance());

// A copy in memory with a new id and its own pictures; nothing is stored.
QFuture<Result<TemplateSet>> copeTemplateSet(const TemplateSet &set);

} // namespace TemplateUtils

namespace TemplateUtils {

// Save as: the set the canvas has just stored its elements into, under a new id and name
// in a library folder, with its own pictures and thumbnail (of the data page, from 0), and
// its template list in a template file of its own when it needs one. The source's own
// files are left alone. Nothing is stored in the library.
Result<TemplateSet> copyForSaveAs(const TemplateSet &set, const std::vector<ElDataPtr> &elements, qint64 id,
                                  const QString &name, const QString &folder, int pageIndex);

} // namespace TemplateUtils
