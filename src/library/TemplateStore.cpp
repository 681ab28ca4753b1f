#include "TemplateStore.h"

#include "elements/TemplateWriteBack.h"
#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "storage/TemplateFile.h"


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
    const auto target = FileUtils::getFile(relative);
    if (!target)
        return Error{target.error()};
    // Until the commit the old file (or none) stays; a failure leaves no new folder either.
    AtomicFile out(*target);
    if (Status opened = out.open(); !opened)
        return opened.failure();
    // Written as it is encoded: a set of a million rows is not held a second time as JSON.
    // "save_local" is encoded from the set as it was: whether it kept a file before this write.
    // A block that could not be written is answered by the commit, with the system's reason.
    JsonWriter json([&](const QByteArray &block) { return out.write(block).ok(); }, progressRef());
    set.writeJson(json);
    (void)json.finish();
    if (Status committed = out.commit(); !committed)
        return committed.failure();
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
        return path.failure();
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
