#include "TemplateCopy.h"

#include "TemplateImages.h"
#include "TemplateStore.h"

#include "elements/TemplateWriteBack.h"
#include "model/ElQRCodeStyle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "model/WhileAlive.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

const QString kCopySuffix = QStringLiteral("_Copy");

bool isPictureKind(int type)
{
    const auto kind = static_cast<ElementType>(type);
    return kind == ElementType::image || kind == ElementType::logo || kind == ElementType::background;
}

// The source file of a stored or picked picture path, when there is one.
std::optional<QString> existingFile(const std::optional<QString> &path)
{
    if (!path || path->isEmpty() || path->startsWith(QStringLiteral("http")))
        return std::nullopt;
    const auto file = FileUtils::getSourceFile(*path);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return *file;
}

// Gives the copy's pictures of kinds image, logo and background files of their own in the
// copy's folder; those copied already (by the canvas write-back) are not copied twice. A
// picture that cannot be copied fails the copy: it would point into the source's folder.
Status copyPictures(TemplateSet &copy)
{
    if (copy.templates.empty())
        return {};
    const QString folder = FileUtils::getTemplateSetDirPath(copy.id) + QLatin1Char('/');
    for (TElement &e : copy.templates.front().elements) {
        if (!isPictureKind(e.type) || e.contents.empty())
            continue;
        std::optional<QString> &text = e.contents.front().content;
        if (!text || text->isEmpty() || text->startsWith(QStringLiteral("http")) || text->startsWith(folder))
            continue;
        const std::optional<QString> source = existingFile(text);
        if (!source)
            continue;
        Result<QString> copied = FileUtils::copyFileIntoSetFolder(copy.id, *source);
        if (!copied)
            return copied.failure();
        text = *copied;
    }
    return {};
}

// A copy that could not be made whole leaves nothing of itself.
Error dropCopy(const TemplateSet &copy, const Error &why)
{
    if (Status removed = FileUtils::deleteTemplateDirectory(copy.id); !removed)
        kLog(QStringLiteral("copy template: ") + removed.error());
    return why;
}

// The entry's thumbnail as "thumb_" + id + ".png" in the copy's folder; none to copy is no error.
Status copyThumbnail(TemplateSet &copy)
{
    const auto source = existingFile(copy.thumbnail);
    if (!source)
        return {};
    const auto dir = FileUtils::createTemplateSetDir(copy.id);
    if (!dir)
        return dir.failure();
    const QString relative = *dir + QStringLiteral("/thumb_") + QString::number(copy.id) + QStringLiteral(".png");
    const auto target = FileUtils::getFile(relative);
    if (!target)
        return target.failure();
    if (Status copied = FileUtils::copyFileAtomic(*source, *target); !copied)
        return copied;
    copy.thumbnail = relative;
    return {};
}

// Steps of the library copy that run on the application's thread, once the free name is known.
Result<TemplateSet> buildLibraryCopy(const TemplateFile &entry, const QString &name)
{
    // The canvas conversion at one display pixel per millimetre; the editor's units come back after.
    ScreenUtils::Scope units;
    ScreenUtils::init1MM(1.0, 1);
    const qint64 id = TemplateUtils::newSetId();

    std::vector<ElDataPtr> elements;
    if (!entry.templates.empty()) {
        for (const TElement &e : entry.templates.front().elements) {
            Result<ElDataPtr> el = ElData::fromElement(e, 1.0, false, 0);
            if (!el) {
                kLog(QStringLiteral("copy template: ") + el.error());
                continue;
            }
            elements.push_back(*el);
        }
    }
    for (const ElDataPtr &el : elements) {
        auto *qr = el->styleAs<ElQRCodeStyle>();
        if (qr && qr->qrType == ElQRCodeStyle::kTemplateQR && qr->templateCurrent) {
            qr->relevanceId = QString::number(id);
            break;
        }
    }

    Result<TemplateSet> read = TemplateRows::fromDb(entry.toDb());
    if (!read)
        return read;
    TemplateSet copy = std::move(read).value();
    copy.id = id;
    copy.tmCreate = copy.tmUpdate = copy.tmOpen = id;
    copy.name = name;
    copy.tmCount = 0;
    if (!copy.templates.empty())
        copy.templates.front().isNew = 1;

    // The template file, when the list goes there, is written last, so that it names the
    // pictures in the copy's folder.
    (void)TemplateUtils::saveElWidgets2TemplateSet(copy, elements, QPointF(), false);
    if (Status thumb = copyThumbnail(copy); !thumb)
        return dropCopy(copy, thumb.failure());
    if (Status pictures = copyPictures(copy); !pictures)
        return dropCopy(copy, pictures.failure());
    if (!elements.empty()) {
        const bool anyBound = std::any_of(elements.begin(), elements.end(),
                                          [](const ElDataPtr &el) { return el->state.sourceType == 1; });
        if (Status placed = TemplateUtils::placeTemplateList(copy, anyBound); !placed)
            return dropCopy(copy, placed.failure());
    }
    return copy;
}

} // namespace

namespace TemplateUtils {

QString freeTemplateName(const QString &name, const QStringList &taken)
{
    const QSet<QString> names(taken.begin(), taken.end());
    // The cut name is checked too: copies of a long name would otherwise all get one name.
    auto candidate = [&name](const QString &suffix) {
        if (StringUtils::characterCount(name) + suffix.size() <= kMaxTemplateNameLength)
            return name + suffix;
        return StringUtils::leftCharacters(name, kMaxTemplateNameLength - suffix.size()) + suffix;
    };
    QString free = candidate(QString());
    if (!names.contains(free))
        return free;
    free = candidate(kCopySuffix);
    for (int count = 1; names.contains(free); ++count)
        free = candidate(kCopySuffix + QString::number(count));
    return free;
}

QFuture<QString> getNewTemplateName(const QString &name, TemplateDbHelper &db)
{
    // In the application object like every library continuation: run on the library's thread,
    // a caller's next continuation was attached while this one finished there (Qt 6.4 crashed).
    return db.getAllTemplateName().then(qApp, [name](const Result<QStringList> &names) {
        if (!names)
            kLog(QStringLiteral("template names: ") + names.error());
        return freeTemplateName(name, names ? *names : QStringList());
    });
}

qint64 newSetId() { return Ids::next(); }

QFuture<Result<TemplateSet>> copyTemplate(const TemplateFile &entry, TemplateDbHelper &db)
{
    auto promise = std::make_shared<QPromise<Result<TemplateSet>>>();
    QFuture<Result<TemplateSet>> result = promise->future();
    promise->start();
    auto finish = [promise](Result<TemplateSet> outcome) {
        if (outcome)
            toast(I18n::tr(QStringLiteral("copyTemplateSuccessToast"), {outcome->name}), 1);
        else
            toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), outcome.reason()), -1);
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    QObject *context = QCoreApplication::instance();
    getNewTemplateName(entry.name, db).then(qApp, whileAlive(context, [entry, &db, context, finish](const QString &name) {
        Result<TemplateSet> copy = buildLibraryCopy(entry, name);
        if (!copy) {
            kLog(QStringLiteral("copy template failed: ") + copy.error());
            finish(std::move(copy));
            return;
        }
        // One transaction: a row of the new id goes only when the copy's row is in.
        db.replace(*copy).then(qApp, whileAlive(context, [set = *copy, finish](const Result<int> &stored) {
            if (!stored) {
                kLog(QStringLiteral("copy template not stored: ") + stored.error());
                finish(Error{stored.error(), TemplateDbHelper::reasonFor(stored.failure())});
                return;
            }
            EventBusExt::getDefault().fire(LocalTemplateUpdateEvent());
            finish(set);
        }));
    }));
    return result;
}

QFuture<Result<TemplateSet>> copeTemplateSet(const TemplateSet &set)
{
    Result<TemplateSet> read = TemplateRows::fromDb(TemplateRows::toDb(set));
    if (!read)
        return QtFuture::makeReadyFuture(std::move(read));
    TemplateSet copy = std::move(read).value();
    copy.tmCount = 0;
    copy.id = newSetId();
    // Whole or not at all: a picture left behind would point into the shared set's folder.
    if (const auto thumb = existingFile(copy.thumbnail)) {
        const Result<QString> copied = FileUtils::copyImageTemplateFolder(copy.id, *thumb);
        if (!copied)
            return QtFuture::makeReadyFuture(Result<TemplateSet>(dropCopy(copy, copied.failure())));
        copy.thumbnail = *copied;
    }
    if (!copy.templates.empty()) {
        for (TElement &e : copy.templates.front().elements) {
            if (!isPictureKind(e.type) || e.contents.empty())
                continue;
            const auto source = existingFile(e.contents.front().displayText());
            if (!source)
                continue;
            const Result<QString> copied = FileUtils::copyImageTemplateFolder(copy.id, *source);
            if (!copied)
                return QtFuture::makeReadyFuture(Result<TemplateSet>(dropCopy(copy, copied.failure())));
            e.contents.front() = Content::fromText(*copied);
        }
    }
    return QtFuture::makeReadyFuture(Result<TemplateSet>(std::move(copy)));
}

Result<TemplateSet> copyForSaveAs(const TemplateSet &set, const std::vector<ElDataPtr> &elements, qint64 id,
                                  const QString &name, const QString &folder, int pageIndex)
{
    TemplateSet copy = set;
    const qint64 now = TimeUtils::currentTimeMillis();
    copy.id = id;
    copy.name = name;
    copy.tmUpdate = copy.tmOpen = now;
    copy.tmCount = 0;
    copy.path = folder;
    // The source's template file and thumbnail stay the source's: the copy makes its own.
    copy.localFilePath.reset();
    copy.saveLocal = false;
    copy.thumbnail.reset();
    if (Status pictures = copyPictures(copy); !pictures)
        return dropCopy(copy, pictures.failure());
    const Result<QString> thumb = createThumbnail(copy, pageIndex);
    if (thumb)
        copy.thumbnail = *thumb;
    else
        kLog(QStringLiteral("save as thumbnail: ") + thumb.error());
    const bool anyBound = std::any_of(elements.begin(), elements.end(),
                                      [](const ElDataPtr &el) { return el->state.sourceType == 1; });
    if (Status placed = placeTemplateList(copy, anyBound); !placed)
        return dropCopy(copy, placed.failure());
    return copy;
}

} // namespace TemplateUtils
