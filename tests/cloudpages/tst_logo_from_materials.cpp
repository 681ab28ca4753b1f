// The editor's logo entry with the cloud screens installed: the materials browser opens
// over the editor page, the chosen material is copied into the set's folder, and the next
// click on the label places it as a logo.
#include "CloudPagesKit.h"

#include "canvas/EditCanvas.h"
#include "cloud/CloudPublicScreens.h"
#include "cloud/MaterialPageKit.h"
#include "cloud/MaterialV1ListPage.h"
#include "editor/AddElementMenu.h"
#include "editor/TemplatePage.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QFileInfo>
#include <QFuture>
#include <QPushButton>

namespace {

// One id serves the set, its template and the event, and cleanup uses it to find the folder to
// delete.
constexpr qint64 kSetId = 1765900000300;

} // namespace

// Each test gets a new editor page and empty material caches, while the fixture and its window
// last for the whole run. The canvas shows progress through its armed type: set once a picture is
// ready, cleared once a click has placed it.
class TestLogoFromMaterials : public QObject {
    Q_OBJECT

    CloudPagesFixture _f;
    TemplatePage *_page = nullptr;

    // Returns once the canvas holds elements, so the counts the tests take afterwards do not
    // change merely because the page is still loading.
    void openEditor()
    {
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Logo"), 480, 320, kSetId, kSetId);
        set.templates.push_back(Template::create(kSetId, 480, 320, kSetId, kSetId));
        _page = new TemplatePage(set, _f.window.get());
        _page->resize(_f.window->size());
        _page->show();
        QTRY_VERIFY(!_page->canvas()->elements().empty());
    }
    // Waits for a dialog and then for its list to load, up to 3 seconds each. Null means that no
    // dialog came, that it holds another page, or that the content never loaded, so callers check
    // the result before using it.
    MaterialV1ListPage *openBrowser()
    {
        if (!QTest::qWaitFor([&] { return !_f.dialogs().isEmpty(); }, 3000))
            return nullptr;
        auto *browser = qobject_cast<MaterialV1ListPage *>(_f.dialogs().last()->page());
        if (browser && !QTest::qWaitFor([&] { return browser->loadState() == PageLoadState::content; }, 3000))
            return nullptr;
        return browser;
    }

private slots:
    void initTestCase()
    {
        _f.setUpCloud();
        ScreenUtils::init(1.0);
        // The set exists only in memory and is not stored by these tests, so the lookup answers
        // true at once for every id.
        TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
        CloudPublicScreens::install();
    }

    void init()
    {
        _f.resetRoutes();
        // These caches are static and outlive the pages. Left filled, they would let the second
        // test show the first one's list without asking the service.
        CloudCaches::materialGroupList().reset();
        MaterialPages::itemGroupListMap().clear();
        MaterialPages::lastGroupIndex() = 0;
        openEditor();
    }

    void cleanup()
    {
        // Dialogs opened over the editor are closed before the page beneath them is deleted.
        _f.closeDialogs();
        delete _page;
        _page = nullptr;
        static_cast<void>(FileUtils::delDir(FileUtils::getTemplateSetDirPath(kSetId)));
    }

    void pickedMaterialIsPlacedAsALogo()
    {
        const QString url = _f.fileUrl(QStringLiteral("material/badge.png"));
        const QByteArray png = pngOf(200, 100);
        _f.service.setEnvelope(QStringLiteral("/label/material/v1/listByType"),
                               QStringLiteral(R"([{"name":"badge","url":"%1","id":"m9","type":101}])").arg(url).toUtf8());
        _f.service.setReply(QStringLiteral("/files/material/badge.png"), {200, "OK", "image/png", png, false});
        EditCanvas *canvas = _page->canvas();
        QVERIFY(_page->palette()->entry(ElementType::logo));
        const size_t before = canvas->elements().size();

        // Fires the event directly; the other test reaches the browser by clicking the palette's
        // entry.
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::logo, kSetId));
        MaterialV1ListPage *browser = openBrowser();
        QVERIFY(browser);
        browser->selectMaterial(0);
        browser->importButton()->click();
        // The canvas is armed only after the download and the copy are done, so this wait covers
        // both.
        QTRY_COMPARE(canvas->armedType(), std::optional<ElementType>(ElementType::logo));
        QVERIFY(_f.dialogs().isEmpty());
        // Downloaded into the materials folder, and the label has a copy of its own.
        QVERIFY(QFileInfo(*FileUtils::getFile(MaterialV1ListPage::localPathOf(url))).isFile());
        // With no picked path the value becomes an empty string, which fails the prefix check
        // below instead of reading an empty optional.
        const QString copy = canvas->pickedPicturePath().value_or(QString());
        QVERIFY2(copy.startsWith(FileUtils::getTemplateSetDirPath(kSetId)), qPrintable(copy));

        // The spot is given in label coordinates from the canvas origin and converted to widget
        // pixels, so the click lands on the label wherever it is drawn.
        const QPoint spot = canvas->canvasToWidget(canvas->origin() + QPointF(40, 20)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, spot);
        QCOMPARE(canvas->elements().size(), before + 1);
        const ElDataPtr logo = canvas->elements().back();
        QCOMPARE(logo->type, ElementType::logo);
        QCOMPARE(logo->content.currentText(), copy);
        QFile placed(*FileUtils::getFile(copy));
        QVERIFY(placed.open(QIODevice::ReadOnly));
        // Comparing all bytes shows that the label's copy is the served file itself, not a picture
        // encoded again.
        QCOMPARE(placed.readAll(), png);
        // Its frame keeps the picture's 2:1 ratio.
        QVERIFY(qAbs(logo->frame.height * 2 - logo->frame.width) < 1e-6);
        // One pick places one logo, so the click has used up the armed type.
        QVERIFY(!canvas->armedType());
    }

    // The palette's entry opens the same browser; closing it without a pick arms nothing.
    void closedBrowserArmsNothing()
    {
        QPushButton *entry = _page->palette()->entry(ElementType::logo);
        QVERIFY(entry);
        const size_t before = _page->canvas()->elements().size();
        QTest::mouseClick(entry, Qt::LeftButton);
        QVERIFY(openBrowser());
        _f.dialogs().last()->close();
        // Leaves time for anything the closing sets off, so a late arming would be noticed.
        QTest::qWait(50);
        QVERIFY(!_page->canvas()->armedType());
        // This is the spot where a click places the logo in the other test; here the same click
        // must add nothing.
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {},
                          _page->canvas()->canvasToWidget(_page->canvas()->origin() + QPointF(40, 20)).toPoint());
        QCOMPARE(_page->canvas()->elements().size(), before);
    }
};

QTEST_MAIN(TestLogoFromMaterials)
#include "tst_logo_from_materials.moc"
