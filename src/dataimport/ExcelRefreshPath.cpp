/*
 * Shows the path of the Excel file a template is bound to, and lets the user open its folder, pick
 * another file or ask for a re-read. The path comes from the first template of the set; changeFile
 * writes a new one to the bound elements, that template and _path, and showPath redraws the label
 * from _path and _hovered. Refresh reads no sheet itself: it fires an event with the set's id and
 * closes the dialog. The set is held by reference, so it must outlive the widget.
 */
#include "ExcelRefreshPath.h"

#include "ExcelImportPage.h"

#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

ExcelRefreshPath::ExcelRefreshPath(TemplateSet &set, TemplateUtils::ElDataList elements, QWidget *parent)
    : QWidget(parent), _set(set), _elements(std::move(elements))
{
    setObjectName(QStringLiteral("excelRefreshPath"));
    // A QWidget subclass paints its style sheet background only with this attribute. The selector
    // goes by object name, so the grey does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#excelRefreshPath { background: #F5F5F5; }"));
    if (!_set.templates.empty())
        _path = _set.templates.front().excelPath.value_or(QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *label = new QLabel(QStringLiteral("Excel ") + I18n::tr(QStringLiteral("contactUS.address")) + QLatin1Char(':'), this);
    label->setStyleSheet(QStringLiteral("font-size: 14px; color: #1A1A1A;"));
    row->addWidget(label);
    // One line that scrolls sideways, in a white box with rounded corners.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("excelPathBox"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(36);
    scroll->setStyleSheet(QStringLiteral("#excelPathBox { background: white; border-radius: 4px; }"));
    _pathBox = new QLabel(scroll);
    _pathBox->setContentsMargins(8, 0, 8, 0);
    _pathBox->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so hover and clicks are caught in eventFilter.
    _pathBox->installEventFilter(this);
    scroll->setWidget(_pathBox);
    row->addWidget(scroll, 1);
    _change = new DialogTextButton(true, I18n::tr(QStringLiteral("changeFile")), [this] { pickFile(); }, this);
    _change->setObjectName(QStringLiteral("excelChangeFile"));
    row->addWidget(_change);
    layout->addLayout(row);
    layout->addStretch(1);
    _refresh = new DialogTextButton(true, I18n::tr(QStringLiteral("refresh")), [this] {
        EventBusExt::getDefault().fire(RefreshExcelData(_set.id));
        closeDialogOf(this);
    }, this);
    _refresh->setObjectName(QStringLiteral("excelRefresh"));
    layout->addWidget(_refresh, 0, Qt::AlignHCenter);
    showPath();
}

void ExcelRefreshPath::showPath()
{
    // The disk is asked on every call, so a file deleted while the dialog is open turns grey at
    // the next hover. Grey wins over the hover colour, and the underline needs both an existing
    // file and the pointer.
    const bool exists = QFileInfo(_path).isFile();
    const QString color = !exists ? QStringLiteral("#999999")
        : _hovered                ? ThemeModelColors::primary_blue_black.name()
                                  : QStringLiteral("#1A1A1A");
    _pathBox->setText(_path);
    _pathBox->setToolTip(_path);
    _pathBox->setStyleSheet(QStringLiteral("font-size: 14px; color: %1; text-decoration: %2;")
                                .arg(color, exists && _hovered ? QStringLiteral("underline") : QStringLiteral("none")));
}

bool ExcelRefreshPath::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pathBox) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            _hovered = event->type() == QEvent::Enter;
            showPath();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release ends here, while enter and leave still go on to the base class.
            openFolder();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExcelRefreshPath::openFolder()
{
    const QFileInfo info(_path);
    if (!info.isFile()) {
        toast(I18n::tr(QStringLiteral("changeExcelErrorMsg3")), -1);
        return;
    }
    // absolutePath leaves out the file name: for /data/list.xlsx the folder /data is opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void ExcelRefreshPath::pickFile()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::custom, false,
                                             {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("csv")},
                                             I18n::tr(QStringLiteral("changeFile")));
    if (picked && !picked->files.isEmpty())
        changeFile(picked->files.front().path);
}

bool ExcelRefreshPath::changeFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    // The limit is for the old format alone: "BOOK.XLS" is caught through the lower-casing,
    // "book.xlsx" does not end in ".xls" and passes at any size. A refusal comes before the first
    // write, so the old binding stays whole.
    if (path.toLower().endsWith(QLatin1String(".xls")) && info.size() > ExcelImportPage::kXlsMaxBytes) {
        toast(I18n::tr(QStringLiteral("xlsLimitTip")), -1);
        return false;
    }
    // Elements bound to some other file keep it. The comparison needs the old _path, so _path may
    // be replaced only after this loop.
    for (const ElDataPtr &el : _elements)
        if (el->excelPath.value_or(QString()) == _path) {
            el->excelPath = path;
            el->excelName = info.fileName();
        }
    if (!_set.templates.empty())
        _set.templates.front().excelPath = path;
    _path = path;
    showPath();
    return true;
}
