// The pictures "Change picture" replaces leave the set's folder once nothing can bring them
// back: the tab closed, or saved with the history no longer naming them. Driven through the
// editor page's controls; the stored set read back with the sqlite3 tool.
#include "EditorHome.h"

#include "library/CanvasServicesInstall.h"
#include "library/TemplateStore.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "editor/TemplatePage.h"
#include "model/I18n.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/ImageAttributeMenu.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace StoreFixture;

namespace {

// Base for the ids of all sets here. The first test adds 10, 20 and 30 for its three rows and 1
// for the other set; the second test adds 900, so no two tests share a folder or a row.
constexpr qint64 kSetId = 1766000000100;
// Picture 0 is placed and pictures 1 to 4 replace it in turn, so a full run leaves 1 + 4 = 5
// copies in the folder.
constexpr int kChanges = 4;

// Called twice with one id it gives equal sets, so a test can store one and open the tab on the
// other. The single template carries the set's own id.
TemplateSet labelSet(qint64 id)
{
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Shelf"), 50 * 8, 30 * 8, id, id);
    set.templates.push_back(Template::create(id, set.width, set.height, id, id));
    return set;
}

// Answers the next file dialog with the path.
void answerFileDialog(const QString &path)
{
    // Armed before the click that opens the dialog, so the answer still arrives if that click does
    // not return until the dialog is closed.
    QTimer::singleShot(100, qApp, [path] {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        // Not open yet: looks again after another 100 ms.
        if (!dialog) {
            answerFileDialog(path);
            return;
        }
        // The path goes into the dialog's first line edit, which needs Qt's own widget dialog, as
        // a native one has no such child. The cast is there because done() is public in QDialog
        // but protected in QFileDialog.
        dialog->findChild<QLineEdit *>()->setText(path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

// Plain files only, sorted by name, so that two listings, or a listing and a sorted list of names,
// can be compared directly.
QStringList folderFiles(qint64 id)
{
    return QDir(full(FileUtils::getTemplateSetDirPath(id))).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Both tests store an empty label, open it in a tab, place a picture and change it four times,
// then compare the folder with what the row or the history still names. Window, home and source
// pictures are shared by all tests, while each tab lives for one test. A QVERIFY that fails in a
// helper returns only from that helper, so callers check currentTestFailed() before going on.
class TestSetFolderPictures : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // Parent of every tab, which is how cleanup() finds them. Declared after _home, so it is
    // destroyed before the temporary folder is removed.
    std::unique_ptr<QWidget> _window;
    QStringList _pictures; // one colour each, outside the library

    QString dbFile() const { return TemplateDbHelper::getInstance().databaseFile(); }

    // The file names the stored row holds, as another program reads it: the picture contents
    // of its template list and its thumbnail.
    QStringList storedNames(qint64 id) const
    {
        QStringList names;
        const QString cell = sqlite3(dbFile(), QStringLiteral("select cast(templates as text) from table_templateSet "
                                                              "where id = %1").arg(id));
        const Result<Json> list = parseJson(cell.toUtf8());
        // A cell that holds no JSON array, such as a file path, gives a text that matches no file,
        // so the comparison fails and shows the reason.
        if (!list || !list->is_array())
            return {QStringLiteral("no template list")};
        for (const Json &t : *list)
            for (const Json &e : t["elements"])
                for (const Json &c : e["contents"])
                    if (c.contains("content") && c["content"].is_string())
                        names << QFileInfo(QString::fromStdString(c["content"].get<std::string>())).fileName();
        // The thumbnail lies in the same folder and must survive too. A row without one adds an
        // empty name, which no folder listing contains, so the comparison then fails.
        names << QFileInfo(sqlite3(dbFile(), QStringLiteral("select thumbnail from table_templateSet where id = %1")
                                                 .arg(id)).trimmed()).fileName();
        names.sort();
        return names;
    }

    TemplatePage *openTab(const TemplateSet &set)
    {
        // The window owns the tab. A test may delete it earlier to close it; otherwise cleanup()
        // does.
        auto *tab = new TemplatePage(set, _window.get());
        tab->resize(1400, 900);
        tab->show();
        QTest::qWait(50);
        return tab;
    }

    // The first image on the canvas, or null when there is none. The tests place just one, so this
    // is the picture being changed.
    static ElDataPtr picture(const TemplatePage &tab)
    {
        for (const ElDataPtr &el : tab.canvas()->elements())
            if (el->type == ElementType::image)
                return el;
        return nullptr;
    }

    // Called after Ctrl+S has been sent, so it relies on the save being reported later, from the
    // event loop. A report made while the key was still being handled would be missed and the wait
    // would time out.
    static void waitUntilSaved(qint64 id)
    {
        bool seen = false;
        // The same event also reports mere changes; only one with the changed flag off and this
        // set's id counts as the save.
        auto sub = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(nullptr, [&](const TemplateSaveOrChangeEvent &e) {
            if (!e.changed && e.templateId == id)
                seen = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return seen; }, 20000));
        sub.cancel();
        // The sweep after the save asks the library first.
        QTest::qWait(300);
    }

    // The centre pixel of the picture the element shows, read from its file.
    static QRgb colourOf(const ElDataPtr &el)
    {
        const Result<QString> file = FileUtils::getSourceFile(el->content.currentText());
        const QImage image(file ? *file : QString());
        // 0 stands for an unreadable file and cannot pass for a real colour: the test pictures are
        // opaque, so red, for example, reads 0xffff0000.
        return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    }

    // Palette photo, the first picture, a click on the label; then "Change picture" with each
    // of the others in turn.
    void placeAndChange(TemplatePage *tab)
    {
        auto *photo = tab->findChild<QPushButton *>(QStringLiteral("palette_photo"));
        QVERIFY(photo);
        answerFileDialog(_pictures[0]);
        QTest::mouseClick(photo, Qt::LeftButton);
        // The canvas is armed once the picked file has been taken in; only then does a click on it
        // place the picture.
        QVERIFY(QTest::qWaitFor([&] { return tab->canvas()->armedType().has_value(); }, 10000));
        const QPointF spot = tab->canvas()->origin() + QPointF(4, 4);
        QTest::mouseClick(tab->canvas(), Qt::LeftButton, {}, tab->canvas()->canvasToWidget(spot).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return picture(*tab) != nullptr; }, 10000));
        // A click on the middle of the new picture selects it, which changeTo() needs to find a
        // visible menu.
        const ElFrame &f = picture(*tab)->frame;
        QTest::mouseClick(tab->canvas(), Qt::LeftButton, {},
                          tab->canvas()->canvasToWidget(QPointF(f.x + f.width / 2, f.y + f.height / 2)).toPoint());
        QCoreApplication::processEvents();
        for (int i = 1; i <= kChanges && !QTest::currentTestFailed(); ++i)
            changeTo(tab, i);
    }

    // "Change picture" on the selected picture, to the i-th.
    void changeTo(TemplatePage *tab, int i)
    {
        // Several menus may exist in the tab, so the button is picked by its translated text and
        // by its menu being visible. The picture must therefore be selected.
        QPushButton *change = nullptr;
        for (auto *menu : tab->findChildren<ImageAttributeMenu *>())
            for (auto *b : menu->findChildren<QPushButton *>())
                if (b->text() == I18n::tr(QStringLiteral("templateImageChange")) && menu->isVisible())
                    change = b;
        QVERIFY(change);
        // Each change stores a new copy under another name, so a different content text shows that
        // the change has arrived.
        const QString before = picture(*tab)->content.currentText();
        answerFileDialog(_pictures[i]);
        QTest::mouseClick(change, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return picture(*tab)->content.currentText() != before; }, 10000));
        // The copy's name says nothing about its source, so the colour tells which picture it is.
        // One pixel is enough, as each picture has a single colour.
        QCOMPARE(colourOf(picture(*tab)), QImage(_pictures[i]).pixel(0, 0));
        QTest::qWait(2); // another millisecond, another name
    }

private slots:
    void initTestCase()
    {
        const QString started = startEditorHome(_home, _window);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // One colour for the placed picture and one for each change: 1 + kChanges. Raising
        // kChanges needs more colours here, or _pictures[i] runs past the end.
        const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
        for (int i = 0; i < colours.size(); ++i) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(colours[i]);
            _pictures << _home.filePath(QStringLiteral("picked%1.png").arg(i));
            QVERIFY(image.save(_pictures.back()));
        }
    }

    // Runs after failed tests as well, so a dialog, toast or tab left open does not reach the next
    // test.
    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        ToastBox::dismissAll();
        qDeleteAll(_window->findChildren<TemplatePage *>(QString(), Qt::FindDirectChildrenOnly));
        QCoreApplication::processEvents();
    }

    void replacedPicturesGoOnceNothingNamesThem_data()
    {
        // How often the test undoes and saves again after its first save.
        QTest::addColumn<int>("undos");
        // Whether another set in the library also refers to a picture in this set's folder.
        QTest::addColumn<bool>("otherSetNames");
        QTest::newRow("four changes, saved, closed") << 0 << false;
        QTest::newRow("an undo after the save brings back the third, saved again") << 1 << false;
        QTest::newRow("another stored set names the second picture") << 0 << true;
    }

    void replacedPicturesGoOnceNothingNamesThem()
    {
        QFETCH(int, undos);
        QFETCH(bool, otherSetNames);
        // Static, so it keeps counting across the data rows and each row gets a new set and an
        // empty folder: 1766000000110, then ...120, then ...130.
        static qint64 round = 0;
        const qint64 id = kSetId + 10 * ++round;
        QVERIFY(await(TemplateDbHelper::getInstance().replace(labelSet(id))).ok());
        TemplatePage *tab = openTab(labelSet(id));
        placeAndChange(tab);
        if (QTest::currentTestFailed())
            return;
        // Later copies get later names, so the second in name order is the copy made by the first
        // change. It is read before any save can remove files.
        const QString secondCopy = [&] {
            QStringList all = folderFiles(id).filter(QStringLiteral("image"));
            return all.size() > 1 ? all[1] : QString();
        }();
        if (otherSetNames) {
            // A copy that once failed to copy its picture points into this set's folder.
            TemplateSet other = labelSet(id + 1);
            TElement e;
            e.id = id + 2;
            e.type = int(ElementType::image);
            e.width = e.height = 80;
            e.contents.push_back(Content::fromText(FileUtils::getTemplateSetDirPath(id) + QLatin1Char('/') + secondCopy));
            other.templates.front().elements.push_back(e);
            // Stored before the tab is saved or closed, so the library already knows of this
            // reference whenever files are removed.
            QVERIFY(await(TemplateDbHelper::getInstance().replace(other)).ok());
        }
        QCOMPARE(folderFiles(id).filter(QStringLiteral("image")).size(), 1 + kChanges);

        // The clicks may have left the focus on the canvas or a menu; the shortcuts are sent to
        // the page itself.
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        waitUntilSaved(id);
        // The history can still put every earlier picture back.
        QCOMPARE(folderFiles(id).filter(QStringLiteral("image")).size(), 1 + kChanges);
        QRgb shown = QImage(_pictures[kChanges]).pixel(0, 0);
        for (int i = 0; i < undos; ++i) {
            QTest::keyClick(tab, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
            // With four changes the first undo gives index 4 - 1 - 0 = 3, the picture of the third
            // change.
            shown = QImage(_pictures[kChanges - 1 - i]).pixel(0, 0);
            QCOMPARE(colourOf(picture(*tab)), shown);
            QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
            waitUntilSaved(id);
            QCOMPARE(colourOf(picture(*tab)), shown);
        }

        // Closing the tab ends its history, so from here only the stored rows keep a file.
        delete tab;
        QStringList expected = storedNames(id);
        if (otherSetNames)
            expected << secondCopy;
        expected.sort();
        (void)QTest::qWaitFor([&] { return folderFiles(id) == expected; }, 5000);
        // Compared again after the wait so that a mismatch prints the lists. Equality checks both
        // ways: nothing replaced is left, and nothing still named is gone.
        QCOMPARE(folderFiles(id), expected);

        // Opened again from the library, the picture shows the one saved last.
        const std::optional<TemplateSet> back = await(TemplateDbHelper::getInstance().getTemplateSetById(id)).value();
        QVERIFY(back);
        TemplatePage *again = openTab(*back);
        QVERIFY(QTest::qWaitFor([&] { return picture(*again) != nullptr; }, 10000));
        QCOMPARE(colourOf(picture(*again)), shown);
    }

    // Undone and then replaced by another change, the fourth picture is out of the history:
    // the next save takes it while the tab stays open, and keeps every picture still named.
    void aPictureTheHistoryLostGoesWithTheNextSave()
    {
        const qint64 id = kSetId + 900;
        QVERIFY(await(TemplateDbHelper::getInstance().replace(labelSet(id))).ok());
        TemplatePage *tab = openTab(labelSet(id));
        placeAndChange(tab);
        if (QTest::currentTestFailed())
            return;
        // Noted before the undo, while the element still points to the fourth change's copy.
        const QString fourth = picture(*tab)->content.currentText();
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // Picture 1 is used again but copied under a new name, so the folder grows from 5 files to
        // 6.
        changeTo(tab, 1);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(folderFiles(id).filter(QStringLiteral("image")).size(), 2 + kChanges);
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
        waitUntilSaved(id);
        const QStringList left = folderFiles(id).filter(QStringLiteral("image"));
        // Of the 6 copies one goes: the placed picture, the first three changes and the new one
        // make 5.
        QCOMPARE(left.size(), 1 + kChanges);
        QVERIFY(!left.contains(QFileInfo(fourth).fileName()));
        QVERIFY(QFileInfo::exists(full(picture(*tab)->content.currentText())));
        // Every picture the history still names comes back with undo.
        for (int i = kChanges - 1; i >= 0; --i) {
            // The first undo takes back the extra change and shows picture 3; the next ones go
            // down to picture 0, the one first placed.
            QTest::keyClick(tab, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QCOMPARE(colourOf(picture(*tab)), QImage(_pictures[i]).pixel(0, 0));
        }
    }
};

QTEST_MAIN(TestSetFolderPictures)
#include "tst_setfolderpictures.moc"
