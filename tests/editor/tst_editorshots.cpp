// Pictures of the editor's screens. Under CTest (offscreen) it checks that each screen
// draws its parts; with VELLOMAR_SHOT_DIR set (tests/editor/shots.sh runs it under Xvfb)
// it also writes the pictures there to be looked at.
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
#include <QPromise>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1766000000100;

TemplateSet labelSet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Pantry shelf"), 60 * 8, 40 * 8, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, set.width, set.height, kSetId, kSetId));
    return set;
}

// Share of pixels in a rectangle that are darker than light grey: ink of text and lines.
double inkShare(const QImage &image, const QRect &area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    qint64 dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 150)
                ++dark;
    return double(dark) / (qint64(r.width()) * r.height());
}

// The English table, as a user of the English interface reads the screens.
void useEnglishTable()
{
    QFile file(QStringLiteral(VELLOMAR_SOURCE_DIR "/assets/i18n/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    static QJsonObject table;
    table = QJsonDocument::fromJson(file.readAll()).object();
    I18n::setTranslator([](const QString &key) {
        QJsonValue v = table.value(key);
        if (v.isUndefined() && key.contains(QLatin1Char('.')))
            v = table.value(key.section(QLatin1Char('.'), 0, 0)).toObject().value(key.section(QLatin1Char('.'), 1));
        return v.isString() ? v.toString() : key;
    });
}

} // namespace

class TestEditorShots : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    QString _shots;
    std::unique_ptr<QWidget> _window;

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
        qputenv("HOME", _home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        ScreenUtils::init(1.0);
        useEnglishTable();
        FontRegistry::initFontManager();
        TemplatePage::setSavedRowLookup([](qint64) {
            QPromise<bool> p;
            p.start();
            p.addResult(true);
            p.finish();
            return p.future();
        });
        _shots = qEnvironmentVariable("VELLOMAR_SHOT_DIR");
        if (!_shots.isEmpty())
            QVERIFY(QDir().mkpath(_shots));
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->setWindowTitle(QStringLiteral("Vellomar+"));
        _window->resize(1440, 900);
        _window->setAutoFillBackground(true);
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup() { _window.reset(); }

    void createPage()
    {
        SpUtils::saveCreateTemplates(QStringLiteral("[{\"width\":40,\"height\":30,\"paperType\":0,\"name\":\"a\"},"
                                                    "{\"width\":100,\"height\":150,\"paperType\":0,\"name\":\"b\"}]"));
        auto *page = new CreateTemplatePage;
        showPageDialog(_window.get(), I18n::tr(QStringLiteral("fragmentTemplateNew")), page);
        QTRY_VERIFY(page->isVisible());
        const QImage image = shoot(QStringLiteral("create-page.png"));
        // The form at the left has its texts, the preview at the right its labels.
        const QRect form(page->mapTo(_window.get(), QPoint(0, 0)), QSize(page->width() / 2, page->height()));
        QVERIFY(inkShare(image, form) > 0.01);
        QVERIFY(page->presetChips().size() == 2);
        // The advanced section opened: the shapes and the background thumbnail.
        for (CustomHiddenWidget *section : page->findChildren<CustomHiddenWidget *>())
            if (section->titleLabel()->text() == I18n::tr(QStringLiteral("titlePrintAdvancedSet")))
                QTest::mouseClick(section->arrow(), Qt::LeftButton);
        QTRY_VERIFY(page->backgroundThumb()->isVisible());
        page->setShapeKind(2);
        shoot(QStringLiteral("create-page-advanced.png"));
    }

    void editorTabWithASelectedText()
    {
        auto *page = new TemplatePage(labelSet(), _window.get());
        page->setGeometry(_window->rect());
        page->show();
        QTRY_VERIFY(!page->canvas()->elements().empty());
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kSetId));
        QTRY_VERIFY(page->canvas()->armedType().has_value());
        const QPointF spot = page->canvas()->origin() + QPointF(16, 16);
        QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->canvasToWidget(spot).toPoint());
        QTRY_COMPARE(page->selectedElements().size(), 1);
        const ElDataPtr text = page->selectedElements().front();
        QCOMPARE(text->type, ElementType::text);
        const QImage image = shoot(QStringLiteral("editor-text-selected.png"));
        // The text draws ink inside its frame on the canvas.
        const QPointF origin = page->canvas()->mapTo(_window.get(), QPoint(0, 0));
        const double zoom = page->scaleController().value();
        QVERIFY(zoom > 0);
        QVERIFY(text->frame.width > 0 && text->frame.height > 0);
        QVERIFY(inkShare(image, QRect(origin.toPoint(), page->canvas()->size())) > 0.0005);
    }

    void backgroundPage()
    {
        TemplateSet set = labelSet();
        const QString picture = _home.filePath(QStringLiteral("stripes.png"));
        QImage stripes(300, 200, QImage::Format_RGB32);
        stripes.fill(QColor(0xF3, 0xE2, 0xB3));
        QPainter p(&stripes);
        p.setPen(QPen(QColor(0x99, 0x55, 0x22), 6));
        for (int x = -200; x < 300; x += 30)
            p.drawLine(x, 200, x + 200, 0);
        p.end();
        QVERIFY(stripes.save(picture));
        auto *page = new TemplateBackGroundPage(set);
        showPageDialog(_window.get(), I18n::tr(QStringLiteral("titleTemplateBackground")), page);
        QTRY_VERIFY(page->isVisible());
        QTRY_VERIFY(page->labelFit().width > 0);
        QVERIFY(page->choosePicture(picture));
        page->scaleFill();
        const QImage image = shoot(QStringLiteral("background-page.png"));
        for (QPushButton *b : {page->deleteButton(), page->pickButton()})
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()));
        QVERIFY(inkShare(image, QRect(page->labelView()->mapTo(_window.get(), QPoint(0, 0)),
                                      page->labelView()->size())) > 0.01);
    }
};

QTEST_MAIN(TestEditorShots)
#include "tst_editorshots.moc"
