// Saving and exporting from the editor page, through its controls, into a library file
// read back by a fresh library object and the sqlite3 tool; pictures read by zxing-cpp.
#include "EditorHome.h"

#include "BarcodeTestUtil.h"
#include "ComposedSet.h"
#include "FailingDisks.h"
#include "ShownLayers.h"

#include "library/CanvasServicesInstall.h"
#include "library/TemplateStore.h"

#include "canvas/CanvasServices.h"
#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "dataimport/ElCustomListButton.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplateBackGroundPage.h"
#include "editor/TemplatePage.h"
#include "model/ElBarcodeStyle.h"
#include "panels/EditMenuPage.h"
#include "panels/Glyphs.h"
#include "panels/TextContentMenu.h"
#include "print/PrintPage.h"
#include "model/I18n.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

using namespace StoreFixture;

namespace {

constexpr qint64 kSetId = 1765900000100;

TemplateSet labelSet(qint64 id, int widthMM = 50, int heightMM = 30)
{
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Shelf"), widthMM * 8, heightMM * 8, id, id);
    set.templates.push_back(Template::create(id, set.width, set.height, id, id));
    return set;
}

// A set of more texts than a row holds: its list is kept in a template file.
TemplateSet setOfManyTexts(qint64 id)
{
    TemplateSet set = labelSet(id);
    for (int i = 0; i < TemplateUtils::kMaxRowElements + 1; ++i)
        set.templates.front().elements.push_back(textElement(100 + i, QStringLiteral("t%1").arg(i)));
    return set;
}

// Presses Enter where the keyboard focus is once it is inside the top dialog.
void pressEnterInDialog()
{
    QVERIFY(QTest::qWaitFor([] {
        DialogLayer *d = topDialog();
        QWidget *f = QApplication::focusWidget();
        return d && f && d->isAncestorOf(f);
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

DialogTextButton *primaryButton(DialogLayer *dialog)
{
    for (DialogTextButton *b : dialog->findChildren<DialogTextButton *>())
        if (b->isPrimary() && b->isVisible())
            return b;
    return nullptr;
}

// Answers the next file dialog with a path, or cancels it when the path is empty; tells
// the folder the dialog started in.
void answerFileDialog(const QString &path, QString *startedIn = nullptr)
{
    QTimer::singleShot(100, qApp, [path, startedIn] {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog) {
            answerFileDialog(path, startedIn);
            return;
        }
        if (startedIn)
            *startedIn = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            static_cast<QDialog *>(dialog)->done(QDialog::Rejected);
            return;
        }
        dialog->findChild<QLineEdit *>()->setText(path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

QImage grey(const QImage &image) { return image.convertToFormat(QImage::Format_Grayscale8); }

// The editor's first text and code, by kind.
ElDataPtr elementOf(const TemplatePage &tab, ElementType type)
{
    for (const ElDataPtr &el : tab.canvas()->elements())
        if (el->type == type)
            return el;
    return nullptr;
}

// The child of the kill test: an editor tab on a stored set saves again and again, and
// says on its output when the first save has landed.
int saveChild(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    if (!FileUtils::init())
        return 2;
    TemplateUtils::installTemplateStore();
    TemplateUtils::installCanvasServices();
    QWidget window;
    window.resize(1400, 900);
    setToastContext(&window);
    window.show();
    std::optional<TemplateSet> set = await(TemplateDbHelper::getInstance().getTemplateSetById(kSetId)).value();
    if (!set)
        return 3;
    auto *tab = new TemplatePage(*set, &window);
    tab->resize(1400, 900);
    tab->show();
    QTest::qWait(100);
    int saves = 0;
    auto sub = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(&window, [&](const TemplateSaveOrChangeEvent &e) {
        if (e.changed)
            return;
        if (++saves == 1) {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
        // Each save gives the tab a new element, so every row differs from the one before.
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kSetId));
        QTimer::singleShot(0, tab, [] { EventBusExt::getDefault().fire(SaveTemplateEvent(0, nullptr, kSetId)); });
    });
    EventBusExt::getDefault().fire(SaveTemplateEvent(0, nullptr, kSetId));
    return QApplication::exec();
}

} // namespace

// Calls back when a widget is given a key combination.
class KeyWatcher : public QObject {
public:
    KeyWatcher(QWidget *watched, QKeyCombination keys, std::function<void()> heard)
        : _keys(keys), _heard(std::move(heard))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->keyCombination() == _keys)
            _heard();
        return false;
    }

private:
    QKeyCombination _keys;
    std::function<void()> _heard;
};

class TestEditorSave : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    std::unique_ptr<QWidget> _window;
    QString _lastExportFolder;

    QString dbFile() const { return TemplateDbHelper::getInstance().databaseFile(); }

    std::optional<TemplateSet> readBack(qint64 id) const
    {
        TemplateDbHelper fresh(dbFile());
        if (!await(fresh.opened()))
            return std::nullopt;
        const Result<std::optional<TemplateSet>> row = await(fresh.getTemplateSetById(id));
        return row ? *row : std::nullopt;
    }

    // The template file a file-backed row names.
    QString templateFileOf(qint64 id) const
    {
        return sqlite3(dbFile(), QStringLiteral("select cast(templates as text) from table_templateSet where id = %1 "
                                                "and save_local = 1").arg(id));
    }

    TemplatePage *openTab(const TemplateSet &set)
    {
        auto *tab = new TemplatePage(set, _window.get());
        tab->resize(1400, 900);
        tab->show();
        QTest::qWait(50);
        return tab;
    }

    // Arms the kind and places it at the label's top-left corner.
    // False (and the test stops) when the kind was not placed.
    [[nodiscard]] static bool clickPalette(TemplatePage *tab, const char *key)
    {
        auto *button = tab->findChild<QPushButton *>(QStringLiteral("palette_") + QLatin1String(key));
        if (!button)
            return false;
        const size_t before = tab->canvas()->elements().size();
        QTest::mouseClick(button, Qt::LeftButton);
        // The bus delivers after the click has returned to the event loop; the armed kind
        // is then placed by a click on the canvas.
        if (!QTest::qWaitFor([&] { return tab->canvas()->armedType().has_value(); }, 10000))
            return false;
        const QPointF spot = tab->canvas()->origin() + QPointF(4, 4);
        QTest::mouseClick(tab->canvas(), Qt::LeftButton, {}, tab->canvas()->canvasToWidget(spot).toPoint());
        return QTest::qWaitFor([&] { return tab->canvas()->elements().size() > before; }, 10000);
    }

    // The stored template list as another program reads it: the row's cell, or the template
    // file the row names.
    Json storedTemplates(qint64 id) const
    {
        const QString file = templateFileOf(id);
        QByteArray text;
        if (file.isEmpty()) {
            text = sqlite3(dbFile(), QStringLiteral("select cast(templates as text) from table_templateSet where id = %1")
                                         .arg(id))
                       .toUtf8();
        } else {
            QFile f(full(file));
            if (!f.open(QIODevice::ReadOnly))
                return Json();
            text = f.readAll();
        }
        const Result<Json> json = parseJson(text);
        if (!json)
            return Json();
        return file.isEmpty() ? *json : (*json)["templates"];
    }

    static ElDataPtr elementById(const TemplatePage &tab, qint64 id)
    {
        for (const ElDataPtr &el : tab.canvas()->elements())
            if (el->id == id)
                return el;
        return nullptr;
    }

    static QPoint centreOf(EditCanvas *canvas, const ElDataPtr &el)
    {
        const ElFrame &f = el->frame;
        return canvas->canvasToWidget(QPointF(f.x + f.width / 2, f.y + f.height / 2)).toPoint();
    }

    static void waitUntilSaved(qint64 id, int times = 1)
    {
        int seen = 0;
        auto sub = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(nullptr, [&](const TemplateSaveOrChangeEvent &e) {
            if (!e.changed && e.templateId == id)
                ++seen;
        });
        QVERIFY(QTest::qWaitFor([&] { return seen >= times; }, 20000));
        sub.cancel();
    }

    static void closeDialogs()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        const QString started = startEditorHome(_home, _window);
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanup()
    {
        closeDialogs();
        ToastBox::dismissAll();
        qDeleteAll(_window->findChildren<TemplatePage *>(QString(), Qt::FindDirectChildrenOnly));
    }

    // A new template: a text and a Code 128 from the palette, Ctrl+S, Enter in the folder
    // chooser; the row is there for a fresh library, with a thumbnail whose code reads.
    void newTemplateSavesIntoTheLibrary()
    {
        const qint64 id = kSetId + 1;
        TemplatePage *tab = openTab(labelSet(id));
        QVERIFY(clickPalette(tab, "text"));
        QVERIFY(clickPalette(tab, "bar"));
        ElDataPtr code = elementOf(*tab, ElementType::barcode);
        QVERIFY(code && elementOf(*tab, ElementType::text));
        const QPointF before(code->frame.x, code->frame.y);
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        pressEnterInDialog();
        waitUntilSaved(id);
        QVERIFY(toastTexts().contains(I18n::tr(QStringLiteral("templateSaveSucceed"))));
        QVERIFY(!currentLoadingLayer());
        // The canvas still shows every element where it was.
        QCOMPARE(QPointF(code->frame.x, code->frame.y), before);

        std::optional<TemplateSet> back = readBack(id);
        QVERIFY(back);
        QCOMPARE(back->path, QStringLiteral("0"));
        QCOMPARE(back->templates.front().isNew.value_or(0), 2);
        Json expected = tab->templateSet().toJson()["templates"];
        expected[0]["isNew"] = 2;
        QCOMPARE(QString::fromUtf8(dumpJson(back->toJson()["templates"])), QString::fromUtf8(dumpJson(expected)));
        QCOMPARE(int(back->templates.front().elements.size()), 2);
        // The raw column, as another program reads it.
        QVERIFY(sqlite3(dbFile(), QStringLiteral("select cast(templates as text) from table_templateSet where id = %1")
                                      .arg(id))
                    .contains(QStringLiteral("\"isNew\":2")));

        QVERIFY(back->thumbnail && !back->thumbnail->isEmpty());
        const QImage thumb(full(*back->thumbnail));
        QVERIFY(!thumb.isNull());
        const auto decoded = BarcodeTestUtil::zxingRead(grey(thumb), ZXing::BarcodeFormat::Code128);
        QVERIFY(decoded.ok);
        QCOMPARE(decoded.text, code->content.currentText());

        // Saved again: the row is replaced, not marked new, and one thumbnail is left.
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        waitUntilSaved(id);
        back = readBack(id);
        QVERIFY(back);
        QCOMPARE(back->templates.front().isNew.value_or(0), 0);
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where id = %1").arg(id)),
                 QStringLiteral("1"));
        QCOMPARE(QDir(full(FileUtils::getTemplateSetDirPath(id))).entryList({"thumb_*.png"}, QDir::Files).size(), 1);
    }

    // The close question's save stores the row and then closes the tab.
    void saveAndCloseStoresThenCloses()
    {
        const qint64 id = kSetId + 2;
        TemplatePage *tab = openTab(labelSet(id));
        QVERIFY(clickPalette(tab, "text"));
        QVERIFY(await(TemplateDbHelper::getInstance().replace(tab->templateSet())).ok());
        bool exited = false;
        auto sub = EventBusExt::getDefault().listen<ExitEditTemplate>(nullptr, [&](const ExitEditTemplate &) {
            exited = true;
        });
        tab->handleSaveTemplate(true);
        QVERIFY(QTest::qWaitFor([&] { return exited; }, 20000));
        std::optional<TemplateSet> back = readBack(id);
        QVERIFY(back);
        QCOMPARE(int(back->templates.front().elements.size()), 1);
    }

    void saveAsNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << QString() << I18n::tr(QStringLiteral("toastTemplateNameNotEmpty"));
        QTest::newRow("spaces only") << QStringLiteral("   ") << I18n::tr(QStringLiteral("toastTemplateNameNotEmpty"));
    }

    void saveAsNameChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TemplatePage *tab = openTab(labelSet(kSetId + 3));
        EventBusExt::getDefault().fire(SaveTemplateEvent(1, BuildContext(tab), tab->templateId()));
        QVERIFY(QTest::qWaitFor([] { return topDialog() && topDialog()->findChild<RenameDialogContent *>(); }, 5000));
        auto *field = topDialog()->findChild<RenameDialogContent *>();
        QTRY_VERIFY(!field->text().isEmpty()); // the free name derived from the set's
        field->setText(name);
        QTest::mouseClick(primaryButton(topDialog()), Qt::LeftButton);
        QVERIFY(toastTexts().contains(message));
        QVERIFY(topDialog() && topDialog()->findChild<RenameDialogContent *>());
    }

    // Save as of a set whose list lives in its template file and which holds a picture: a
    // second row with a new id, its own picture and file; the first set's file is as it was.
    void saveAsMakesASecondSet()
    {
        const qint64 id = kSetId + 4;
        TemplateSet set = labelSet(id);
        const QString pictureDir = full(FileUtils::getTemplateSetDirPath(id));
        QVERIFY(QDir().mkpath(pictureDir));
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString picturePath = pictureDir + QStringLiteral("/logo.png");
        QVERIFY(picture.save(picturePath));
        set.templates.front().elements.push_back(
            pictureElement(11, ElementType::image, FileUtils::getTemplateSetDirPath(id) + QStringLiteral("/logo.png")));
        for (int i = 0; i < TemplateUtils::kMaxRowElements; ++i)
            set.templates.front().elements.push_back(textElement(100 + i, QStringLiteral("t%1").arg(i)));
        TemplatePage *tab = openTab(set);
        tab->handleSaveTemplate();
        pressEnterInDialog();
        waitUntilSaved(id);
        std::optional<TemplateSet> first = readBack(id);
        QVERIFY(first && first->saveLocal);
        const QString firstPath = templateFileOf(id);
        QVERIFY(firstPath.endsWith(QStringLiteral(".ktemplate")));
        const QByteArray firstFile = readAll(full(firstPath));
        QVERIFY(!firstFile.isEmpty());

        std::optional<TemplateSet> copyRow;
        auto sub = EventBusExt::getDefault().listen<LocalTemplateUpdateEvent>(nullptr, [&](const LocalTemplateUpdateEvent &) {
            const QString ids = sqlite3(dbFile(), QStringLiteral("select id from table_templateSet where name = 'abc'"));
            if (!ids.isEmpty())
                copyRow = readBack(ids.toLongLong());
        });
        EventBusExt::getDefault().fire(SaveTemplateEvent(1, BuildContext(tab), id));
        QVERIFY(QTest::qWaitFor([] { return topDialog() && topDialog()->findChild<RenameDialogContent *>(); }, 5000));
        topDialog()->findChild<RenameDialogContent *>()->setText(QStringLiteral("abc"));
        QTest::mouseClick(primaryButton(topDialog()), Qt::LeftButton);
        pressEnterInDialog(); // the folder chooser
        QVERIFY(QTest::qWaitFor([&] { return copyRow.has_value(); }, 20000));
        sub.cancel();

        QVERIFY(copyRow->id != id);
        QCOMPARE(copyRow->name, QStringLiteral("abc"));
        QCOMPARE(copyRow->tmCount.value_or(0), 0);
        QVERIFY(copyRow->saveLocal);
        QVERIFY(templateFileOf(copyRow->id).startsWith(FileUtils::getTemplateSetDirPath(copyRow->id) + QLatin1Char('/')));
        QCOMPARE(int(copyRow->templates.front().elements.size()), TemplateUtils::kMaxRowElements + 1);
        const QString copiedPicture = copyRow->templates.front().elements.front().contents.front().displayText();
        QVERIFY2(copiedPicture.startsWith(FileUtils::getTemplateSetDirPath(copyRow->id) + QLatin1Char('/')),
                 qPrintable(copiedPicture));
        QVERIFY(QFileInfo::exists(full(copiedPicture)));
        QVERIFY(QFileInfo::exists(picturePath));
        QVERIFY(copyRow->thumbnail && copyRow->thumbnail->startsWith(FileUtils::getTemplateSetDirPath(copyRow->id)));
        QVERIFY(first->thumbnail && QFileInfo::exists(full(*first->thumbnail)));
        // The first set: its row and its file are untouched, and the tab still edits it.
        QCOMPARE(templateFileOf(id), firstPath);
        QCOMPARE(readAll(full(firstPath)), firstFile);
        QCOMPARE(readBack(id)->name, QStringLiteral("Shelf"));
        QCOMPARE(tab->templateSet().id, id);
        QVERIFY(toastTexts().contains(I18n::tr(QStringLiteral("saveAsToast"))));
    }

    // Save as where the copy's folder lies on a full disk, or where the disk is so full that
    // the copy's folder cannot even be made: its picture cannot be made, so there is no copy.
    // The message gives the system's reason, no row is stored, nothing is left of the copy,
    // and the source's picture is the source's alone.
    void saveAsOnAFullDisk_data()
    {
        QTest::addColumn<bool>("noFolder");
        QTest::newRow("the copy's folder full") << false;
        QTest::newRow("no room for the copy's folder") << true;
    }

    void saveAsOnAFullDisk()
    {
        QFETCH(bool, noFolder);
        const qint64 id = kSetId + (noFolder ? 87 : 81);
        const qint64 copyId = id + 1;
        TemplateSet set = labelSet(id);
        const QString pictureDir = full(FileUtils::getTemplateSetDirPath(id));
        QVERIFY(QDir().mkpath(pictureDir));
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(pictureDir + QStringLiteral("/logo.png")));
        set.templates.front().elements.push_back(
            pictureElement(11, ElementType::image, FileUtils::getTemplateSetDirPath(id) + QStringLiteral("/logo.png")));
        TemplatePage *tab = openTab(set);
        tab->handleSaveTemplate();
        pressEnterInDialog();
        waitUntilSaved(id);

        // The templates folder, with the source's picture on it, full to its last inode.
        const QString logo = QStringLiteral("t%1/logo.png").arg(id);
        const QMap<QString, QByteArray> before =
            noFolder ? QMap<QString, QByteArray>{{logo, readAll(pictureDir + QStringLiteral("/logo.png"))}}
                     : QMap<QString, QByteArray>{};
        FullFolder disk(noFolder ? QFileInfo(pictureDir).path() : full(FileUtils::getTemplateSetDirPath(copyId)), before,
                        0, noFolder ? FullFolder::Taken::everything : FullFolder::Taken::bytes);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const auto newSetId = CanvasServices::newSetId;
        CanvasServices::newSetId = [copyId] { return copyId; };
        ToastBox::dismissAll();
        EventBusExt::getDefault().fire(SaveTemplateEvent(1, BuildContext(tab), id));
        QVERIFY(QTest::qWaitFor([] { return topDialog() && topDialog()->findChild<RenameDialogContent *>(); }, 5000));
        topDialog()->findChild<RenameDialogContent *>()->setText(QStringLiteral("onfull"));
        QTest::mouseClick(primaryButton(topDialog()), Qt::LeftButton);
        pressEnterInDialog(); // the folder chooser
        QTRY_VERIFY_WITH_TIMEOUT(!toastTexts().isEmpty() && !currentLoadingLayer(), 20000);
        CanvasServices::newSetId = newSetId;
        QCOMPARE(toastTexts(), QStringList{I18n::withReason(I18n::tr(QStringLiteral("saveFail")), FullFolder::kReason)});
        QVERIFY(!readBack(copyId));
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where name = 'onfull'")),
                 QStringLiteral("0"));
        QStringList left = disk.entries();
        left.sort();
        const QStringList expected = noFolder ? QStringList{QStringLiteral("t%1").arg(id), logo} : QStringList{};
        QCOMPARE(left, expected);
        QCOMPARE(tab->templateSet().id, id);
    }

    // Every save renews the set's picture: the set's template file names the new one, as
    // the row does, and the picture it replaced is gone.
    void templateFileNamesTheNewThumbnail()
    {
        const qint64 id = kSetId + 83;
        TemplatePage *tab = openTab(setOfManyTexts(id));
        QStringList thumbnails;
        for (int round = 0; round < 2; ++round) {
            tab->handleSaveTemplate();
            if (round == 0)
                pressEnterInDialog();
            waitUntilSaved(id);
            const std::optional<TemplateSet> row = readBack(id);
            QVERIFY(row && row->saveLocal && row->thumbnail && !row->thumbnail->isEmpty());
            QVERIFY(QFileInfo::exists(full(*row->thumbnail)));
            const Result<Json> file = parseJson(readAll(full(templateFileOf(id))));
            QVERIFY(file);
            QVERIFY(file->contains("thumbnail"));
            const Json &named = file->at("thumbnail");
            QCOMPARE(named.is_string() ? QString::fromStdString(named.get<std::string>()) : QString(), *row->thumbnail);
            thumbnails << *row->thumbnail;
            QTest::qWait(5);
        }
        QVERIFY(thumbnails[0] != thumbnails[1]);
        QVERIFY(!QFileInfo::exists(full(thumbnails[0])));
    }

    // A renamed set's list goes to a template file of the new name at its next save; the
    // file of the earlier name goes once the row names the new one, at every rename.
    void aRenamedSetKeepsOneTemplateFile()
    {
        const qint64 id = kSetId + 85;
        TemplatePage *tab = openTab(setOfManyTexts(id));
        tab->handleSaveTemplate();
        pressEnterInDialog();
        waitUntilSaved(id);
        delete tab;
        const QString folder = full(FileUtils::getTemplateSetDirPath(id));
        for (const QString &name : {QStringLiteral("Shelf two"), QStringLiteral("Shelf three")}) {
            const QString earlier = templateFileOf(id);
            QVERIFY(QFileInfo::exists(full(earlier)));
            QVERIFY(await(TemplateDbHelper::getInstance().renameFileNameById(id, name)).ok());
            const std::optional<TemplateSet> renamed = readBack(id);
            QVERIFY(renamed && renamed->name == name);
            tab = openTab(*renamed);
            tab->handleSaveTemplate();
            waitUntilSaved(id);
            delete tab;
            const QString now = templateFileOf(id);
            QCOMPARE(now, FileUtils::getTemplateSetDirPath(id) + QStringLiteral("/k_%1%2.ktemplate").arg(id).arg(name));
            QVERIFY(QFileInfo::exists(full(now)));
            QCOMPARE(QDir(folder).entryList({QStringLiteral("*.ktemplate")}, QDir::Files),
                     QStringList{QFileInfo(now).fileName()});
        }
        QCOMPARE(int(storedTemplates(id)[0]["elements"].size()), TemplateUtils::kMaxRowElements + 1);
    }

    // A save whose picture cannot be renewed keeps the set and says so, with the system's
    // reason; the card keeps the picture it had.
    void saveWhosePictureCannotBeRenewed()
    {
        const qint64 id = kSetId + 84;
        TemplatePage *tab = openTab(labelSet(id));
        QVERIFY(clickPalette(tab, "text"));
        tab->handleSaveTemplate();
        pressEnterInDialog();
        waitUntilSaved(id);
        const std::optional<TemplateSet> first = readBack(id);
        QVERIFY(first && first->thumbnail && QFileInfo::exists(full(*first->thumbnail)));
        {
            FullFolder disk(full(FileUtils::getTemplateSetDirPath(id)));
            if (!disk.mounted())
                QSKIP(qPrintable(disk.whyNot()));
            ToastBox::dismissAll();
            QApplication::setActiveWindow(_window.get());
            tab->setFocus();
            QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!toastTexts().isEmpty() && !currentLoadingLayer(), 20000);
            QCOMPARE(toastTexts(), QStringList{I18n::withReason(I18n::tr(QStringLiteral("templateSavePictureFail")),
                                                                FullFolder::kReason)});
            QCOMPARE(disk.entries(), QStringList{});
        }
        const std::optional<TemplateSet> second = readBack(id);
        QVERIFY(second);
        QCOMPARE(second->thumbnail, first->thumbnail);
        QVERIFY(QFileInfo::exists(full(*first->thumbnail)));
    }

    // Ctrl+W pressed while Ctrl+S saves is not lost: it reaches the window after the news
    // that the set is saved, so the window closes the tab without asking about changes.
    void aCloseDuringASaveComesAfterIt()
    {
        const qint64 id = kSetId + 86;
        TemplatePage *tab = openTab(labelSet(id));
        QVERIFY(clickPalette(tab, "text"));
        tab->handleSaveTemplate();
        pressEnterInDialog();
        waitUntilSaved(id);
        QVERIFY(clickPalette(tab, "text"));
        QStringList heard;
        auto saves = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(
            nullptr, [&](const TemplateSaveOrChangeEvent &e) {
                if (e.templateId == id)
                    heard << (e.changed ? QStringLiteral("changed") : QStringLiteral("saved"));
            });
        // What the window hears of the key, past the page: the window's own shortcut.
        KeyWatcher closes(_window.get(), QKeyCombination(Qt::ControlModifier, Qt::Key_W),
                          [&heard] { heard << QStringLiteral("close"); });
        QApplication::setActiveWindow(_window.get());
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(currentLoadingLayer());
        QTest::keyClick(currentLoadingLayer(), Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("close")), 20000);
        saves.cancel();
        QCOMPARE(heard, QStringList({QStringLiteral("saved"), QStringLiteral("close")}));
    }

    void saveOnAFailingDisk_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("disk");
        QTest::newRow("a bound set on a full disk") << kSetId + 70 << true << QStringLiteral("full");
        QTest::newRow("a bound set where files may not grow") << kSetId + 71 << true << QStringLiteral("limit");
        QTest::newRow("a plain set on a full data disk") << kSetId + 72 << false << QStringLiteral("full");
    }

    // The template file of a bound set cannot be written: the save fails with the system's
    // reason, stores no row and leaves no file and no folder. A plain set lives in its row
    // and is kept without its picture, again with no folder left.
    void saveOnAFailingDisk()
    {
        QFETCH(qint64, id);
        QFETCH(bool, bound);
        QFETCH(QString, disk);
        TemplatePage *tab = openTab(labelSet(id));
        QVERIFY(clickPalette(tab, "text"));
        if (bound)
            elementOf(*tab, ElementType::text)->state.sourceType = 1;
        const QString setFolder = full(FileUtils::getTemplateSetDirPath(id));
        std::optional<FullFolder> fullFolder;
        std::optional<FileSizeLimit> limit;
        QString reason = FileSizeLimit::kReason;
        if (disk == QLatin1String("full")) {
            fullFolder.emplace(full(FileUtils::kTemplatesFolder));
            if (!fullFolder->mounted())
                QSKIP(qPrintable(fullFolder->whyNot()));
            reason = FullFolder::kReason;
        } else {
            limit.emplace();
        }
        // A file dialog of an earlier test may have left no window active.
        QApplication::setActiveWindow(_window.get());
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        pressEnterInDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!toastTexts().isEmpty() && !currentLoadingLayer(), 20000);
        limit.reset();
        if (bound) {
            QCOMPARE(toastTexts(),
                     QStringList{I18n::withReason(I18n::tr(QStringLiteral("templateSaveFail")), reason)});
            QVERIFY(!readBack(id));
        } else {
            QCOMPARE(toastTexts(), QStringList{I18n::withReason(I18n::tr(QStringLiteral("templateSavePictureFail")),
                                                                reason)});
            const std::optional<TemplateSet> back = readBack(id);
            QVERIFY(back);
            QVERIFY(!back->thumbnail || back->thumbnail->isEmpty());
        }
        QVERIFY(!QFileInfo::exists(setFolder));
        if (fullFolder)
            QCOMPARE(fullFolder->entries(), QStringList{});
    }

    void pictureExport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("disk");
        QTest::newRow("PNG") << 3 << QStringLiteral(".png") << false << QString();
        QTest::newRow("JPG") << 4 << QStringLiteral(".jpg") << false << QString();
        QTest::newRow("PNG cancelled") << 3 << QStringLiteral(".png") << true << QString();
        QTest::newRow("PNG into a full folder") << 3 << QStringLiteral(".png") << false << QStringLiteral("full");
        QTest::newRow("JPG while files may not grow") << 4 << QStringLiteral(".jpg") << false << QStringLiteral("limit");
    }

    // A 100 x 50 mm label gives an 800 x 400 picture at 8 dots per millimetre, with its
    // code readable; a cancelled dialog leaves no file anywhere, and so does a disk that
    // takes no picture, which the message names as the system does.
    void pictureExport()
    {
        QFETCH(int, kind);
        QFETCH(QString, suffix);
        QFETCH(bool, cancel);
        QFETCH(QString, disk);
        const qint64 id = kSetId + 10 + kind + (cancel ? 5 : 0) + (disk.isEmpty() ? 0 : 100);
        TemplatePage *tab = openTab(labelSet(id, 100, 50));
        QVERIFY(clickPalette(tab, "bar"));
        ElDataPtr code = elementOf(*tab, ElementType::barcode);
        QVERIFY(code);
        code->frame.width *= 2; // wide modules: the JPEG keeps them readable
        const QString folder = _home.path() + QStringLiteral("/exports/%1").arg(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/label") + suffix;
        const QString setFolder = full(FileUtils::getTemplateSetDirPath(id));
        const QString temp = setFolder + QStringLiteral("/_%1").arg(id) + suffix;
        if (!disk.isEmpty()) {
            std::optional<FullFolder> fullFolder;
            std::optional<FileSizeLimit> limit;
            QString reason = FileSizeLimit::kReason;
            if (disk == QLatin1String("full")) {
                fullFolder.emplace(folder);
                if (!fullFolder->mounted())
                    QSKIP(qPrintable(fullFolder->whyNot()));
                reason = FullFolder::kReason;
                answerFileDialog(path);
            } else {
                // Not even the picture is made: no file dialog follows.
                limit.emplace();
            }
            EventBusExt::getDefault().fire(SaveTemplateEvent(kind, BuildContext(tab), id));
            const QString expected = I18n::withReason(I18n::tr(QStringLiteral("saveFail")), reason);
            QTRY_VERIFY_WITH_TIMEOUT(!toastTexts().isEmpty(), 20000);
            limit.reset();
            QCOMPARE(toastTexts(), QStringList{expected});
            QCOMPARE(fullFolder ? fullFolder->entries() : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{});
            QVERIFY(!QFileInfo::exists(setFolder));
            QVERIFY(!currentLoadingLayer());
            return;
        }
        QString startedIn;
        answerFileDialog(cancel ? QString() : path, &startedIn);
        EventBusExt::getDefault().fire(SaveTemplateEvent(kind, BuildContext(tab), id));
        if (cancel) {
            // The export asks for its file only after the picture is made; returning before the
            // dialog was answered would leave it open over the next test.
            QVERIFY(QTest::qWaitFor([&] { return !startedIn.isEmpty(); }, 20000));
            QVERIFY(QTest::qWaitFor([] { return !currentLoadingLayer(); }, 20000));
            QTest::qWait(300);
            QVERIFY(QDir(folder).isEmpty());
            QVERIFY(!QFileInfo::exists(temp));
            QVERIFY(!QFileInfo::exists(setFolder));
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 20000));
        // Never the process's working folder; after the first export, the folder last used.
        QVERIFY(!startedIn.isEmpty());
        QVERIFY(startedIn != QDir::currentPath());
        if (_lastExportFolder.isEmpty())
            QVERIFY(startedIn.startsWith(_home.path()));
        else
            QCOMPARE(startedIn, _lastExportFolder);
        _lastExportFolder = QFileInfo(path).absolutePath();
        QTRY_VERIFY(!toastTexts().isEmpty());
        QVERIFY2(toastTexts().front().contains(QDir::toNativeSeparators(path)), qPrintable(toastTexts().join('|')));
        QVERIFY(!QFileInfo::exists(temp));
        // A set never saved keeps no folder of its own for the export's picture.
        QVERIFY(!QFileInfo::exists(setFolder));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(800, 400));
        const auto decoded = BarcodeTestUtil::zxingRead(grey(image), ZXing::BarcodeFormat::Code128);
        QVERIFY(decoded.ok);
        QCOMPARE(decoded.text, code->content.currentText());
        // Nothing was stored by an export.
        QVERIFY(!readBack(id));
    }

    // The page's rotate button turns the label and its elements a quarter; pressed again it
    // turns them back.
    void pageRotationTurnsAndTurnsBack()
    {
        const qint64 id = kSetId + 30;
        TemplatePage *tab = openTab(labelSet(id, 40, 30));
        QVERIFY(clickPalette(tab, "text"));
        ElDataPtr text = elementOf(*tab, ElementType::text);
        const QPointF origin = tab->canvas()->origin();
        const double mm = ScreenUtils::mm1OrDefault();
        const QRectF before(text->frame.x - origin.x(), text->frame.y - origin.y(), text->frame.width,
                            text->frame.height);
        tab->toolbarButton(QStringLiteral("rotationPage"))->click();
        QTRY_COMPARE(tab->templateSet().width, 30 * 8);
        QCOMPARE(tab->templateSet().height, 40 * 8);
        QTRY_COMPARE(tab->canvas()->labelSize().width, 30 * mm);
        text = elementOf(*tab, ElementType::text);
        QVERIFY(text);
        const QPointF turnedOrigin = tab->canvas()->origin();
        QCOMPARE(text->style->rotation, 90);
        QCOMPARE(text->frame.width, before.height());
        QCOMPARE(text->frame.height, before.width());
        // The top-left element ends at the top-right corner; the turned frame is kept in
        // whole dots, so it may move by half a dot.
        QVERIFY(qAbs(text->frame.x - turnedOrigin.x() - (30 * mm - before.y() - before.height())) < 0.51);
        QVERIFY(qAbs(text->frame.y - turnedOrigin.y() - before.x()) < 0.51);

        tab->toolbarButton(QStringLiteral("unRotationPage"))->click();
        QTRY_COMPARE(tab->templateSet().width, 40 * 8);
        text = elementOf(*tab, ElementType::text);
        QCOMPARE(text->style->rotation, 0);
        const QPointF back = tab->canvas()->origin();
        QVERIFY(qAbs(text->frame.x - back.x() - before.x()) < 0.51);
        QVERIFY(qAbs(text->frame.y - back.y() - before.y()) < 0.51);
    }

    void settingsDialog_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::newRow("a new width re-lays the canvas") << true;
        QTest::newRow("closed without applying") << false;
    }

    void settingsDialog()
    {
        QFETCH(bool, apply);
        const qint64 id = kSetId + 40 + (apply ? 1 : 0);
        TemplatePage *tab = openTab(labelSet(id, 50, 30));
        QVERIFY(clickPalette(tab, "text"));
        int changed = 0;
        auto sub = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(nullptr, [&](const TemplateSaveOrChangeEvent &e) {
            if (e.changed && e.templateId == id)
                ++changed;
        });
        tab->toolbarButton(QStringLiteral("templateSet"))->click();
        CreateTemplatePage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = _window->findChild<CreateTemplatePage *>()) != nullptr; }, 5000));
        QVERIFY(page->isEditing());
        if (apply) {
            page->widthPicker()->controller()->setFocus();
            page->widthPicker()->controller()->selectAll();
            QTest::keyClicks(page->widthPicker()->controller(), QStringLiteral("60"));
            QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
        } else {
            topDialog()->close();
        }
        QTRY_VERIFY(!_window->findChild<CreateTemplatePage *>());
        QTest::qWait(50);
        const double mm = ScreenUtils::mm1OrDefault();
        QCOMPARE(tab->canvas()->labelSize().width, (apply ? 60 : 50) * mm);
        QCOMPARE(tab->templateSet().width, (apply ? 60 : 50) * 8);
        QVERIFY(elementOf(*tab, ElementType::text));
        QCOMPARE(changed, apply ? 1 : 0);
    }

    // Print from data page 3 of 5 after the canvas took its pages: the dialog offers every
    // page, starts its range at 3 and counts copies as its check does.
    void printHandOverCountsEveryPage()
    {
        installPrintDialog(_window.get());
        const qint64 id = kSetId + 50;
        TemplateSet set = labelSet(id);
        TElement rows = textElement(7, QStringLiteral("r1"));
        for (int i = 2; i <= 5; ++i)
            rows.contents.push_back(Content::fromText(QStringLiteral("r%1").arg(i)));
        set.templates.front().elements.push_back(rows);
        QVERIFY(await(TemplateDbHelper::getInstance().replace(set)).ok());
        TemplatePage *tab = openTab(set);
        QTRY_COMPARE(tab->canvas()->pageCount(), 5);
        tab->changePageIndex(3);
        QTRY_COMPARE(tab->canvas()->pageIndex(), 3);
        const size_t templates = tab->templateSet().templates.size();
        EventBusExt::getDefault().fire(SaveTemplateEvent(2, BuildContext(tab), id));
        PrintPage *p = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (p = _window->findChild<PrintPage *>()) && p->printButton(); }, 20000));
        QCOMPARE(&p->tempSet(), &tab->templateSet());
        QCOMPARE(p->task().pageCount, 5);
        QCOMPARE(p->fromField()->text(), QStringLiteral("3"));
        QCOMPARE(p->toField()->text(), QStringLiteral("3"));
        p->setCopies(2);
        QTRY_COMPARE(p->counterText(), QStringLiteral("1 / 2"));
        p->fromField()->setText(QStringLiteral("1"));
        p->toField()->setText(QStringLiteral("5"));
        QVERIFY(p->paramsValid());
        QCOMPARE(p->task().endPage, 5);
        QCOMPARE(tab->templateSet().templates.size(), templates);
        // Handing over saved the set first.
        QCOMPARE(readBack(id)->pageSize.value_or(0), 5);
        topDialog()->close();
        QTRY_VERIFY(!_window->findChild<PrintPage *>());
    }

    // A PDF export asks first, in a toast with its two links: "cancel" leaves everything as
    // it was; "buttonSure" opens the print dialog without a remembered printer and leaves
    // the remembered one as it was.
    void pdfExportKeepsTheLastPrinter()
    {
        installPrintDialog(_window.get());
        SpUtils::saveValue(SpKeys::lastPrinter, QStringLiteral("Office laser"));
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), QStringLiteral("Office laser"));
        const qint64 id = kSetId + 51;
        QVERIFY(await(TemplateDbHelper::getInstance().replace(labelSet(id))).ok());
        TemplatePage *tab = openTab(labelSet(id));
        const auto ask = [&]() -> ToastBox * {
            ToastBox::dismissAll();
            EventBusExt::getDefault().fire(SaveTemplateEvent(6, BuildContext(tab), id));
            ToastBox *box = nullptr;
            const bool shown = QTest::qWaitFor([&] {
                const QList<ToastBox *> live = ToastBox::live();
                box = live.isEmpty() ? nullptr : live.last();
                return box && box->message() == I18n::tr(QStringLiteral("saveAsPDFTips"));
            }, 5000);
            return shown ? box : nullptr;
        };
        const auto link = [](ToastBox *box, const QString &key) -> QLabel * {
            for (QLabel *l : box->findChildren<QLabel *>())
                if (l->text() == I18n::tr(key))
                    return l;
            return nullptr;
        };
        ToastBox *box = ask();
        QVERIFY(box);
        QCOMPARE(box->kind(), ToastBox::Kind::withActions);
        QCOMPARE(box->durationMs(), 60000);
        QVERIFY(!topDialog());
        QLabel *cancel = link(box, QStringLiteral("cancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(!_window->findChild<PrintPage *>());
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), QStringLiteral("Office laser"));

        box = ask();
        QVERIFY(box);
        QLabel *sure = link(box, QStringLiteral("buttonSure"));
        QVERIFY(sure);
        QTest::mouseClick(sure, Qt::LeftButton);
        PrintPage *p = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (p = _window->findChild<PrintPage *>()) && p->printButton(); }, 20000));
        QVERIFY(!SpUtils::getValue(SpKeys::lastPrinter));
        topDialog()->close();
        QTRY_VERIFY(!_window->findChild<PrintPage *>());
        QTRY_COMPARE(SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), QStringLiteral("Office laser"));
    }

    // The create page opens with its name field focused; Enter creates, Escape closes.
    // A picture background opened, saved and closed five times stays where it was designed,
    // to the dot, as the library file holds it; so does the text beside it. The background is
    // stored as a row, or fitted to the label on the background page of the new-template
    // dialog.
    void aStoredBackgroundStaysAtEveryOpen_data()
    {
        QTest::addColumn<bool>("fitted");
        QTest::newRow("a stored background") << false;
        QTest::newRow("fitted on the background page") << true;
    }
    void aStoredBackgroundStaysAtEveryOpen()
    {
        QFETCH(bool, fitted);
        const qint64 id = kSetId + 60 + (fitted ? 1 : 0);
        TemplateSet set = labelSet(id);
        QImage picture(40, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString source = _home.filePath(QStringLiteral("background.png"));
        QVERIFY(picture.save(source));
        const TElement text = textElement(id + 2, QStringLiteral("Shelf"));
        if (fitted) {
            set.templates.front().elements = {text};
            TemplateBackGroundPage page(set, _window.get());
            page.setGeometry(0, 0, 1100, 700);
            page.show();
            QCoreApplication::processEvents();
            QVERIFY(page.choosePicture(source));
            page.scaleFill();
            page.saveElement();
            ScreenUtils::initialize(); // the page's scale is its own
        } else {
            const auto copied = FileUtils::copyImage2TemplateFolder(id, source);
            QVERIFY(copied);
            TElement background = pictureElement(id + 1, ElementType::background, *copied);
            background.startX = 40;
            background.startY = 24;
            background.width = 160;
            background.height = 96;
            background.style = QStringLiteral("effect:3;versions:3.0;");
            set.templates.front().elements = {background, text};
        }
        QCOMPARE(set.templates.front().elements.front().type, int(ElementType::background));
        QVERIFY(await(TemplateDbHelper::getInstance().replace(set)).ok());
        // The background's frame and the text's place as the row holds them (the text's
        // height follows its font from the first open on).
        const auto storedFrames = [&] {
            const Result<Json> json = parseJson(
                sqlite3(dbFile(), QStringLiteral("select cast(templates as text) from table_templateSet where id = %1")
                                      .arg(id))
                    .toUtf8());
            QStringList frames;
            if (json && json->is_array() && !json->empty())
                for (const Json &e : (*json)[0]["elements"]) {
                    QString frame = QStringLiteral("%1: %2,%3").arg(e["type"].get<int>()).arg(e["startX"].get<int>())
                                        .arg(e["startY"].get<int>());
                    if (e["type"].get<int>() == int(ElementType::background))
                        frame += QStringLiteral(" %1x%2").arg(e["width"].get<int>()).arg(e["height"].get<int>());
                    frames << frame;
                }
            return frames.join(QStringLiteral("; "));
        };
        const TElement &bg = set.templates.front().elements.front();
        const QString designed =
            QStringLiteral("8: %1,%2 %3x%4; 1: 8,16").arg(bg.startX).arg(bg.startY).arg(bg.width).arg(bg.height);
        if (fitted) // 50 x 30 mm: the picture's 5:3 fills it
            QCOMPARE(designed, QStringLiteral("8: 0,0 400x240; 1: 8,16"));
        QCOMPARE(storedFrames(), designed);
        for (int open = 1; open <= 5; ++open) {
            const std::optional<TemplateSet> stored = readBack(id);
            QVERIFY(stored);
            TemplatePage *tab = openTab(*stored);
            QTRY_COMPARE(tab->canvas()->elements().size(), size_t(4)); // with the canvas's two backgrounds
            tab->handleSaveTemplate();
            waitUntilSaved(id);
            delete tab;
            QCoreApplication::processEvents();
            QVERIFY2(storedFrames() == designed, qPrintable(QStringLiteral("open %1: %2").arg(open).arg(storedFrames())));
        }
    }

    void createPageKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("created");
        QTest::newRow("Enter creates") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape closes") << int(Qt::Key_Escape) << false;
    }

    void createPageKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, created);
        // The focus is the active window's: earlier tests may have left none active.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        setCreatePageFactory([] { return new CreateTemplatePage; });
        std::optional<std::optional<TemplateSet>> result;
        showCreateTemplateDialog(_window.get()).then(_window.get(), [&](const std::optional<TemplateSet> &set) {
            result = set;
        });
        CreateTemplatePage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = _window->findChild<CreateTemplatePage *>()) != nullptr; }, 5000));
        // Past the dialog's own focus moves.
        QTest::qWait(600);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->nameField()));
        QTest::keyClicks(page->nameField(), QStringLiteral("Jars"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QCOMPARE(result->has_value(), created);
        if (created)
            QCOMPARE((*result)->name, QStringLiteral("Jars"));
    }

    void aReopenedCompositionKeepsEveryPart_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::newRow("stored in its row") << false;
        QTest::newRow("bound to data, stored in its template file") << true;
    }
    // A text of typed parts, three quotes and a serial number, stored and opened again from
    // the library: a character typed after its last part in place and one typed in the
    // content panel's box leave every part as it was in what the save writes, and no two
    // parts of the set share an id, after a paste of every element too.
    void aReopenedCompositionKeepsEveryPart()
    {
        QFETCH(bool, inFile);
        using namespace ComposedSet;
        const qint64 id = kSetId + 70 + (inFile ? 1 : 0);
        TemplateSet set = make(id);
        if (inFile)
            bindColumn(set);
        QVERIFY(TemplateUtils::placeTemplateList(set, inFile).ok());
        QVERIFY(await(TemplateDbHelper::getInstance().replace(set)).ok());
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select save_local from table_templateSet where id = %1").arg(id)),
                 inFile ? QStringLiteral("1") : QStringLiteral("0"));
        const int parts = partIds(set).parts;

        std::optional<TemplateSet> back = readBack(id);
        QVERIFY(back);
        TemplatePage *tab = openTab(*back);
        EditCanvas *canvas = tab->canvas();
        QTRY_VERIFY(elementById(*tab, composedId(id)));
        const ElDataPtr text = elementById(*tab, composedId(id));
        const QPoint at = centreOf(canvas, text);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        QTest::qWait(350); // the next two clicks make the double click
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        QTRY_VERIFY(canvas->textEditor());
        ExtendedTextField *field = canvas->textEditor()->field();
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(field, '!');
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!canvas->textEditor());

        QTest::qWait(350);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(canvas, text));
        QTRY_COMPARE(tab->selectedElements(), QList<ElDataPtr>{text});
        auto *panel = tab->menuPage()->textContentMenu();
        QVERIFY(panel);
        panel->partList()->layout()->activate();
        const auto rows = panel->partList()->findChildren<ElCustomListButton *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(rows.size(), qsizetype(designed(id).size()));
        QTest::mouseClick(rows.back(), Qt::LeftButton, {}, QPoint(30, rows.back()->height() / 2));
        QTRY_COMPARE(panel->textEditor()->toPlainText(), QStringLiteral("/E!"));
        panel->textEditor()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(panel->textEditor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(panel->textEditor(), '?');
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));

        QStringList expected = designed(id);
        expected.back() += QStringLiteral("!?");
        QCOMPARE(describe(*text->content.current), expected);
        tab->handleSaveTemplate();
        waitUntilSaved(id);
        Json stored = storedTemplates(id);
        QVERIFY(storedElement(stored, composedId(id)));
        QCOMPARE(describeStored(*storedElement(stored, composedId(id))), expected);
        PartIds ids = storedPartIds(stored);
        QCOMPARE(ids.withoutId, 0);
        QCOMPARE(ids.parts, parts);
        QCOMPARE(int(ids.ids.size()), parts);
        // Every part stored as designed keeps the id it was stored with.
        for (qint64 partId : partIds(set).ids)
            QVERIFY(ids.ids.contains(partId));

        // Every element copied and pasted beside itself, saved once more.
        const size_t before = canvas->elements().size();
        tab->setFocus();
        // Each command holds the page's lock a moment.
        for (Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_V}) {
            QTRY_VERIFY(!tab->isBusy());
            QTest::keyClick(tab, key, Qt::ControlModifier);
        }
        QTRY_VERIFY(canvas->elements().size() > before);
        QTRY_VERIFY(!tab->isBusy());
        tab->handleSaveTemplate();
        waitUntilSaved(id);
        delete tab;
        stored = storedTemplates(id);
        QCOMPARE(describeStored(*storedElement(stored, composedId(id))), expected);
        ids = storedPartIds(stored);
        QCOMPARE(ids.withoutId, 0);
        QVERIFY(ids.parts > parts);
        QCOMPARE(int(ids.ids.size()), ids.parts);
    }

    // A kill at any moment of a run of saves leaves the row before or after it, whole.
    void killedDuringSavesLeavesARow()
    {
        QVERIFY(await(TemplateDbHelper::getInstance().replace(labelSet(kSetId))).ok());
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-child"), _home.path()});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains("saved") && child.state() == QProcess::Running)
                if (child.waitForReadyRead(60000))
                    said += child.readAllStandardOutput();
            QVERIFY2(said.contains("saved"), child.readAllStandardError());
            QThread::msleep(QRandomGenerator::global()->bounded(50, 600));
            QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where id = %1").arg(kSetId)),
                     QStringLiteral("1"));
            std::optional<TemplateSet> back = readBack(kSetId);
            QVERIFY(back);
            QVERIFY(!back->templates.empty());
        }
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--save-child"))
        return saveChild(args.at(2));
    TestEditorSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editorsave.moc"
