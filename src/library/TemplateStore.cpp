#include "TemplateStore.h"

#include "elements/TemplateWriteBack.h"
#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "storage/TemplateFile.h"


#include <algorithm>

namespace {

constexpr qint64 kWriteBlock = 64 * 1024;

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
    // Encoded first: "save_local" tells whether the set kept a file before this write.
    const QByteArray text = dumpJson(set.toJson());
    const QString relative = templateFilePath(set);
    const auto target = FileUtils::getFile(relative);
    if (!target)
        return Error{target.error()};
    // Until the commit the old file (or none) stays; a failure leaves no new folder either.
    AtomicFile out(*target);
    if (Status opened = out.open(); !opened)
        return opened.failure();
    const qint64 total = text.size();
    for (qint64 at = 0; at < total; at += kWriteBlock) {
        const qint64 n = std::min(kWriteBlock, total - at);
        if (Status written = out.write(text.constData() + at, n); !written)
            return written.failure();
        if (progressRef())
            progressRef()(at + n, total);
    }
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
