/*
 * Shows the list of remembered spreadsheet files, opens one of them and swaps the list for its
 * grid. Picking, selecting and deleting change the stored paths or the selection and then rebuild
 * the rows. Opening sends an XLS file through the service request and reads other files on a
 * worker thread; both ways end in showData, which puts the grid on the stack. The grid answers
 * through a callback, either with elements, which are left in the static excelList before the
 * dialog closes, or with nothing, which leads back to the list. Keys are turned into states that
 * the page handles or publishes on the event bus.
 */
#include "ExcelImportPage.h"

#include "CsvParser.h"
#include "ExcelBudget.h"

#include "ExcelDetailPage.h"
#include "XlsxReader.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/ListIcons.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 60;
constexpr int kOpenDelayMs = 10;
constexpr int kLargeFileDelayMs = 300;

// Ignores case, so "A.XLS" counts. The name must end there, so "a.xlsx" does not match and is read
// locally.
bool isXls(const QString &path) { return path.toLower().endsWith(QLatin1String(".xls")); }

} // namespace

// The message of a local read that failed: the reader's reason where the user can act on it.
QString ExcelImportPage::readFailureKey(const QString &error)
{
    // The reason is recognised from the error text, so the readers must hand that text on
    // unchanged. The first match wins, and an error none of the checks knows ends as the general
    // "openFileFail".
    if (XlsxReader::isInflatedTooFar(error))
        return QStringLiteral("excelExpandsTooFar");
    if (ExcelBudget::isTooLarge(error))
        return QStringLiteral("excelTooLarge");
    if (CsvParser::isNotUtf8(error))
        return QStringLiteral("csvNotUtf8");
    if (XlsxReader::isDocumentTypeRefusal(error))
        return QStringLiteral("excelDocumentType");
    if (XlsxReader::isBeyondAnyWorkbook(error))
        return QStringLiteral("excelMarkupBeyondWorkbooks");
    if (XlsxReader::isEncrypted(error))
        return QStringLiteral("excelEncrypted");
    return QStringLiteral("openFileFail");
}

namespace {

// A green sheet with a grid: the mark of a spreadsheet file.
class SheetIcon : public QWidget {
public:
    explicit SheetIcon(QWidget *parent) : QWidget(parent) { setFixedSize(28, 32); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF page(3, 1, 22, 30);
        p.setPen(QPen(QColor(0x1D, 0x6F, 0x42), 1.5));
        p.setBrush(QColor(0xE8, 0xF5, 0xEC));
        p.drawRoundedRect(page, 2, 2);
        p.setPen(QPen(QColor(0x1D, 0x6F, 0x42), 1));
        // Three lines, 7 apart: with the page's top at 1 they lie at y = 8, 15 and 22.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(page.left() + 3, page.top() + 7.0 * i), QPointF(page.right() - 3, page.top() + 7.0 * i));
        p.drawLine(QPointF(page.center().x(), page.top() + 4), QPointF(page.center().x(), page.bottom() - 4));
    }
};

// The delete mark at the end of a file row.
class DeleteMark : public QToolButton {
public:
    explicit DeleteMark(QWidget *parent) : QToolButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(I18n::tr(QStringLiteral("delete")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ListIcons::paint(p, QRectF(6, 6, 16, 16), QStringLiteral("ic_close"),
                         underMouse() ? QColor(0xFF, 0x4D, 0x4F) : QColor(0x99, 0x99, 0x99));
    }
};

// One remembered file: icon, name, modification time and the delete mark.
class FileRow : public QWidget {
public:
    FileRow(const QString &path, bool selected, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("excelFileRow"));
        setFixedHeight(kRowHeight);
        // A plain QWidget subclass paints a style sheet background only with this attribute;
        // without it the selected row would not show its colour.
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#excelFileRow { background: %1; }")
                          .arg(selected ? QStringLiteral("#E3E9F2") : QStringLiteral("white")));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 12, 0);
        row->setSpacing(12);
        row->addWidget(new SheetIcon(this));
        const QFileInfo info(path);
        auto *name = new QLabel(info.fileName(), this);
        name->setStyleSheet(QStringLiteral("font-size: 14px; color: #1A1A1A;"));
        name->setToolTip(path);
        row->addWidget(name, 1);
        // A file that has gone since the list was checked gets an empty time instead of an invalid
        // date.
        const QString time = info.exists()
            ? info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(19)
            : QString();
        auto *when = new QLabel(time, this);
        when->setStyleSheet(QStringLiteral("font-size: 13px; color: #999999;"));
        row->addWidget(when);
        remove = new DeleteMark(this);
        row->addWidget(remove);
    }

    // Set by rebuildRows after construction, and either may be empty. Calling one can rebuild the
    // list and so discard this very row, so the handlers touch nothing of the row after the call.
    std::function<void()> onPress, onDoublePress;
    DeleteMark *remove = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onPress)
            onPress();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onDoublePress)
            onDoublePress();
    }
};

} // namespace

ExcelImportPage::ExcelImportPage(int importMode, ElementType elementType, int codeType, QWidget *parent)
    : QWidget(parent), _importMode(importMode), _elementType(elementType), _codeType(codeType)
{
    setObjectName(QStringLiteral("excelImportPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#excelImportPage { background: #F5F5F5; }"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(760, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    _list = new QWidget(_stack);
    auto *listLayout = new QVBoxLayout(_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(16);
    auto *scroll = new QScrollArea(_list);
    scroll->setObjectName(QStringLiteral("excelFileCard"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("#excelFileCard, #excelFileCard > QWidget > QWidget { background: white;"
                                         " border-radius: 6px; }"));
    auto *card = new QWidget(scroll);
    _rows = new QVBoxLayout(card);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // The stretch keeps a short list at the top. It stays the last item of the layout, and
    // rebuildRows relies on that when it clears the rows.
    _rows->addStretch(1);
    scroll->setWidget(card);
    listLayout->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    auto *tip = new QLabel(I18n::tr(QStringLiteral("excelFormatTip")), _list);
    tip->setStyleSheet(QStringLiteral("color: #999999; font-size: 13px;"));
    tip->setWordWrap(true);
    bottom->addWidget(tip, 1);
    _browse = new DialogTextButton(true, I18n::tr(QStringLiteral("pickFileTitle")), [this] { importExcelFile(); }, _list);
    _browse->setObjectName(QStringLiteral("excelBrowse"));
    _open = new DialogTextButton(true, I18n::tr(QStringLiteral("localTemplates.open")),
                                 [this] { openExcelFile(_selectedPath); }, _list);
    _open->setObjectName(QStringLiteral("excelOpen"));
    // A click on a button must not take the keyboard focus from the page, or the shortcuts would
    // stop reaching keyPressEvent.
    for (QPushButton *b : {_browse, _open})
        b->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(_browse);
    bottom->addWidget(_open);
    listLayout->addLayout(bottom);
    _stack->addWidget(_list);

    refreshExcelPaths();
}

// A read still running has its overlay up, and the handler that would hide it never runs, because
// its watcher is a child of this page and is destroyed with it. The watcher is still alive at this
// point, since children are deleted only after this body, so _reading tells whether there is an
// overlay to hide.
ExcelImportPage::~ExcelImportPage()
{
    // Closed while a file is read: the read ends on its own, its record unused.
    if (_reading)
        hideLoading();
}

void ExcelImportPage::saveExcelPaths() { SpUtils::saveExcelPaths(excelPaths); }

// The index is a place in the layout, dividers included: the first file is at 0, its divider at 1,
// the second file at 2. The closing stretch holds no widget and gives null, as does an index out
// of range.
QWidget *ExcelImportPage::fileRow(int index) const
{
    QLayoutItem *item = index >= 0 && index < _rows->count() ? _rows->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

// Brings the shown files in line with the disk: paths that are no longer regular files leave the
// static list as well, and the preference is written only if one did. The order of the remaining
// paths is kept.
void ExcelImportPage::refreshExcelPaths()
{
    _files.clear();
    bool dropped = false;
    for (auto it = excelPaths.begin(); it != excelPaths.end();) {
        if (!QFileInfo(*it).isFile()) {
            it = excelPaths.erase(it);
            dropped = true;
        } else {
            _files << *it++;
        }
    }
    if (dropped)
        saveExcelPaths();
    rebuildRows();
}

// Builds all rows anew, since a row's colour is fixed when it is created. The old widgets go with
// deleteLater because this is often called from a handler of one of them. An item taken from the
// layout belongs to the caller, and deleting it does not delete its widget.
void ExcelImportPage::rebuildRows()
{
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Counts layout places, not files: three files take 0, 2 and 4, with dividers at 1 and 3, and
    // the stretch moves on to 5.
    int at = 0;
    for (const QString &path : std::as_const(_files)) {
        if (at > 0) {
            auto *divider = new QFrame(_rows->parentWidget());
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
            _rows->insertWidget(at++, divider);
        }
        auto *row = new FileRow(path, _selectedPath == path, _rows->parentWidget());
        row->onPress = [this, path] { selectFile(path); };
        // Selecting comes first, so the row can be repainted as selected before the open starts.
        // The timer is bound to the page and does not fire if the page is destroyed in between.
        row->onDoublePress = [this, path] {
            selectFile(path);
            QTimer::singleShot(kOpenDelayMs, this, [this, path] { openExcelFile(path); });
        };
        connect(row->remove, &QToolButton::clicked, this, [this, path] { deleteExcelPath(path); });
        _rows->insertWidget(at++, row);
    }
    _open->setEnabled(_selectedPath.has_value());
}

void ExcelImportPage::selectFile(const QString &path)
{
    _selectedPath = path;
    rebuildRows();
}

void ExcelImportPage::importExcelFile()
{
    // Ignores a second request that arrives while the file chooser is still up.
    if (_picking)
        return;
    _picking = true;
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::custom, false,
                                             {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("csv")});
    _picking = false;
    if (picked && !picked->files.isEmpty())
        addPickedFile(picked->files.front().path);
}

bool ExcelImportPage::addPickedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (isXls(path) && info.size() > kXlsMaxBytes) {
        toast(I18n::tr(QStringLiteral("xlsLimitTip")), -1);
        return false;
    }
    // A new file goes to the front; one already remembered keeps its place, so picking it again
    // neither doubles nor moves it.
    if (!excelPaths.contains(path)) {
        excelPaths.prepend(path);
        saveExcelPaths();
    }
    refreshExcelPaths();
    return true;
}

// Forgets the path only, the file itself stays on the disk. Deleting the selected entry also
// clears the selection, which makes rebuildRows disable the open button.
void ExcelImportPage::deleteExcelPath(const QString &path)
{
    if (!_files.contains(path))
        return;
    _files.removeAll(path);
    excelPaths.removeAll(path);
    saveExcelPaths();
    if (_selectedPath == path)
        _selectedPath.reset();
    rebuildRows();
}

// With no path it only shows a toast, and a file that has vanished is also dropped from the list.
// Otherwise the call returns before the data is there: the grid appears later, from the callback
// of the service request or of the worker thread, and each of them fills in fileName and path,
// which the readers leave empty.
void ExcelImportPage::openExcelFile(const std::optional<QString> &path)
{
    if (!path) {
        toast(I18n::tr(QStringLiteral("noFileSelect")), -1);
        return;
    }
    const QFileInfo info(*path);
    if (!info.isFile()) {
        toast(I18n::tr(QStringLiteral("fileNotExists")), -1);
        deleteExcelPath(*path);
        return;
    }
    _selectedPath = QDir::toNativeSeparators(*path);
    const QString selected = *_selectedPath;
    QPointer<ExcelImportPage> self(this);
    if (isXls(selected)) {
        // Read by the service: a wait the user may stop.
        const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("msgNet")));
        const RequestGroup::Enter within(wait->requests());
        readXlsExcelFromServer(selected, [self, selected, wait](std::optional<ExcelData> data, const QString &message) {
            if (wait->stopped())
                return;
            // The wait ends before the page is checked, so a page closed meanwhile does not leave
            // it on the screen. After a stop by the user, a late reply is dropped altogether.
            wait->end();
            if (!self)
                return;
            if (!data) {
                toast(message, -1);
                return;
            }
            data->fileName = QFileInfo(selected).fileName();
            data->path = selected;
            self->showData(std::move(*data));
        });
        return;
    }
    showLoading(I18n::tr(QStringLiteral("msgNet")));
    const auto read = [self, selected] {
        if (!self) {
            hideLoading();
            return;
        }
        // Off the interface thread: the window keeps answering while a large workbook is
        // decoded, and the dialog's close mark (or Escape) closes the dialog meanwhile.
        auto *reading = new QFutureWatcher<Result<ExcelData>>(self);
        self->_reading = reading;
        connect(reading, &QFutureWatcherBase::finished, self, [self, reading, selected] {
            // Moves the record out of the future instead of copying a large workbook; the result
            // can be taken only once.
            Result<ExcelData> data = reading->future().takeResult();
            reading->deleteLater();
            // Cleared together with hiding the overlay, so that the destructor does not hide it a
            // second time.
            self->_reading = nullptr;
            hideLoading();
            if (!data) {
                kLog(QStringLiteral("readExcelFromFile failed => ") + data.error());
                toast(I18n::tr(readFailureKey(data.error())), -1);
                return;
            }
            data->fileName = QFileInfo(selected).fileName();
            data->path = selected;
            self->showData(std::move(*data));
        });
        // Set after the connection, so a read that finishes at once is not missed. The worker
        // captures only the path and calls a static function, so it can outlive the page without
        // touching it.
        reading->setFuture(QtConcurrent::run([selected] { return readFile(selected); }));
    };
    // The read knows nothing of the window closing: a close pressed meanwhile ends it first.
    showLoading(I18n::tr(QStringLiteral("msgNet")), dialogCloseMark(this), ClosersUnderLoading::stopTheWorkFirst);
    // For a file above 512000 bytes the pause gives the event loop time to draw the overlay before
    // the read starts.
    if (info.size() > kLargeFileBytes)
        QTimer::singleShot(kLargeFileDelayMs, this, read);
    else
        read();
}

// Takes over the record and shows it in a new grid. The grid's callback holds only a guarded
// pointer, as it may be called when the page has gone. The focus goes to the page, because the
// grid's shortcuts arrive here and reach it over the event bus.
void ExcelImportPage::showData(ExcelData data)
{
    QPointer<ExcelImportPage> self(this);
    _detail = new ExcelDetailPage(_importMode, _elementType, _codeType, std::move(data),
                                  [self](std::optional<std::vector<ExcelElement>> elements) {
                                      if (!self)
                                          return;
                                      if (!elements) {
                                          // Later: the grid is still inside its own handler.
                                          QTimer::singleShot(0, self, [self] {
                                              if (self)
                                                  self->backToFiles();
                                          });
                                          return;
                                      }
                                      excelList = std::move(*elements);
                                      self->finish();
                                  },
                                  _stack);
    _stack->addWidget(_detail);
    _stack->setCurrentWidget(_detail);
    setFocus(Qt::OtherFocusReason);
}

// Does nothing without a grid, so a second call does no harm. Taking a widget out of the stack
// does not delete it, hence the deleteLater, and clearing _detail makes showDetail false again.
void ExcelImportPage::backToFiles()
{
    if (!_detail)
        return;
    // The keys come back to the page before the grid hides: left to Qt, a chooser of the grid
    // that had them would hand them on to a widget outside the dialog.
    setFocus(Qt::OtherFocusReason);
    _stack->setCurrentWidget(_list);
    _stack->removeWidget(_detail);
    _detail->deleteLater();
    _detail = nullptr;
    // A modifier still held when the grid goes would otherwise stay recorded, and the next one
    // pressed would be ignored.
    _heldModifier.reset();
    refreshExcelPaths();
}

// A page that is not inside a dialog has nothing to close and is hidden instead.
void ExcelImportPage::finish()
{
    if (!closeDialogOf(this))
        hide();
}

// Decides by whether a grid is open. Without one, enter opens the selected file, cancel closes the
// dialog and other states are dropped. With one, cancel leads back to the files, so a second
// Escape is needed to close, and the remaining states are published on the event bus.
void ExcelImportPage::changeExcel(ExcelState state)
{
    switch (state) {
    case ExcelState::enter:
        if (!_detail) {
            openExcelFile(_selectedPath);
            return;
        }
        break;
    case ExcelState::cancel:
        if (_detail)
            backToFiles();
        else
            finish();
        return;
    default:
        if (!_detail)
            return;
        break;
    }
    EventBusExt::getDefault().fire(ExcelShortKeyEvent(state));
}

void ExcelImportPage::enterEvent(QEnterEvent *event)
{
    // The shortcuts work while the pointer is over the dialog.
    setFocus(Qt::MouseFocusReason);
    QWidget::enterEvent(event);
}

void ExcelImportPage::leaveEvent(QEvent *event)
{
    // Only the page's own focus is given up; a child that has it, such as an input of the grid,
    // keeps it.
    if (hasFocus())
        clearFocus();
    QWidget::leaveEvent(event);
}

// QWidget::event would use Tab to move the focus before keyPressEvent saw it, so the key is passed
// on by hand and reported as handled.
bool ExcelImportPage::event(QEvent *event)
{
    // Tab belongs to the grid's sheet tabs, not to the focus chain.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void ExcelImportPage::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods.testFlag(Qt::ControlModifier);
    const int key = event->key();
    // Holding Ctrl publishes multiSelect once: auto-repeat is left out, and Shift pressed
    // meanwhile is swallowed without an effect. Letting go of Ctrl publishes multiSelect again, so
    // a listener sees the same state at both ends. For Ctrl+A the order is multiSelect,
    // selectedAll, then multiSelect on release.
    if ((key == Qt::Key_Control || key == Qt::Key_Shift) && !event->isAutoRepeat()) {
        if (!_heldModifier) {
            _heldModifier = Qt::Key(key);
            changeExcel(key == Qt::Key_Control ? ExcelState::multiSelect : ExcelState::area);
        }
        return;
    }
    if (command && key == Qt::Key_A)
        changeExcel(ExcelState::selectedAll);
    else if (command && key == Qt::Key_D)
        changeExcel(ExcelState::unSelectedAll);
    else if (key == Qt::Key_Tab)
        changeExcel(ExcelState::tab);
    else if (key == Qt::Key_Escape)
        changeExcel(ExcelState::cancel);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        changeExcel(ExcelState::enter);
    else
        QWidget::keyPressEvent(event);
}

void ExcelImportPage::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Only the recorded key ends the hold: with Ctrl held, releasing Shift publishes nothing.
    if (!event->isAutoRepeat() && _heldModifier && *_heldModifier == key) {
        _heldModifier.reset();
        changeExcel(key == Qt::Key_Control ? ExcelState::multiSelect : ExcelState::area);
        return;
    }
    QWidget::keyReleaseEvent(event);
}
