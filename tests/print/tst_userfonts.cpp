// An imported font is drawn as itself on the canvas, in the picture print and on the vector
// page, whatever it names itself: like the default font's face, like the face fontconfig
// prefers for the interface, or an icon font whose pictures lie in the private use area.
#include "MadeFonts.h"
#include "PrintFixture.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "canvas/EditCanvas.h"
#include "editor/TemplatePage.h"
#include "elements/FontRegistry.h"
#include "model/ElTextStyle.h"
#include "model/FileUtils.h"
#include "model/ScreenUtils.h"
#include "storage/FontManager.h"
#include "storage/SpUtils.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace PrintFixture;
using namespace MadeFonts;

namespace {

// How far apart the ink of one face may lie drawn by two roads (hinting, rounding).
constexpr double kSameFace = 0.2;

TemplateSet setIn(const QString &family, const QString &typed)
{
    TElement e = text(1, 8, 8, 624, 110, typed, 64);
    ElTextStyle style;
    style.parseStyle(e.style);
    style.fontId = std::nullopt;
    style.fontFamily = family;
    e.style = style.toStyle();
    return set(640, 240, {e});
}

QImage picturePrint(TemplateSet set)
{
    ScreenUtils::Scope units;
    ScreenUtils::init1MM(8.0, 1, 8);
    return PrintRender::getBitmapFromTemplate(set.templates.front(), 0, PrintRender::pictureRatio(8));
}

// The text element as the canvas of an open template shows it.
QImage canvasShows(const TemplateSet &set)
{
    ScreenUtils::init(1.0);
    QWidget window;
    window.resize(1500, 900);
    auto *page = new TemplatePage(set, &window);
    page->resize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    if (!QTest::qWaitFor([page] { return page->canvas() && !page->canvas()->elements().empty(); }))
        return {};
    EditCanvas *canvas = page->canvas();
    const auto onWidget = [canvas] {
        ElFrame f;
        for (const ElDataPtr &el : canvas->elements())
            if (el->type == ElementType::text)
                f = el->frame;
        return QRectF(canvas->canvasToWidget(QPointF(f.x, f.y)), canvas->canvasToWidget(QPointF(f.x + f.width, f.y + f.height)))
            .toAlignedRect();
    };
    // Once the canvas has come to its zoom.
    QRect shown;
    for (int i = 0; i < 30 && shown != onWidget(); ++i) {
        shown = onWidget();
        QTest::qWait(100);
    }
    return canvas->grab().toImage().copy(shown);
}

// The text drawn with the glyphs of the font file itself, as its own map gives them.
QImage ownDrawing(const QByteArray &font, const QString &typed)
{
    const QRawFont raw(font, 64);
    const QList<quint32> glyphs = raw.glyphIndexesForString(typed);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    QPointF pen(8, 80);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(raw.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances.value(i);
    }
    QImage image(int(pen.x()) + 16, 112, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    return image;
}

} // namespace

class TstUserFonts : public QObject {
    Q_OBJECT
    QTemporaryDir _home;

private slots:
    void initTestCase()
    {
        qputenv("HOME", _home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.path() + QStringLiteral("/prefs")).ok());
        FontRegistry::initFontManager();
    }

    void importedFontsAreDrawnAsThemselves_data()
    {
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken"); // a family whose face the font must not be drawn in
        const QString latin = QStringLiteral("Label Hgw 42");
        const QByteArray liberation = readFile(kLiberation);
        QTest::newRow("named like the default font's face")
            << withNames(liberation, namesOf(QStringLiteral("Noto Sans CJK SC"))) << latin << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("named like the interface's first face")
            << withNames(liberation, namesOf(QStringLiteral("Noto Sans"))) << latin << QStringLiteral("Font#25");
        // Every face falls back on the installed icon fonts for these: no other face to tell.
        QTest::newRow("Font Awesome 4.7") << readFile(kFontAwesome) << QStringLiteral("\uF000\uF015\uF0E0") << QString();
        QTest::newRow("Material Icons") << readFile(kMaterialIcons) << QStringLiteral("\uE88A\uE8B6") << QString();
    }
    void importedFontsAreDrawnAsThemselves()
    {
        QFETCH(QByteArray, font);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        const QString file = _home.path() + QStringLiteral("/picked.ttf");
        QVERIFY(writeFile(file, font));
        const QString interfaceFace = QFontInfo(QGuiApplication::font()).family();
        const Result<Font> imported = FontManager::instance().addUserTtfFont(file);
        QVERIFY2(imported, qPrintable(imported.error()));
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), interfaceFace);

        const TemplateSet set = setIn(imported->fontFamily, typed);
        const QString pdf = QDir(_home.path()).filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        PrintTask task(set);
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        // Embedded, it reads back as typed.
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows.front().contains(QStringLiteral(" yes ")) && !rows.front().contains(QStringLiteral("NotoSansCJKsc-Regular")),
                 qPrintable(fonts));
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, "-"}).trimmed(), typed);

        // Canvas, picture and page draw the ink of the file's own glyphs; the face it was
        // named like draws other ink.
        const QImage itself = normalisedInk(ownDrawing(font, typed));
        const QImage page = rasterise(pdf, 1, 203), picture = picturePrint(set), shown = canvasShows(set);
        const std::pair<const char *, QImage> drawn[] = {
            {"canvas", normalisedInk(shown)}, {"picture", normalisedInk(picture)}, {"page", normalisedInk(page)}};
        for (const auto &[where, ink] : drawn) {
            QVERIFY2(!ink.isNull(), where);
            QVERIFY2(inkDifference(ink, itself) < kSameFace, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(where)).arg(inkDifference(ink, itself))));
        }
        if (!taken.isEmpty()) {
            const double apart = inkDifference(normalisedInk(picturePrint(setIn(taken, typed))), itself);
            QVERIFY2(apart > 2 * kSameFace, qPrintable(QString::number(apart)));
        }
        FontManager::instance().deleteUserFont(*imported);
    }
};

QTEST_MAIN(TstUserFonts)
#include "tst_userfonts.moc"
