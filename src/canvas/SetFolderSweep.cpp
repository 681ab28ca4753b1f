#include "SetFolderSweep.h"

#include "ActionStack.h"

#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/Log.h"
#include "storage/TemplateDbHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

std::vector<SetFolderSweep::Holder *> &holders()
{
    static std::vector<SetFolderSweep::Holder *> all;
    return all;
}

// The pictures of the set's folder as the copies into it name them ("image", a number,
// ".png"): the template file, the thumbnail and anything else there are not ours to take.
QStringList picturesOf(qint64 setId)
{
    const Result<QString> folder = FileUtils::getFile(FileUtils::getTemplateSetDirPath(setId));
    if (!folder)
        return {};
    static const QRegularExpression copyName(QStringLiteral("^image[0-9]+\\.png$"));
    QStringList pictures;
    // Links are left alone: what they point at may lie anywhere.
    for (const QString &name : QDir(*folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        if (copyName.match(name).hasMatch())
            pictures << name;
    return pictures;
}

// Those of the names that nothing in memory holds.
QStringList unheld(QStringList names)
{
    const SetFolderSweep::TextVisit visit = [&names](const QString &text) {
        if (text.isEmpty() || names.isEmpty())
            return;
        names.removeIf([&text](const QString &name) { return text.contains(name); });
    };
    const IAction::ContentVisit contents = [&visit](const ElContent &c) { SetFolderSweep::visitTexts(c, visit); };
    ActionManager::instance().visitContents(contents);
    for (const ElDataPtr &kept : GlobalConfig::copyElDataList)
        contents(kept->content);
    for (const SetFolderSweep::Holder *holder : holders())
        (*holder)(visit);
    return names;
}

} // namespace

SetFolderSweep::Holding::Holding(Holder holder) : _holder(std::move(holder)) { holders().push_back(&_holder); }

SetFolderSweep::Holding::~Holding() { std::erase(holders(), &_holder); }

void SetFolderSweep::visitTexts(const ElContent &contents, const TextVisit &visit)
{
    if (contents.current && contents.current->content)
        visit(*contents.current->content);
    if (contents.contents)
        contents.contents->forEachPage([&visit](const Content &page) {
            if (page.content)
                visit(*page.content);
        });
}

void SetFolderSweep::sweep(qint64 setId, std::function<void(int removed)> done)
{
    const auto finish = [done](int removed) {
        if (done)
            done(removed);
    };
    const QStringList candidates = unheld(picturesOf(setId));
    if (candidates.isEmpty()) {
        finish(0);
        return;
    }
    TemplateDbHelper::getInstance().namesHeldBySets(setId, candidates).then(qApp, [setId, candidates, finish](const Result<QSet<QString>> &held) {
        if (!held) {
            kLog(QStringLiteral("set folder pictures kept: ") + held.error());
            finish(0);
            return;
        }
        // Asked again now: an undo or a paste may have named one meanwhile.
        QStringList gone = unheld(picturesOf(setId));
        gone.removeIf([&](const QString &name) { return !candidates.contains(name) || held->contains(name); });
        const Result<QString> folder = FileUtils::getFile(FileUtils::getTemplateSetDirPath(setId));
        int removed = 0;
        for (const QString &name : gone) {
            const QString file = folder ? *folder + QLatin1Char('/') + name : QString();
            if (!file.isEmpty() && QFile::remove(file))
                ++removed;
            else
                kLog(QStringLiteral("picture not removed: ") + file);
        }
        finish(removed);
    });
}
