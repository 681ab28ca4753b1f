#include "TemplateStore.h"

#include "elements/TemplateWriteBack.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "storage/TemplateFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

TemplateUtils::TemplateWriteProgress &progressRef()
{
    static TemplateUtils::TemplateWriteProgress progress;
    return progress;
}

} // namespace

namespace TemplateUtils {

void setTemplateWriteProgress(TemplateWriteProgress progress) { progressRef() = std::move(progress); }

QString templateFilePath(const TemplateSet &set)
{
    return FileUtils::getTemplateSetDirPath(set.id) + QLatin1Char('/')
        + FileUtils::createTemplateFileName(set.id, set.name, true);
}

Result<QString> writeTemplateFile(const TemplateSet &set)
{
    const QString relative = templateFilePath(set);
    if (auto dir = FileUtils::getDir(FileUtils::getTemplateSetDirPath(set.id)); !dir)
        return Error{dir.error()};
    // Not created empty first: until the rename below the old file (or none) stays.
    const auto target = FileUtils::getFile(relative);
    if (!target)
        return Error{target.error()};
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("cannot write ") + *target + QStringLiteral(": ") + out.errorString()};
    // Written as it is encoded: a set of a million rows is not held a second time as JSON.
    // "save_local" is encoded from the set as it was: whether it kept a file before this write.
    JsonWriter json([&](const QByteArray &block) { return out.write(block) == block.size(); }, progressRef());
    set.writeJson(json);
    if (!json.finish())
        return Error{QStringLiteral("cannot write ") + *target + QStringLiteral(": ") + out.errorString()};
    if (!out.commit())
        return Error{QStringLiteral("cannot write ") + *target + QStringLiteral(": ") + out.errorString()};
    return relative;
}

QFuture<Result<QString>> saveTemplate4File(const TemplateSet &set)
{
    return QtFuture::makeReadyFuture(writeTemplateFile(set));
}

Status placeTemplateList(TemplateSet &set, bool anyBound)
{
    const bool large = !set.templates.empty() && set.templates.front().elements.size() > size_t(kMaxRowElements);
    if (!anyBound && !large) {
        // An earlier template file stays on disk; the row no longer names it.
        set.localFilePath.reset();
        set.saveLocal = false;
        return {};
    }
    const Result<QString> path = writeTemplateFile(set);
    if (!path)
        return Error{path.error()};
    set.localFilePath = *path;
    set.saveLocal = true;
    return {};
}

void installTemplateStore()
{
    templateListStore = placeTemplateList;
    TemplateRows::setTemplateFileResolver([](const QString &stored) {
        const auto file = FileUtils::getFile(stored);
        return file ? *file : QString();
    });
}

} // namespace TemplateUtils
