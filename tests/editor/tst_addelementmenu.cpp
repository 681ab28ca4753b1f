// The element palette: each entry arms its kind and a click on the canvas places it there;
// pictures come from the disk (copied into the set's folder), logos from the materials
// browser the cloud screens install.
#include "editor/AddElementMenu.h"
#include "editor/TemplatePage.h"

#include "FailingDisks.h"

#include "canvas/CanvasServices.h"
#include "canvas/EditCanvas.h"
#include "elements/TemplateWriteBack.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/ImageAttributeMenu.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Every page in these tests holds a set with this id, so they share one folder on disk:
// filesOfSet() lists it, and cleanup() deletes it so that no test sees another's copies.
constexpr qint64 kSetId = 1765900000200;

// The promise is finished before its future is handed out, so whoever asks finds the answer there
// without waiting for a thread or an event loop.
QFuture<bool> ready(bool value)
{
    QPromise<bool> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

TemplateSet emptySet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Palette"), 480, 320, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, 480, 320, kSetId, kSetId));
    return set;
}

// Types a path into the next open dialog once it shows.
void answerNextDialog(const QString &path)
{
    // Has to be called before the click that opens the dialog: the timer fires in whichever event
    // loop runs by then, the dialog's own included, so a click that returns only when the dialog
    // closes is still answered.
    QTimer::singleShot(100, qApp, [path] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                // The line edit is a child only of Qt's own file dialog; a native one has no such
                // child to find.
                d->findChild<QLineEdit *>()->setText(path);
                // QFileDialog makes done() protected while QDialog has it public. The cast reaches
                // it, and as it is virtual QFileDialog's version still runs. Going straight to
                // done() also passes over the checks accept() makes on the typed name.
                static_cast<QDialog *>(d)->done(QDialog::Accepted);
                return;
            }
        // No dialog was visible yet, so look again in another 100 ms. This goes on until one
        // shows, so each call needs a dialog of its own; one left waiting would answer a later
        // test's dialog.
        answerNextDialog(path);
    });
}

// Toasts already on their way out are left out, so a message counts only while it is still up.
QStringList toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message();
    return texts;
}

// A folder that does not exist yet gives an empty list, the same as an empty folder, and QDir
// sorts the names, so lists taken before and after a step can be compared directly.
QStringList filesOfSet()
{
    const auto dir = FileUtils::getFile(FileUtils::getTemplateSetDirPath(kSetId));
    return dir ? QDir(*dir).entryList(QDir::Files) : QStringList();
}

} // namespace

// Most tests take the same road: openPage(), a click on a palette entry, a wait until the canvas
// reports an armed type, then placeArmed() to click the label and get the new element. The wait
// matters because arming may come only after a menu, a file dialog or a copy has finished.
class TestAddElementMenu : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // Source pictures lie outside the set's folder, so a file that turns up there was put there by
    // the page and not by the test.
    QTemporaryDir _pictures;
    // Owns the page as its child widget. Resetting it deletes the page but leaves _page pointing
    // at it, so openPage() has to run before _page is used again.
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;

    // Returns once the canvas has its elements. placeArmed() counts them before and after a click,
    // so elements that arrived late would spoil its count.
    void openPage(int height = 900)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1400, height);
        setToastContext(_window.get());
        _page = new TemplatePage(emptySet(), _window.get());
        _page->resize(1400, height);
        _window->show();
        QTRY_VERIFY(!_page->canvas()->elements().empty());
    }
    // A click at a point of the label (relative to its top-left corner); the canvas point hit.
    QPointF clickLabel(const QPointF &at)
    {
        EditCanvas *canvas = _page->canvas();
        // A mouse event hits whole pixels, so the wanted point is rounded here. The way back from
        // that pixel gives the point really hit, which the tests can then compare with an
        // element's position exactly.
        const QPoint widget = canvas->canvasToWidget(canvas->origin() + at).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, widget);
        return canvas->widgetToCanvas(QPointF(widget));
    }
    // Needs a tool armed beforehand. Gives null unless the click added exactly one element; the
    // point hit is written to hit in either case.
    ElDataPtr placeArmed(const QPointF &at, QPointF *hit = nullptr)
    {
        const size_t before = _page->canvas()->elements().size();
        const QPointF p = clickLabel(at);
        if (hit)
            *hit = p;
        if (_page->canvas()->elements().size() != before + 1)
            return nullptr;
        // A new element is appended, so the last one is the one just placed.
        return _page->canvas()->elements().back();
    }
    // A picture put on the label with the picture tool: the element, or none.
    void placePicture(const QString &path, ElDataPtr &placed)
    {
        // The answer is set up before the click, since the dialog may hold the click until it
        // closes. The element comes back through a parameter because QTRY_VERIFY returns without a
        // value and so needs a void function.
        answerNextDialog(path);
        QTest::mouseClick(_page->palette()->entry(ElementType::image), Qt::LeftButton);
        QTRY_VERIFY(_page->canvas()->armedType());
        placed = placeArmed(QPointF(20, 20));
    }
    // What asks for a picture: the picture tool, or "Change picture" in the menu of the
    // selected picture once that shows.
    QPushButton *pictureButton(bool change) const
    {
        // The palette's button is there from the start, but the menu shows only some time after
        // its picture is selected. Until then this gives null, which is why callers retry it with
        // QTRY_VERIFY.
        if (!change)
            return _page->palette()->entry(ElementType::image);
        ImageAttributeMenu *menu = _page->findChild<ImageAttributeMenu *>();
        return menu && menu->isVisible() ? menu->changeButton() : nullptr;
    }
    // Plain colour compresses to almost nothing; random pixels hardly compress at all. A noisy 700
    // by 700 PNG therefore stays near 700 * 700 * 3 = 1,470,000 bytes, which lets a test choose a
    // large file by its dimensions.
    QString picture(const QString &name, int w, int h, bool noise = false)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (noise)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image.setPixel(x, y, QRandomGenerator::global()->generate());
        const QString path = _pictures.filePath(name);
        image.save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Test mode and HOME are set before FileUtils::init(), so that a folder it derives from
        // either one is not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", _home.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
        ScreenUtils::init(1.0);
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    // Runs after failed tests too. The page goes first, so nothing still uses the folder when it
    // is deleted. The browser hook must be cleared because the logo test's lambda refers to that
    // test's local variables.
    void cleanup()
    {
        _window.reset();
        CanvasServices::showMaterialBrowser = nullptr;
        static_cast<void>(FileUtils::delDir(FileUtils::getTemplateSetDirPath(kSetId)));
    }

    void entriesAreListedInOrder()
    {
        QStringList icons;
        QList<int> kinds;
        for (const AddElementMenu::WidgetItem &item : AddElementMenu::items()) {
            icons << item.icon;
            kinds << int(item.type);
        }
        // Pins the numbers of ElementType along with the order. They reach the stored JSON: 0, the
        // picture, is the type the storing test looks for in the set it reads back.
        QCOMPARE(kinds, (QList<int>{1, 3, 4, 0, 6, 5, 2, 7, 12, 9}));
        QCOMPARE(icons.first(), QStringLiteral("ico_custom_text.png"));
        // The spreadsheet entry is a fixed text; only the shape entry has sub-entries.
        const auto items = AddElementMenu::items();
        QCOMPARE(items[8].label, QStringLiteral("Excel"));
        QCOMPARE(items[7].children.size(), size_t(2));
        QCOMPARE(items[7].children[0].secondary, 0);
        QCOMPARE(items[7].children[1].secondary, 5);
        QVERIFY(std::all_of(items.begin(), items.end(), [](const auto &i) { return i.children.empty() || i.type == ElementType::shape; }));
    }

    // These kinds arm without asking for a file. Pictures and logos need a dialog or the materials
    // browser and have tests of their own below.
    void eachEntryAddsItsKindWhereClicked_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("text") << int(ElementType::text);
        QTest::newRow("1D code") << int(ElementType::barcode);
        QTest::newRow("2D code") << int(ElementType::qr);
        QTest::newRow("date") << int(ElementType::date);
        QTest::newRow("line") << int(ElementType::line);
        QTest::newRow("table") << int(ElementType::table);
        QTest::newRow("shape, from its menu") << int(ElementType::shape);
    }
    void eachEntryAddsItsKindWhereClicked()
    {
        QFETCH(int, type);
        openPage();
        QPushButton *entry = _page->palette()->entry(ElementType(type));
        QVERIFY(entry);
        if (ElementType(type) == ElementType::shape) {
            // A press opens the menu and sends nothing by itself.
            QTest::mousePress(entry, Qt::LeftButton);
            QTRY_VERIFY(_page->palette()->shapeMenu() && _page->palette()->shapeMenu()->isVisible());
            // Three times the menu's delay is long enough for a choice sent by the press itself to
            // have arrived, so an unarmed canvas afterwards shows that only the menu's entries arm
            // it.
            QTest::qWait(AddElementMenu::kShapeChoiceDelayMs * 3);
            QVERIFY(!_page->canvas()->armedType());
            _page->palette()->shapeMenu()->actions().at(0)->trigger();
        } else {
            QTest::mouseClick(entry, Qt::LeftButton);
        }
        QTRY_VERIFY(_page->canvas()->armedType().has_value());
        QPointF hit;
        const ElDataPtr added = placeArmed(QPointF(30, 20), &hit);
        QVERIFY(added);
        QCOMPARE(int(added->type), type);
        // The element's top-left corner, not its centre, lands on the point clicked.
        QCOMPARE(QPointF(added->frame.x, added->frame.y), hit);
        QTRY_COMPARE(_page->selectedElements().size(), 1);
    }

    void theShapeMenuStartsAFreePolygon()
    {
        openPage();
        QTest::mousePress(_page->palette()->entry(ElementType::shape), Qt::LeftButton);
        QTRY_VERIFY(_page->palette()->shapeMenu());
        QMenu *menu = _page->palette()->shapeMenu();
        QCOMPARE(menu->actions().at(1)->text(), I18n::tr(QStringLiteral("custom")));
        // The menu opens at the pointer's height, 58 from the window's left edge.
        QTRY_VERIFY(menu->isVisible());
        // Only the horizontal place is checked; the height depends on where the pointer is.
        QCOMPARE(menu->pos().x(), _window->mapToGlobal(QPoint(AddElementMenu::kShapeMenuLeft, 0)).x());
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(_page->canvas()->polygonActive());
    }

    // The two rows lie one pixel apart on either side of the switch: a page 787 high leaves the
    // palette 787 - 148 = 639 and hides the labels, one 788 high leaves 640 and keeps them.
    void narrowWindowsShowIconsOnly_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        // The palette gets the page's height less the bars (81 + 1 above, 65 + 1 below).
        QTest::newRow("639 high: icons, labels as tooltips") << 639 + 148 << true;
        QTest::newRow("640 high: labels under the icons") << 640 + 148 << false;
    }
    void narrowWindowsShowIconsOnly()
    {
        QFETCH(int, height);
        QFETCH(bool, compact);
        openPage(height);
        QCOMPARE(_page->palette()->compact(), compact);
        QPushButton *text = _page->palette()->entry(ElementType::text);
        QCOMPARE(text->toolTip().contains(I18n::tr(QStringLiteral("text"))), compact);
    }

    void aPictureFromTheDiskIsCopiedPlacedMovedAndStored()
    {
        openPage();
        // Larger than the limit above which pictures are compressed.
        const QString large = picture(QStringLiteral("large.png"), 700, 700, true);
        // Guards the test itself: were the file under the limit, the check below that the copy is
        // smaller would say nothing about compression.
        QVERIFY(QFileInfo(large).size() > FileUtils::kDefaultMaxFileSize);
        answerNextDialog(large);
        QTest::mouseClick(_page->palette()->entry(ElementType::image), Qt::LeftButton);
        QTRY_COMPARE(_page->canvas()->armedType(), std::optional<ElementType>(ElementType::image));
        // The path is in the form the set stores, not a place on the disk; FileUtils::getFile()
        // turns it into one.
        const QString copy = _page->canvas()->pickedPicturePath().value_or(QString());
        QVERIFY2(copy.startsWith(FileUtils::getTemplateSetDirPath(kSetId)), qPrintable(copy));
        const QString copyFile = FileUtils::getFile(copy).value();
        QVERIFY(QFileInfo(copyFile).size() < QFileInfo(large).size());
        QVERIFY(!QImageReader(copyFile).size().isEmpty());

        QPointF hit;
        const ElDataPtr image = placeArmed(QPointF(12, 8), &hit);
        QVERIFY(image);
        QCOMPARE(image->type, ElementType::image);
        QCOMPARE(image->content.currentText(), copy);
        QCOMPARE(QPointF(image->frame.x, image->frame.y), hit);

        // A drag moves it by the pointer's distance over the zoom.
        EditCanvas *canvas = _page->canvas();
        const QPointF centre(image->frame.x + image->frame.width / 2, image->frame.y + image->frame.height / 2);
        const QPoint from = canvas->canvasToWidget(centre).toPoint();
        const QPoint to = from + QPoint(40, 24);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // Built by hand so that the left button counts as held during the move, with no button as
        // its cause, which is how a real drag reports it. sendEvent() delivers it at once, before
        // the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // Taking the difference of two converted points cancels the canvas offset and leaves the
        // zoom: at a zoom of 2 the 40 by 24 pixels would be a move of 20 by 12.
        const QPointF moved = canvas->widgetToCanvas(QPointF(to)) - canvas->widgetToCanvas(QPointF(from));
        QTRY_VERIFY(qAbs(image->frame.x - (hit.x() + moved.x())) < 1e-6);
        QVERIFY(qAbs(image->frame.y - (hit.y() + moved.y())) < 1e-6);
        // Stored positions count from the label's corner, so the canvas origin is taken off before
        // they are compared.
        const QPointF placedInLabel = QPointF(image->frame.x, image->frame.y) - canvas->origin();

        // Stored and read back from the set's JSON: the copy, at the moved place in dots.
        TemplateSet &set = _page->templateSet();
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, canvas->elements(), canvas->origin()));
        const Result<TemplateSet> read = TemplateSet::fromJson(*parseJson(QByteArray::fromStdString(set.toJson().dump())));
        QVERIFY(read.ok());
        const std::vector<TElement> &stored = read->templates.front().elements;
        const auto found = std::find_if(stored.begin(), stored.end(), [](const TElement &e) { return e.type == 0; });
        QVERIFY(found != stored.end());
        QCOMPARE(found->contents.front().content.value_or(QString()), copy);
        const double ratio = TemplateUtils::display2PrintRatio();
        // Display units times the ratio give printer dots; one dot of difference is allowed for
        // rounding.
        QVERIFY(qAbs(found->startX - placedInLabel.x() * ratio) <= 1);
        QVERIFY(qAbs(found->startY - placedInLabel.y() * ratio) <= 1);
        // The picked file may go: the label keeps its own copy.
        QVERIFY(QFile::remove(large));
        QVERIFY(QFileInfo::exists(FileUtils::getFile(found->contents.front().content.value_or(QString())).value()));
    }

    // The picture tool and "Change picture" read a picked file through before anything is
    // copied: a file that is no picture, or a picture damaged on the way, is refused with
    // the message and changes nothing.
    void aPictureThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("change");
        QFile text(_pictures.filePath(QStringLiteral("notes.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just some text");
        text.close();
        // Cut in its rows: the header still names a picture of some size.
        const auto cut = [this](const QString &name, int w, int h) {
            const QString whole = picture(QStringLiteral("whole ") + name, w, h, true);
            QFile in(whole);
            QFile out(_pictures.filePath(name));
            return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)
                && out.write(in.read(in.size() / 2)) > 0;
        };
        QVERIFY(cut(QStringLiteral("cut.png"), 300, 200));
        // Larger than the pictures read at once: read on a worker.
        QVERIFY(cut(QStringLiteral("large cut.png"), 2600, 2000));
        for (const bool change : {false, true}) {
            const char *road = change ? "Change picture" : "the picture tool";
            QTest::newRow(qPrintable(QStringLiteral("a text named as a picture, by %1").arg(QLatin1String(road))))
                << QStringLiteral("notes.png") << change;
            QTest::newRow(qPrintable(QStringLiteral("a PNG cut short, by %1").arg(QLatin1String(road))))
                << QStringLiteral("cut.png") << change;
            QTest::newRow(qPrintable(QStringLiteral("a large PNG cut short, by %1").arg(QLatin1String(road))))
                << QStringLiteral("large cut.png") << change;
        }
    }
    void aPictureThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(bool, change);
        openPage();
        const QString damaged = _pictures.filePath(file);
        ElDataPtr placed;
        if (change) {
            placePicture(picture(QStringLiteral("good.png"), 40, 30), placed);
            QVERIFY(placed);
        }
        // Taken after the good picture is placed, so its copy belongs to the state that the
        // refused file must leave as it was.
        const QString contentBefore = placed ? placed->content.currentText() : QString();
        const QStringList filesBefore = filesOfSet();
        const size_t elementsBefore = _page->canvas()->elements().size();
        answerNextDialog(damaged);
        QPushButton *ask = nullptr;
        QTRY_VERIFY((ask = pictureButton(change)));
        QTest::mouseClick(ask, Qt::LeftButton);
        // The long limit leaves time for the 2600 by 2000 picture, whose reading happens on a
        // worker.
        QTRY_VERIFY_WITH_TIMEOUT(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("picError"))), 20000);
        QVERIFY(!_page->canvas()->armedType());
        QCOMPARE(filesOfSet(), filesBefore);
        if (placed)
            QCOMPARE(placed->content.currentText(), contentBefore);
        // With nothing armed, a click on the label must add no element.
        clickLabel(QPointF(300, 200));
        QCOMPARE(_page->canvas()->elements().size(), elementsBefore);
    }

    // A full disk is no bad picture: the picture tool and "Change picture" say what the
    // system said, and the set's folder gains nothing.
    void aPictureOnAFullDiskSaysWhy_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("the picture tool") << false;
        QTest::newRow("Change picture") << true;
    }
    void aPictureOnAFullDiskSaysWhy()
    {
        QFETCH(bool, change);
        openPage();
        ElDataPtr placed;
        if (change) {
            placePicture(picture(QStringLiteral("first.png"), 40, 30), placed);
            QVERIFY(placed);
        }
        const QString contentBefore = placed ? placed->content.currentText() : QString();
        // The full disk comes only after the first picture is placed, since that picture's own
        // copy needs room in the folder.
        FullFolder disk(FileUtils::getFile(FileUtils::getTemplateSetDirPath(kSetId)).value());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        answerNextDialog(picture(QStringLiteral("second.png"), 60, 30));
        QPushButton *ask = nullptr;
        QTRY_VERIFY((ask = pictureButton(change)));
        QTest::mouseClick(ask, Qt::LeftButton);
        // Toasts are compared as whole texts, so the plain message for a bad picture, without the
        // system's reason, would not pass here.
        const QString told = I18n::withReason(I18n::tr(QStringLiteral("picError")), FullFolder::kReason);
        QTRY_VERIFY_WITH_TIMEOUT(toastsShown(_window.get()).contains(told), 20000);
        QVERIFY(!_page->canvas()->armedType());
        QCOMPARE(disk.entries(), QStringList{});
        if (placed)
            QCOMPARE(placed->content.currentText(), contentBefore);
    }

    void theLogoEntryNeedsTheMaterialsBrowser()
    {
        openPage();
        QVERIFY(!_page->palette()->entry(ElementType::logo));
        // The hook is set only between two pages, so the second palette is built with it in place
        // and can be compared with the first, which had no logo entry.
        _window.reset();

        const QString material = picture(QStringLiteral("material.png"), 64, 32);
        int opened = 0;
        CanvasServices::showMaterialBrowser = [&](QWidget *, CanvasServices::PlaceMaterial place) {
            ++opened;
            place(material);
        };
        openPage();
        QPushButton *logo = _page->palette()->entry(ElementType::logo);
        QVERIFY(logo);
        QTest::mouseClick(logo, Qt::LeftButton);
        QTRY_COMPARE(_page->canvas()->armedType(), std::optional<ElementType>(ElementType::logo));
        QCOMPARE(opened, 1);
        const ElDataPtr placed = placeArmed(QPointF(40, 10));
        QVERIFY(placed);
        QCOMPARE(placed->type, ElementType::logo);
        // The label holds a copy in the set's folder, not the path the browser handed over.
        QVERIFY(placed->content.currentText().startsWith(FileUtils::getTemplateSetDirPath(kSetId)));
        // Its height follows the picture's 2:1 ratio.
        QVERIFY(qAbs(placed->frame.height * 2 - placed->frame.width) < 1e-6);
    }
};

QTEST_MAIN(TestAddElementMenu)
#include "tst_addelementmenu.moc"
