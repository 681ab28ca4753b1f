// Pictures of the editor's screens. Under CTest (offscreen) it checks that each screen
// draws its parts where they belong; with VELLOMAR_SHOT_DIR set (scripts/shots runs it)
// it also writes the pictures there to be looked at.
#include "TestPaths.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplateBackGroundPage.h"
#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "elements/FontRegistry.h"
#include "model/FileUtils.h"
#include "panels/CustomHiddenWidget.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QPainter>
#include <QFuture>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The same number serves as the set's id, the template's id and the last two arguments of create.
// The editor test also puts it into AddElementEvent, so the event carries the id of the set the
// page was built from.
constexpr qint64 kSetId = 1766000000100;

// A set of 480 by 320 units, written as 60 and 40 times 8, holding one template of the same size.
// No element is added here, so what the canvas shows at first comes from the page itself.
TemplateSet labelSet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Pantry shelf"), 60 * 8, 40 * 8, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, set.width, set.height, kSetId, kSetId));
    return set;
}

// Share of pixels in a rectangle that are darker than light grey: ink of text and lines.
double inkShare(const QImage &image, const QRect &area)
{
    // Clipping keeps pixel() within the image. An area wholly outside it becomes empty and returns
    // 0, which also avoids a division by zero below.
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    qint64 dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 150)
                ++dark;
    // The area is multiplied as qint64, because width times height of two ints could overflow for
    // a very large picture.
    return double(dark) / (qint64(r.width()) * r.height());
}

// Share of pixels in a rectangle within a colour distance of the given colour.
double colourShare(const QImage &image, const QRect &area, QColor colour, int distance = 40)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    qint64 near = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) <= distance)
                ++near;
        }
    return double(near) / (qint64(r.width()) * r.height());
}

// The white box around a point: the runs of pure white pixels through it, across and down.
QRect whiteBox(const QImage &image, const QPoint &inside)
{
    // The bounds are tested before the pixel is read, which also makes the four loops below stop
    // at the image's edge when the white reaches it.
    const auto white = [&image](int x, int y) { return image.rect().contains(x, y) && image.pixel(x, y) == 0xFFFFFFFF; };
    if (!white(inside.x(), inside.y()))
        return {};
    int left = inside.x(), right = inside.x(), top = inside.y(), bottom = inside.y();
    while (white(left - 1, inside.y()))
        --left;
    while (white(right + 1, inside.y()))
        ++right;
    while (white(inside.x(), top - 1))
        --top;
    while (white(inside.x(), bottom + 1))
        ++bottom;
    // QRect takes both corner points as inside: left 10 and right 59 give a width of 50.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QString sizeText(const QRect &r) { return QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); }

// The English table, as a user of the English interface reads the screens.
void useEnglishTable()
{
    // If the table cannot be opened, the function returns without installing a translator, and the
    // texts stay as I18n gives them by itself.
    QFile file(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The table is static because the translator below is called long after this function has
    // returned. A static needs no capture, so the lambda can use it directly.
    static QJsonObject table;
    table = QJsonDocument::fromJson(file.readAll()).object();
    I18n::setTranslator([](const QString &key) {
        // A key is first looked up whole, then split at its first dot: "a.b.c" becomes entry "b.c"
        // of object "a". A key found neither way comes back unchanged, so a missing text shows as
        // its key.
        QJsonValue v = table.value(key);
        if (v.isUndefined() && key.contains(QLatin1Char('.')))
            v = table.value(key.section(QLatin1Char('.'), 0, 0)).toObject().value(key.section(QLatin1Char('.'), 1));
        return v.isString() ? v.toString() : key;
    });
}

} // namespace

// Each test puts a page on a fresh window, takes a picture with shoot() and measures areas of it
// with the helpers above. Places are worked out by mapping widget points to the window, since the
// picture is of the whole window.
class TestEditorShots : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // Empty means that no pictures are written; the checks run either way.
    QString _shots;
    // Made anew for each test by init() and destroyed by cleanup(), together with the widgets
    // parented to it.
    std::unique_ptr<QWidget> _window;

    // Pending events are handled and a short wait is added, so that layout and repaints caused by
    // the last click are done before the grab. Callers use window points directly as image points,
    // which holds while one window pixel gives one image pixel.
    QImage shoot(const QString &name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        const QImage image = _window->grab().toImage();
        if (!_shots.isEmpty())
            image.save(QDir(_shots).filePath(name));
        return image;
    }

private slots:
    void initTestCase()
    {
        // HOME is changed before the storage is initialised below, so that a home directory looked
        // up from here on is the temporary one and not the user's.
        qputenv("HOME", _home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        ScreenUtils::init(1.0);
        useEnglishTable();
        FontRegistry::initFontManager();
        // Each lookup is answered at once with true, so the editor page can open a set that was
        // never saved.
        TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
        _shots = qEnvironmentVariable("VELLOMAR_SHOT_DIR");
        if (!_shots.isEmpty())
            QVERIFY(QDir().mkpath(_shots));
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->setWindowTitle(QStringLiteral("Vellomar+"));
        // The size is fixed so that the layout, and with it the measured places, does not depend
        // on the screen.
        _window->resize(1440, 900);
        _window->setAutoFillBackground(true);
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup() { _window.reset(); }

    void createPage()
    {
        // The presets must be stored before the page is built, since the two chips checked below
        // come from them. The first is 40 by 30, the second 100 by 150.
        SpUtils::saveCreateTemplates(QStringLiteral("[{\"width\":40,\"height\":30,\"paperType\":0,\"name\":\"a\"},"
                                                    "{\"width\":100,\"height\":150,\"paperType\":0,\"name\":\"b\"}]"));
        auto *page = new CreateTemplatePage;
        showPageDialog(_window.get(), I18n::tr(QStringLiteral("fragmentTemplateNew")), page);
        QTRY_VERIFY(page->isVisible());
        // The preview draws the white label in the proportions of the size in the form,
        // and follows a preset chosen.
        const QPoint preview = page->preview()->mapTo(_window.get(), page->preview()->rect().center());
        const QRect before = whiteBox(shoot(QStringLiteral("create-page.png")), preview);
        QCOMPARE(page->previewWidthMM(), 50);
        // The form starts at 50 by 30, a ratio of about 1.67; the tolerance absorbs rounding to
        // whole pixels. If the point was not on white, the box is 0 by 0, the ratio is not a
        // number and the comparison fails too.
        QVERIFY2(qAbs(double(before.width()) / before.height() - 50.0 / 30) < 0.05, qPrintable(sizeText(before)));
        QCOMPARE(page->presetChips().size(), 2);
        QTest::mouseClick(page->presetChips().at(1), Qt::LeftButton);
        const QRect after = whiteBox(shoot(QStringLiteral("create-page-preset.png")), preview);
        // Chip 1 is the second preset, so the ratio drops to about 0.67: the box has turned from
        // wide to tall. The old centre point still serves, because it lies inside the label in
        // both shapes.
        QVERIFY2(qAbs(double(after.width()) / after.height() - 100.0 / 150) < 0.05, qPrintable(sizeText(after)));
        // The advanced section opened: the shapes and the background thumbnail.
        for (CustomHiddenWidget *section : page->findChildren<CustomHiddenWidget *>())
            if (section->titleLabel()->text() == I18n::tr(QStringLiteral("titlePrintAdvancedSet")))
                QTest::mouseClick(section->arrow(), Qt::LeftButton);
        // The loop above clicks nothing if no section bears that title, and then this wait is what
        // fails.
        QTRY_VERIFY(page->backgroundThumb()->isVisible());
        page->setShapeKind(2);
        shoot(QStringLiteral("create-page-advanced.png"));
    }

    void editorTabWithASelectedText()
    {
        auto *page = new TemplatePage(labelSet(), _window.get());
        page->setGeometry(_window->rect());
        page->show();
        // The canvas may be filled after show(), so the test waits for elements before it adds
        // one.
        QTRY_VERIFY(!page->canvas()->elements().empty());
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kSetId));
        // The click below places a text only once the canvas is armed, so the effect of the event
        // is awaited first.
        QTRY_VERIFY(page->canvas()->armedType().has_value());
        const QPointF spot = page->canvas()->origin() + QPointF(16, 16);
        QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->canvasToWidget(spot).toPoint());
        QTRY_COMPARE(page->selectedElements().size(), 1);
        const ElDataPtr text = page->selectedElements().front();
        QCOMPARE(text->type, ElementType::text);
        const QImage image = shoot(QStringLiteral("editor-text-selected.png"));
        // The text draws its ink inside its frame on the white label, and the label's
        // far corner stays blank.
        EditCanvas *canvas = page->canvas();
        // Two mappings are needed: from canvas units to the canvas widget, then from that widget
        // to the window that was grabbed.
        const auto onWindow = [&](const QPointF &canvasPoint) {
            return canvas->mapTo(_window.get(), canvas->canvasToWidget(canvasPoint).toPoint());
        };
        QVERIFY(text->frame.width > 0 && text->frame.height > 0);
        const QRect frame(onWindow(QPointF(text->frame.x, text->frame.y)),
                          onWindow(QPointF(text->frame.x + text->frame.width, text->frame.y + text->frame.height)));
        // The frame is drawn in by 2 pixels so that lines along its edge do not count as ink of
        // the text.
        QVERIFY2(inkShare(image, frame.adjusted(2, 2, -2, -2)) > 0.02, qPrintable(QString::number(inkShare(image, frame))));
        const QPointF labelEnd = canvas->origin() + QPointF(canvas->labelSize().width, canvas->labelSize().height);
        // A square from 30 to 4 units inside the label's far corner; the last 4 units are left out
        // to keep clear of the label's edge.
        const QRect farCorner(onWindow(labelEnd - QPointF(30, 30)), onWindow(labelEnd - QPointF(4, 4)));
        QVERIFY(!farCorner.intersects(frame));
        // Distance 0 and a share of 1.0 demand that each pixel is pure white, so a single stray
        // dot fails the test.
        QCOMPARE(colourShare(image, farCorner, Qt::white, 0), 1.0);
    }

    void backgroundPage()
    {
        TemplateSet set = labelSet();
        const QString picture = _home.filePath(QStringLiteral("stripes.png"));
        // The picture is 3 to 2, as is the 60 by 40 label, so filling the label need not distort
        // the stripes or leave a gap.
        QImage stripes(300, 200, QImage::Format_RGB32);
        stripes.fill(QColor(0xF3, 0xE2, 0xB3));
        QPainter p(&stripes);
        p.setPen(QPen(QColor(0x99, 0x55, 0x22), 6));
        // Each stripe runs 200 to the right as it climbs 200, so the first must start at -200 for
        // the left part of the picture to be striped as well.
        for (int x = -200; x < 300; x += 30)
            p.drawLine(x, 200, x + 200, 0);
        p.end();
        QVERIFY(stripes.save(picture));
        auto *page = new TemplateBackGroundPage(set);
        showPageDialog(_window.get(), I18n::tr(QStringLiteral("titleTemplateBackground")), page);
        QTRY_VERIFY(page->isVisible());
        // The fit is worked out after the page is laid out, so it is awaited before a picture is
        // chosen and scaled into it.
        QTRY_VERIFY(page->labelFit().width > 0);
        QVERIFY(page->choosePicture(picture));
        page->scaleFill();
        const QImage image = shoot(QStringLiteral("background-page.png"));
        for (QPushButton *b : {page->deleteButton(), page->pickButton()})
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()));
        // The picture covers the label: its cream ground and brown stripes fill the label
        // view, and none of it spills beyond.
        const QRect label(page->labelView()->mapTo(_window.get(), QPoint(0, 0)), page->labelView()->size());
        const QRect inner = label.adjusted(3, 3, -3, -3);
        const double cream = colourShare(image, inner, QColor(0xF3, 0xE2, 0xB3));
        const double brown = colourShare(image, inner, QColor(0x99, 0x55, 0x22));
        // A 6 wide stripe at 45 degrees takes about 8.5 of each 30 pixels across, so roughly 28%
        // is brown and 72% cream. The limits are lower because blended pixels at the stripes'
        // edges may match neither colour.
        QVERIFY2(cream > 0.5 && brown > 0.05 && cream + brown > 0.8, qPrintable(QStringLiteral("%1 %2").arg(cream).arg(brown)));
        // Narrow strips a few pixels off the left and right edges, clear of a border. White there
        // does not pass for cream: it is 12 + 29 + 76 = 117 away, well over 40.
        for (const QRect &beside : {QRect(label.left() - 12, label.top(), 6, label.height()),
                                    QRect(label.right() + 6, label.top(), 6, label.height())})
            QCOMPARE(colourShare(image, beside, QColor(0xF3, 0xE2, 0xB3)), 0.0);
    }
};

QTEST_MAIN(TestEditorShots)
#include "tst_editorshots.moc"
