// Pictures far beyond what Qt decodes whole, and a photo turned by its EXIF orientation, placed
// with the picture tool or "Change picture": the canvas, the exported PNG, both print modes and
// the library thumbnail show the picture itself, compared cell by cell with netpbm's own
// rendering of the file. The pictures are made at run time by netpbm.
#include "FileDialogEnter.h"
#include "PrintFixture.h"
#include "TestPictures.h"

#include "canvas/EditCanvas.h"
#include "editor/AddElementMenu.h"
#include "editor/TemplatePage.h"
#include "elements/TemplateWriteBack.h"
#include "library/TemplateImages.h"
#include "model/FileUtils.h"
#include "model/ScreenUtils.h"
#include "panels/ImageAttributeMenu.h"
#include "print/PrintTask.h"
#include "ui/Toast.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000300;
// The reference and every rendering are averaged down to this many cells.
const QSize kCells(8, 8);
// A picture placed by the tool is 10 mm wide; the label is 60 x 40 mm.
constexpr int kLabelDots = 480;

TemplateSet emptySet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Pictures"), kLabelDots, 320, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, kLabelDots, 320, kSetId, kSetId));
    return set;
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString full(const QString &relative) { return FileUtils::getFile(relative).value(); }

// A PDF page drawn by poppler at 300 dpi, in colour.
QImage popplerPage(const QString &pdf)
{
    bool ok = false;
    PrintFixture::run(QStringLiteral("pdftoppm"), {"-r", "300", "-png", "-singlefile", pdf, pdf + QStringLiteral("-page")}, &ok);
    return ok ? QImage(pdf + QStringLiteral("-page.png")) : QImage();
}

// The largest picture pdfimages finds in a PDF, as "width x height".
QSize largestEmbedded(const QString &pdf)
{
    QSize largest;
    const QStringList lines = PrintFixture::run(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 4 && f[3].toInt() * f[4].toInt() > largest.width() * largest.height())
            largest = QSize(f[3].toInt(), f[4].toInt());
    }
    return largest;
}

} // namespace

class TstLargePictures : public QObject {
    Q_OBJECT
    QTemporaryDir _home;
    QTemporaryDir _pictures;
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;
    // The pictures by name, and netpbm's rendering of each.
    std::map<QString, std::unique_ptr<TestPictures::Reference>> _references;

    QString picture(const QString &name) const { return _pictures.filePath(name); }

    void openPage()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        setToastContext(_window.get());
        _page = new TemplatePage(emptySet(), _window.get());
        _page->resize(1400, 900);
        _window->show();
        QTRY_VERIFY(!_page->canvas()->elements().empty());
    }
    void clickLabel(const QPointF &at)
    {
        EditCanvas *canvas = _page->canvas();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->canvasToWidget(canvas->origin() + at).toPoint());
    }
    ElDataPtr placeWithTheTool(const QString &file)
    {
        const size_t before = _page->canvas()->elements().size();
        acceptNextFileDialogWithEnter(file);
        QTest::mouseClick(_page->palette()->entry(ElementType::image), Qt::LeftButton);
        // Read through and, when large, compressed on workers first.
        if (!QTest::qWaitFor([this] { return _page->canvas()->armedType().has_value(); }, 120000))
            return nullptr;
        clickLabel(QPointF(80, 80));
        if (_page->canvas()->elements().size() != before + 1)
            return nullptr;
        return _page->canvas()->elements().back();
    }
    ImageAttributeMenu *pictureMenu() const
    {
        for (ImageAttributeMenu *menu : _page->findChildren<ImageAttributeMenu *>())
            if (menu->isVisible() && !menu->isLogo())
                return menu;
        return nullptr;
    }
    void compare(const char *where, const QImage &rendering, const QRectF &area, const QString &name, bool grey = false)
    {
        QVERIFY2(!rendering.isNull(), where);
        const QImage cells = TestPictures::cells(rendering, area, kCells);
        const TestPictures::Difference d = TestPictures::difference(cells, _references.at(name)->image(), grey);
        qInfo("%s: mean difference %.1f, most %d", where, d.mean, d.most);
        QVERIFY2(d.mean <= 6 && d.most <= 40,
                 qPrintable(QStringLiteral("%1 differs from the picture: mean %2, most %3").arg(QLatin1String(where)).arg(d.mean).arg(d.most)));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", _home.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
        ScreenUtils::init(1.0);
        TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
        // 64 megapixels at 16 bits a channel: 512 MB as Qt would hold it.
        QVERIFY(TestPictures::write(picture("deep.png"), 8000, 8000, true));
        _references["deep.png"] = std::make_unique<TestPictures::Reference>(picture("deep.png"), kCells);
        // 96 megapixels, and more than the size above which the picture tool compresses.
        QVERIFY(TestPictures::write(picture("wide.jpg"), 12000, 8000, false, 92));
        QVERIFY(QFileInfo(picture("wide.jpg")).size() > FileUtils::kDefaultMaxFileSize);
        _references["wide.jpg"] = std::make_unique<TestPictures::Reference>(picture("wide.jpg"), kCells);
        // A photo stored lying, to be shown turned a quarter clockwise.
        QVERIFY(TestPictures::write(picture("lying.jpg"), 1200, 800, false, 92));
        QFile lying(picture("turned.jpg"));
        QVERIFY(lying.open(QIODevice::WriteOnly));
        lying.write(TestPictures::withOrientation(bytesOf(picture("lying.jpg")), 6));
        lying.close();
        _references["turned.jpg"] = std::make_unique<TestPictures::Reference>(picture("turned.jpg"), kCells, QStringLiteral("-cw"));
    }

    void cleanup()
    {
        _window.reset();
        static_cast<void>(FileUtils::delDir(FileUtils::getTemplateSetDirPath(kSetId)));
    }

    void showsAsItselfEverywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("copiedAsItIs");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("an 8000 x 8000 PNG of 16 bits, placed with the tool")
            << "deep.png" << false << true << QSize(8000, 8000);
        QTest::newRow("a 12000 x 8000 JPEG, placed with the tool") << "wide.jpg" << false << false << QSize(12000, 8000);
        QTest::newRow("a 12000 x 8000 JPEG, by Change picture") << "wide.jpg" << true << true << QSize(12000, 8000);
        QTest::newRow("a photo turned by its EXIF orientation, placed with the tool")
            << "turned.jpg" << false << true << QSize(800, 1200);
    }
    void showsAsItselfEverywhere()
    {
        QFETCH(QString, name);
        QFETCH(bool, changed);
        QFETCH(bool, copiedAsItIs);
        QFETCH(QSize, shown);
        const QString file = picture(name);
        openPage();
        ElDataPtr element;
        if (!changed) {
            element = placeWithTheTool(file);
            QVERIFY(element);
        } else {
            // A small picture first, then the large one in its place.
            QImage small(40, 30, QImage::Format_RGB32);
            small.fill(Qt::red);
            QVERIFY(small.save(picture("small.png")));
            element = placeWithTheTool(picture("small.png"));
            QVERIFY(element);
            const QString before = element->content.currentText();
            QTRY_VERIFY(pictureMenu());
            acceptNextFileDialogWithEnter(file);
            QTest::mouseClick(pictureMenu()->changeButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(element->content.currentText() != before, 120000);
        }
        const QString copy = full(element->content.currentText());
        QVERIFY(copy.startsWith(full(FileUtils::getTemplateSetDirPath(kSetId))));
        // The original as it was, unless the tool compressed it.
        QCOMPARE(bytesOf(copy) == bytesOf(file), copiedAsItIs);
        QVERIFY(std::abs(element->frame.height / element->frame.width - double(shown.height()) / shown.width()) < 0.01);

        // The canvas, with nothing selected over the picture.
        clickLabel(QPointF(400, 280));
        QTRY_VERIFY(_page->selectedElements().isEmpty());
        EditCanvas *canvas = _page->canvas();
        const QRectF onCanvas(canvas->canvasToWidget(QPointF(element->frame.x, element->frame.y)),
                              canvas->canvasToWidget(QPointF(element->frame.x + element->frame.width,
                                                             element->frame.y + element->frame.height)));
        compare("the canvas", canvas->grab().toImage(), onCanvas, name);

        TemplateSet &set = _page->templateSet();
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, canvas->elements(), canvas->origin()));
        const auto stored = std::find_if(set.templates.front().elements.begin(), set.templates.front().elements.end(),
                                         [](const TElement &e) { return e.type == int(ElementType::image); });
        QVERIFY(stored != set.templates.front().elements.end());
        const QRectF dots(stored->startX, stored->startY, stored->width, stored->height);

        // The exported PNG, one pixel a dot.
        const Result<QString> exported = TemplateUtils::getBitmapFromTemplate(set.templates.front(), 0, TemplateUtils::kImageKindPng);
        QVERIFY(exported.ok());
        compare("the exported PNG", QImage(full(*exported)), dots, name);

        // The library's thumbnail, at its own scale.
        const Result<QString> thumbnail = TemplateUtils::createThumbnail(set, 0);
        QVERIFY(thumbnail.ok());
        const QImage thumb(full(*thumbnail));
        const double perDot = double(thumb.width()) / set.width;
        compare("the thumbnail", thumb, QRectF(dots.topLeft() * perDot, dots.size() * perDot), name);

        // Both print modes, read back by poppler at 300 dpi.
        const double perDotAt300 = 300 / 25.4 / 8;
        const QRectF onPage(dots.topLeft() * perDotAt300, dots.size() * perDotAt300);
        const QString vector = _pictures.filePath(QStringLiteral("vector.pdf"));
        PrintTask vectorTask(set);
        QCOMPARE(PrintFixture::renderPdf(vectorTask, vector, PrintMode::PDF), 1);
        // The picture itself is embedded, not the 48-pixel error mark.
        const QSize embedded = largestEmbedded(vector);
        QVERIFY2(embedded.width() >= 800, qPrintable(QStringLiteral("%1 x %2").arg(embedded.width()).arg(embedded.height())));
        compare("the vector print", popplerPage(vector), onPage, name);
        const QString bitmap = _pictures.filePath(QStringLiteral("bitmap.pdf"));
        PrintTask bitmapTask(set);
        QCOMPARE(PrintFixture::renderPdf(bitmapTask, bitmap, PrintMode::Picture), 1);
        compare("the bitmap print", popplerPage(bitmap), onPage, name, true);
    }
};

QTEST_MAIN(TstLargePictures)
#include "tst_largepictures.moc"
