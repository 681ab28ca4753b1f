/*
 * Handles the folders of the private cloud: creating them, building menus for entries, and drawing
 * the path bar and icon buttons. A path is a list of TextPair with the open folder last; key is
 * the text shown and value is what the requests take as the parent. createNewFolder() asks for a
 * name, checks it, creates the folder, then lists the parent again and hands its folders to
 * onListed. Each request starts from the reply to the step before, so a failure ends the chain
 * with a toast.
 */
#include "PrivateCloudFolders.h"

#include "TemplateRequest.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/LinkLabel.h"
#include "ui/ListIcons.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr QRgb kTextColor = 0xFF1A1A1A;
constexpr QRgb kChevronColor = 0xFF86909C;

// A folder of the path bar: a link in the primary colour, or the open folder in plain text.
LinkLabel *pathEntry(const QString &text, std::function<void()> onTap, QWidget *parent)
{
    auto *label = new LinkLabel(text, onTap, parent);
    label->setObjectName(onTap ? QStringLiteral("pathLink") : QStringLiteral("pathCurrent"));
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, onTap ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kTextColor));
    label->setPalette(pal);
    return label;
}

// The checks of a new folder's name, in order; true when it may be sent.
bool acceptable(const QString &name)
{
    if (name.contains(QLatin1Char('/'))) {
        toast(I18n::tr(QStringLiteral("toastCreateFolderError")) + QStringLiteral(" / "), -1);
        return false;
    }
    // remove() changes the string in place, so it works on a copy. A name of three spaces shrinks
    // to nothing and is refused, while "a b" passes with its space kept.
    if (QString(name).remove(QLatin1Char(' ')).isEmpty()) {
        toast(I18n::tr(QStringLiteral("toastTemplateNameNotEmpty")), -1);
        return false;
    }
    if (!FileUtils::fileNameIsValid(name, false)) {
        kLog(QStringLiteral("文件名不符合规范"));
        return false;
    }
    return true;
}

} // namespace

namespace PrivateCloudFolders {

TextPair rootEntry() { return TextPair{QStringLiteral("..."), QStringLiteral("0")}; }

// An empty path means the root, so the "0" here and the one in rootEntry() have to stay the same.
QString openPath(const QList<TextPair> &paths) { return paths.isEmpty() ? QStringLiteral("0") : paths.last().value; }

QString proposedName(const QList<PrivateCloudTemplate> &folders)
{
    const QString base = I18n::tr(QStringLiteral("newFolder"));
    // With the base name and base1 taken, base2 is returned. Each try is a different name, so the
    // loop ends after at most one try more than there are folders.
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? base : base + QString::number(n);
        const bool taken = std::any_of(folders.begin(), folders.end(), [&](const PrivateCloudTemplate &f) { return f.name == name; });
        if (!taken)
            return name;
    }
}

void createNewFolder(QWidget *context, const QList<TextPair> &paths, const QList<PrivateCloudTemplate> &folders,
                     std::function<void(const QList<PrivateCloudTemplate> &)> onListed)
{
    if (paths.size() >= kMaxPathEntries) {
        toast(I18n::tr(QStringLiteral("toastCreateFolderNoMore")), -1);
        return;
    }
    const QString parent = openPath(paths);
    auto *content = new RenameDialogContent(RenameDialogContent::kDefaultMaxLength, I18n::tr(QStringLiteral("msgContentInputHint")));
    content->setObjectName(QStringLiteral("newFolderName"));
    content->setText(proposedName(folders));
    QPointer<RenameDialogContent> field = content;
    AlertDialogOptions options;
    // The buttons leave the dialog open so that a refused name can be corrected in place. Each
    // callback therefore closes it itself, through a guarded pointer that turns null once the
    // field is destroyed.
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [field] {
        if (field)
            closeDialogOf(field);
    };
    options.rightButtonCallBack = [field, parent, onListed] {
        if (!field)
            return;
        // Read before closeDialogOf(), after which the field may be gone.
        const QString name = field->text();
        if (!acceptable(name))
            return;
        closeDialogOf(field);
        TemplateRequest::createPrivateDir(
            parent, name,
            [parent, onListed](const Json &data) {
                if (data.is_null())
                    return;
                // The id may come as a JSON string or as another value such as a number; 42
                // becomes "42", so that it can be compared with the ids in the list.
                const QString newId = data.is_string() ? fromStd(data.get<std::string>()) : fromStd(data.dump());
                TemplateRequest::getPrivateTemplateListByPath(
                    parent,
                    [newId, onListed](const QList<PrivateCloudTemplate> &entries) {
                        QList<PrivateCloudTemplate> replyFolders;
                        for (const PrivateCloudTemplate &e : entries)
                            if (e.isDir)
                                replyFolders << e;
                        // The folder counts as made when its id is in the fresh list, not because
                        // the creation request was answered. onListed gets the list in both cases.
                        const bool made = std::any_of(replyFolders.begin(), replyFolders.end(),
                                                      [&](const PrivateCloudTemplate &f) { return f.id == newId; });
                        if (made)
                            toast(I18n::tr(QStringLiteral("createSucceed")), 1);
                        else
                            toast(I18n::tr(QStringLiteral("newFolderFailHint")), -1);
                        onListed(replyFolders);
                    },
                    [](int, const QString &message) { toast(message, -1); });
            },
            [](int, const QString &message) { toast(message, -1); });
    };
    (void)showAlertDialog(context, I18n::tr(QStringLiteral("newFolder")), content, options);
}

// Holds its own copies of action and entry, so the menu item does not depend on the list the entry
// came from. An empty action makes the click do nothing.
std::function<void()> bindEntry(const EntryAction &action, const PrivateCloudTemplate &entry)
{
    return [action, entry] {
        if (action)
            action(entry);
    };
}

QList<ContextMenuEntry> dividedMenu(const QList<std::pair<QString, std::function<void()>>> &items)
{
    QList<ContextMenuEntry> menu;
    for (const auto &[key, run] : items) {
        if (!menu.isEmpty())
            menu << ContextMenuEntry::divider();
        menu << ContextMenuEntry::item(I18n::tr(key), run);
    }
    return menu;
}

} // namespace PrivateCloudFolders

PrivatePathBar::PrivatePathBar(const QList<TextPair> &paths, std::function<void(int)> onJump, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrivatePathBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const int n = int(paths.size());
    // The label's callback captures onJump and index by value because it outlives this
    // constructor, while the outer lambda with its references is used just within it.
    const auto link = [&](int index) { row->addWidget(pathEntry(paths[index].key, [onJump, index] { onJump(index); }, this)); };
    if (n == 2) {
        link(0);
        row->addWidget(new Chevron(20, QColor::fromRgba(kChevronColor), this));
    } else if (n >= 3) {
        // "…" stands for the grandparent; folders above it get no link of their own.
        row->addWidget(pathEntry(paths[0].key, [onJump, n] { onJump(n - 3); }, this));
        row->addWidget(new Chevron(20, QColor::fromRgba(kChevronColor), this));
        // With 5 entries the first link jumps to index 2, this one to 3, and entry 4 is the open
        // folder in plain text. With 3 entries the indexes are 0, 1 and 2.
        link(n - 2);
        row->addWidget(new Chevron(20, QColor::fromRgba(kChevronColor), this));
    }
    if (n >= 2)
        row->addWidget(pathEntry(paths[n - 1].key, {}, this));
    row->addStretch();
    // Below two entries there is no folder to go back to, so the bar takes no height.
    setFixedHeight(n >= 2 ? 30 : 0);
}

PrivateIconButton::PrivateIconButton(QString icon, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _onTap(std::move(onTap))
{
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
}

void PrivateIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    ListIcons::paint(p, rect(), _icon);
}

void PrivateIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has moved off it, so
    // the rect() test lets the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
