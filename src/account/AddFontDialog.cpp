/*
 * Collects font files from a drop or from the file picker and sends both through one import
 * routine, which filters by file name, imports one file after another and closes the dialog after
 * a success. The dashed frame is painted by the dialog itself behind a plain child widget, and its
 * fill follows a flag that the drag events switch.
 */
#include "AddFontDialog.h"

#include "model/I18n.h"
#include "storage/FontManager.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

AddFontDialog::AddFontDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("addFontDialog"));
    // Drops are accepted by the whole dialog, not just inside the frame.
    setAcceptDrops(true);
    setMinimumSize(560, 300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 10);
    _dropArea = new QWidget(this);
    _dropArea->setObjectName(QStringLiteral("dropArea"));
    auto *inner = new QVBoxLayout(_dropArea);
    auto *hint = new QLabel(I18n::tr(QStringLiteral("fontM.dropFontFile")), _dropArea);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 15px; background: transparent; }"));
    inner->addWidget(hint);
    column->addWidget(_dropArea, 1);
    auto *bottom = new QHBoxLayout;
    auto *note = new QLabel(I18n::tr(QStringLiteral("fontM.ttfFontOnly")), this);
    note->setStyleSheet(QStringLiteral("QLabel { color: #999999; font-size: 13px; }"));
    bottom->addWidget(note);
    bottom->addStretch(1);
    auto *browseButton = new DialogTextButton(true, I18n::tr(QStringLiteral("pickFileTitle")), [this] { browse(); }, this);
    browseButton->setObjectName(QStringLiteral("browse"));
    bottom->addWidget(browseButton);
    column->addLayout(bottom);
}

void AddFontDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres and keeps the stroke inside the
    // area.
    const QRectF box = QRectF(_dropArea->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1, Qt::DashLine));
    p.setBrush(_dragging ? QColor(0x21, 0x96, 0xF3, 102) : QColor(Qt::white));
    p.drawRoundedRect(box, 8, 8);
}

// Any drag is accepted and highlighted, whatever it carries; the contents are first looked at on
// the drop.
void AddFontDialog::dragEnterEvent(QDragEnterEvent *event)
{
    _dragging = true;
    update();
    event->acceptProposedAction();
}

void AddFontDialog::dragLeaveEvent(QDragLeaveEvent *)
{
    _dragging = false;
    update();
}

void AddFontDialog::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    _dragging = false;
    update();
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        loadFontFiles(paths);
    event->acceptProposedAction();
}

void AddFontDialog::browse()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::any, true, {QStringLiteral("ttf")});
    if (!picked || picked->files.isEmpty())
        return;
    QStringList paths;
    for (const auto &file : picked->files)
        paths << file.path;
    loadFontFiles(paths);
}

// Given a.ttf, B.TTF and c.otf, the first two are tried and the third is left out without a
// message, because the notice appears only when no name fits.
int AddFontDialog::loadFontFiles(const QStringList &files)
{
    QStringList fonts;
    // The name decides here; the font manager tests the content.
    for (const QString &f : files)
        if (f.toLower().endsWith(QLatin1String(".ttf")))
            fonts << f;
    if (fonts.isEmpty()) {
        toast(I18n::tr(QStringLiteral("fontM.ttfFontOnly")), -1);
        return 0;
    }
    showLoading(QStringLiteral("loading..."));
    int imported = 0;
    for (const QString &file : std::as_const(fonts)) {
        // A file that fails shows its error, if it has a text, and the loop goes on with the next
        // one.
        const Result<Font> font = FontManager::instance().addUserTtfFont(file);
        if (font)
            ++imported;
        else if (!font.error().isEmpty())
            toast(font.error(), -1);
    }
    hideLoading();
    // With no import the dialog stays open for another try. Otherwise the shared font menu entries
    // are emptied, so that the list from before the import is not kept.
    if (imported > 0) {
        userFontMenuItems.clear();
        closeDialogOf(this);
    }
    return imported;
}
