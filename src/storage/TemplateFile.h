#pragma once

#include "storage/RowMap.h"

#include "model/Enums.h"
#include "model/Json.h"
#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QString>

#include <functional>
#include <optional>

// The row form of a template set: how a set becomes a row of the library tables and is
// read back, including sets whose templates live in a template file.
namespace TemplateRows {

RowMap toDb(const TemplateSet &set, TemplateSource source = TemplateSource::create);
Result<TemplateSet> fromDb(const RowMap &row, TemplateSource source = TemplateSource::create);

// The templates cell: the path of the template file when the set keeps one, otherwise
// the JSON list of the templates.
QByteArray templatesCell(const TemplateSet &set);

// The templates held by a template file's text ({"templates": [...]}).
Result<std::vector<Template>> templatesOfFile(const QByteArray &bytes, const QString &file);

// What a card shows of a set's templates: the first template's labels per row and "new"
// mark.
struct Card {
    int colNum = 1;
    std::optional<int> isNew;
};
// The card of a template file, none when it holds no template, read up to the end of its
// first template, without making
// its elements, so a set bound to a large sheet lists without its contents being parsed.
// An error when the values do not stand where and as the full reader takes them: then
// only the full reader can tell.
Result<std::optional<Card>> cardOfTemplateFile(const QString &file);

// Turns the stored path of a template file into a file path. The data folders install
// their resolver (paths relative to the data root); until then paths are used as given.
using PathResolver = std::function<QString(const QString &storedPath)>;
void setTemplateFileResolver(PathResolver resolver);
QString resolveTemplateFile(const QString &storedPath);

} // namespace TemplateRows

// A row of the local library: a template set, or a folder when isDir is set.
struct TemplateFile : TemplateSet {
    // The key of the library's top level: the path of every row there, never a folder's key.
    static inline const QString kRootPath = QStringLiteral("0");

    bool isDir = false;
    QString sId; // a folder's key, carried in path by the rows inside it
    // Listed without its templates: only the first template's labels per row and "new"
    // mark are read. Read the set by id before opening, printing or copying it.
    bool brief = false;

    RowMap toDb(TemplateSource source = TemplateSource::create) const;
    static Result<TemplateFile> fromDb(const RowMap &row);
    static Result<TemplateFile> fromDbBrief(const RowMap &row);

    // The backup record: the row with the templates always written out as a list of bytes.
    Json toFile() const;
    // The record's text as dumpJson(toFile()) gives it, written a piece at a time: the list of
    // bytes never becomes JSON values (16 bytes each, for every byte of the templates). False
    // once write could not take a piece; write keeps why.
    bool writeFile(const std::function<bool(const QByteArray &piece)> &write) const;
    // templates: the bytes of the templates list when the reader took them out of map.
    static Result<TemplateFile> fromFile(qint64 id, const Json &map, const QByteArray *templates = nullptr);
    // templates: the list read from the record's text as it came, its "templates" left in map
    // as a list of no bytes.
    static Result<TemplateFile> fromFile(qint64 id, const Json &map, std::vector<Template> templates);

    static TemplateFile createTemplateSet(qint64 id, const QString &name, const QString &path, int width,
                                          int height, std::optional<qint64> tmCreate,
                                          std::optional<qint64> tmUpdate);
    static TemplateFile createDirectory(const QString &sId, qint64 id, const QString &name, const QString &path,
                                        std::optional<qint64> tmCreate, std::optional<qint64> tmUpdate);
    static TemplateFile fromTemplateSet(const TemplateSet &set);
};
