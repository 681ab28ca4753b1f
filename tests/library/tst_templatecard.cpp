/*
 * Checks the library's card widget and the grid that lays such cards out. The card tests build a
 * set with cardSet(), hand it to a LocalTemplateItemV1 and read back its texts, picture source or
 * hover state; drawing is judged by grabbing pixels, opening by counting events on the shared
 * EventBusExt. initTestCase() prepares the settings and the English texts once for all the tests
 * after it, while the tests that place files under FileUtils::root() call FileUtils::init()
 * themselves. The last test puts ten thousand sets in a scroll area and counts the cards that
 * exist.
 */
#include "EnglishTable.h"
#include "FailingDisks.h"
#include "ShownLayers.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "library/LocalTemplateItemV1.h"
#include "library/TemplateCardGrid.h"

#include "LibraryStoreFixture.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// Width and height are print dots, and 400 by 240 reads as 50x30mm, so 8 dots make a millimetre.
// An empty `printed` stands for a set that was never printed. The column count and the new mark go
// on the first template, not on the set itself.
std::shared_ptr<TemplateSet> cardSet(int width, int height, std::optional<int> printed, int columns, std::optional<int> isNew)
{
    auto file = std::make_shared<TemplateFile>(
        TemplateFile::createTemplateSet(1765800000000, QStringLiteral("Shelf label"), QStringLiteral("0"), width, height, 1, 1));
    file->tmCount = printed;
    file->templates.front().colNum = columns;
    file->templates.front().isNew = isNew;
    return file;
}

} // namespace

class TestTemplateCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoreFixture::isolateHome(_home);
        QVERIFY(SpUtils::init(_home.path()).ok());
        // The table has to be in place before any card text is compared, because texts() expects
        // the English words "Columns 2".
        QVERIFY(useEnglishTable());
    }

    void printCount_data()
    {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("never printed shows 0") << std::optional<int>() << QStringLiteral("0");
        // 999 is the last count written in full. From 1000 on, the count is divided by 1000 and
        // keeps one decimal even when that is zero, so 1000 gives "1.0k" and not "1k".
        QTest::newRow("999 stays whole") << std::optional<int>(999) << QStringLiteral("999");
        QTest::newRow("1000 is 1.0k") << std::optional<int>(1000) << QStringLiteral("1.0k");
        QTest::newRow("1234 is 1.2k") << std::optional<int>(1234) << QStringLiteral("1.2k");
        QTest::newRow("15600 is 15.6k") << std::optional<int>(15600) << QStringLiteral("15.6k");
    }
    void printCount()
    {
        QFETCH(std::optional<int>, count);
        QFETCH(QString, text);
        QCOMPARE(LocalTemplateItemV1::printCountText(count), text);
    }

    void texts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("share");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("columnText");
        QTest::addColumn<bool>("printText");
        QTest::newRow("400 by 240 dots") << 400 << 240 << 1 << false << "50x30mm" << "" << true;
        // 404 / 8 is 50.5 and 243 / 8 is 30.375. Rounding to the nearest millimetre would turn the
        // width into 51, so this row tells rounding down from rounding off.
        QTest::newRow("whole millimetres rounded down") << 404 << 243 << 1 << false << "50x30mm" << "" << true;
        // The column text appears from two columns on; the rows with one column expect it to be
        // empty.
        QTest::newRow("two labels per row") << 400 << 240 << 2 << false << "50x30mm" << "Columns 2" << true;
        QTest::newRow("a shared card hides the print count") << 400 << 240 << 1 << true << "50x30mm" << "" << false;
    }
    void texts()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, columns);
        QFETCH(bool, share);
        QFETCH(QString, size);
        QFETCH(QString, columnText);
        QFETCH(bool, printText);
        // The print count is 1234 in every row, including the shared one, so an empty print text
        // there comes from the display type and source and not from a missing count.
        LocalTemplateItemV1 card(cardSet(width, height, 1234, columns, std::nullopt),
                                 share ? LocalTemplateDisplayType::share : LocalTemplateDisplayType::local, std::nullopt,
                                 share ? TemplateSource::shareToMe : TemplateSource::create, true);
        QCOMPARE(LocalTemplateItemV1::sizeText(*card.templateSet()), size);
        QCOMPARE(card.columnText(), columnText);
        QCOMPARE(!card.printText().isEmpty(), printText);
        // The words before the colon come from the text table, so only the separator and the
        // shortened count are compared: 1234 becomes "1.2k".
        if (printText)
            QVERIFY(card.printText().contains(QStringLiteral(": 1.2k")));
    }

    void namesShowTheirControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString mark(QChar::ReplacementCharacter);
        QTest::newRow("right-to-left override") << QStringLiteral("RTL\u202Egnp.exe") << QStringLiteral("RTL") + mark + QStringLiteral("gnp.exe");
        // arg() replaces each occurrence of %1, so a single argument puts the mark in all three
        // places.
        QTest::newRow("isolates and marks") << QStringLiteral("a\u2067b\u2069c\u200Fd") << QStringLiteral("a%1b%1c%1d").arg(mark);
        // U+0085 is a control character above the ASCII range; it has to become a mark just like
        // the tab and the line feed.
        QTest::newRow("control characters") << QStringLiteral("tab\tnew\nline\u0085") << QStringLiteral("tab%1new%1line%1").arg(mark);
        QTest::newRow("plain and Arabic names stay") << QStringLiteral("ملصق Shelf ✓") << QStringLiteral("ملصق Shelf ✓");
    }
    // A name that turns its own text around ("RTL\u202Egnp.exe" would read "RTLexe.png") or
    // holds control characters shows them as marks; the stored name stays as it is.
    void namesShowTheirControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // The shown text is judged by its picture: one card gets the raw name, the other a name
        // that already holds the marks, and both must draw the same pixels. All other inputs are
        // equal, so a difference can only come from the name.
        const auto card = [](const QString &n) {
            auto set = cardSet(400, 240, 1, 1, std::nullopt);
            set->name = n;
            auto item = std::make_unique<LocalTemplateItemV1>(set, LocalTemplateDisplayType::local, std::nullopt,
                                                              TemplateSource::create, false);
            // Both cards need the same fixed size, or the two grabbed images would differ whatever
            // the names are.
            item->resize(220, 300);
            return item;
        };
        const auto raw = card(name);
        const auto expected = card(shown);
        QCOMPARE(raw->grab().toImage(), expected->grab().toImage());
        // The marks belong to the drawing only. Writing them back into the set would change the
        // user's name for good.
        QCOMPARE(raw->templateSet()->name, name);
    }

    void pictureAndTag()
    {
        auto set = cardSet(400, 240, 0, 1, 1);
        // The card and the test share one set, so the changes made below reach the card without
        // building a new one. pictureSource() and showsNewTag() must therefore answer from the
        // set's present values.
        LocalTemplateItemV1 card(set, LocalTemplateDisplayType::local, std::nullopt, TemplateSource::create, true);
        QVERIFY(card.showsNewTag());
        QCOMPARE(card.pictureSource(), QStringLiteral("error")); // no thumbnail
        set->thumbnail = QStringLiteral("Kestrova/tempaltes/t1/thumb_gone.png");
        QCOMPARE(card.pictureSource(), QStringLiteral("error"));
        set->thumbnail = QStringLiteral("https://example.invalid/t.png");
        // The answer is checked right after the address is set, so it has to follow from the form
        // of the address and not wait for a download.
        QCOMPARE(card.pictureSource(), QStringLiteral("network"));
        set->templates.front().isNew = 0;
        QVERIFY(!card.showsNewTag());
    }

    // A card shows a thumbnail only from the application's own folder: a row's path may
    // have come from an archive or the service.
    void thumbnailsFromTheApplicationsFolderOnly_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("shown");
        QTest::newRow("in the set's folder") << "own" << true;
        QTest::newRow("in the documents, outside the application's folder") << "documents" << false;
        QTest::newRow("elsewhere on the machine") << "outside" << false;
        QTest::newRow("a link in the set's folder to a file elsewhere") << "link" << false;
    }
    void thumbnailsFromTheApplicationsFolderOnly()
    {
        QFETCH(QString, where);
        QFETCH(bool, shown);
        QVERIFY(FileUtils::init().ok());
        // Fully opaque, so that it equals the values pixel() returns for an RGB32 image, whose
        // alpha is always 0xFF.
        const QRgb colour = 0xFF13579B;
        QTemporaryDir outside;
        const QString elsewhere = outside.filePath(QStringLiteral("own.png"));
        const QString documents = FileUtils::root() + QStringLiteral("/own.png");
        const QString folder = FileUtils::getTemplateSetDirPath(1765800000000);
        QVERIFY(QDir().mkpath(FileUtils::root() + QLatin1Char('/') + folder));
        // The path is relative to FileUtils::root(), as the set stores it. The row's name is part
        // of the file name, so a picture from one row cannot be taken for that of another.
        const QString inside = folder + QStringLiteral("/thumb_%1.png").arg(where);
        const QByteArray png = TestPictures::solidPng(colour, QSize(60, 60));
        // Comparing the written length with the size of the PNG also catches a failed write, which
        // returns -1.
        const auto write = [&png](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(png) == png.size();
        };
        // Both files outside the set's folder exist and hold a valid picture in every row. A card
        // that answers "error" for them does so because of where they lie, not because they are
        // missing.
        for (const QString &file : {elsewhere, documents})
            QVERIFY(write(file));
        // The three forms a thumbnail path can take here: relative to the root but outside the
        // set's folder, absolute, and relative inside the set's folder. The "own" and "link" rows
        // share the last form and differ only in what lies at that path.
        const QString thumbnail = where == QLatin1String("documents") ? QStringLiteral("own.png")
                          : where == QLatin1String("outside")   ? elsewhere
                                                                : inside;
        const QString full = FileUtils::root() + QLatin1Char('/') + inside;
        // QFile::link() does not replace an existing file, so the place must be empty first. The
        // result is ignored because normally there is nothing to remove.
        QFile::remove(full);
        if (where == QLatin1String("own"))
            QVERIFY(write(full));
        if (where == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, full));
        auto set = cardSet(400, 240, 0, 1, std::nullopt);
        set->thumbnail = thumbnail;
        LocalTemplateItemV1 card(set, LocalTemplateDisplayType::local, std::nullopt, TemplateSource::create, false);
        card.resize(220, 300);
        QCOMPARE(card.pictureSource(), shown ? QStringLiteral("file") : QStringLiteral("error"));
        // Counts the pixels that have exactly the picture's colour. The picture is one solid
        // colour, so scaling it leaves that colour inside its area.
        const auto ownPixels = [&] {
            const QImage image = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) == colour;
            return n;
        };
        // The picture may be drawn some time after the card is built, so the positive case polls.
        // The negative case has nothing to poll for; it waits a fixed 200 ms and then expects no
        // pixel of the colour.
        if (shown)
            QTRY_VERIFY(ownPixels() > 0);
        else {
            QTest::qWait(200);
            QCOMPARE(ownPixels(), 0);
        }
    }

    void hoverAndOpenFollowInteractive_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::newRow("interactive card rises and opens") << true;
        QTest::newRow("display-only card does nothing") << false;
    }
    void hoverAndOpenFollowInteractive()
    {
        QFETCH(bool, interactive);
        int opened = 0;
        int hovers = 0;
        EventSubscription a = EventBusExt::getDefault().listen<TemplateEditEvent>(nullptr, [&](const TemplateEditEvent &) { ++opened; });
        EventSubscription b = EventBusExt::getDefault().listen<TemplateListSelectEvent>(nullptr, [&](const TemplateListSelectEvent &) { ++hovers; });
        // A set without the brief mark opens at once, without reading the library.
        LocalTemplateItemV1 card(cardSet(400, 240, 0, 1, 0), LocalTemplateDisplayType::local, std::nullopt,
                                 TemplateSource::create, interactive);
        card.resize(220, 305);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The enter event is made by hand and sent straight to the card, so the result does not
        // depend on where the real pointer stands.
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), card.mapToGlobal(QPointF(50, 50)));
        QCoreApplication::sendEvent(&card, &enter);
        QCOMPARE(card.isHovered(), interactive);
        QTest::mouseDClick(&card, Qt::LeftButton, {}, QPoint(60, 60));
        // Gives events that arrive later the time to be counted. Without the wait the display-only
        // row could pass before an unwanted event came in.
        QTest::qWait(50);
        QCOMPARE(opened, interactive ? 1 : 0);
        QCOMPARE(hovers > 0, interactive);
        // The hand cursor is expected in both rows; it does not depend on `interactive`.
        QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
    }

    // A shared set opens for editing as a copy with its own pictures: on a disk too full for
    // them the card says why, and no editor opens on pictures of the shared set's folder.
    void aSharedSetThatCannotBeCopiedSaysWhy()
    {
        QVERIFY(FileUtils::init().ok());
        auto set = cardSet(400, 240, 0, 1, std::nullopt);
        const QString folder = FileUtils::getTemplateSetDirPath(set->id);
        set->templates.front().elements.push_back(
            StoreFixture::pictureElement(1, ElementType::image, folder + QStringLiteral("/photo.png")));
        // The folder one level above the set's own. The full disk is set up there, and the set's
        // picture is named relative to it, as "<set folder>/photo.png".
        const QString templates = QFileInfo(FileUtils::root() + QLatin1Char('/') + folder).path();
        FullFolder disk(templates,
                        {{QFileInfo(folder).fileName() + QStringLiteral("/photo.png"),
                          TestPictures::solidPng(0xFF13579B, QSize(20, 20))}},
                        0, FullFolder::Taken::everything);
        // Where the disk cannot be mounted the case cannot be staged, so the test is skipped with
        // the reason and does not count as failed.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        int opened = 0;
        EventSubscription a = EventBusExt::getDefault().listen<TemplateEditEvent>(nullptr, [&](const TemplateEditEvent &) { ++opened; });
        LocalTemplateItemV1 card(set, LocalTemplateDisplayType::local, std::nullopt, TemplateSource::shareToMe, true);
        card.resize(220, 305);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Toasts need this card as their context before the double-click. It is set back to
        // nullptr at the end because the card is a local object and is destroyed with this
        // function.
        setToastContext(&card);
        // Removes toasts left by earlier tests, so that the one found below belongs to this
        // double-click.
        ToastBox::dismissAll();
        QTest::mouseDClick(&card, Qt::LeftButton, {}, QPoint(60, 60));
        QTRY_VERIFY(toastTexts().contains(I18n::withReason(I18n::tr(QStringLiteral("shareOpenFail")), FullFolder::kReason)));
        // Checked only after the toast has appeared. Checked earlier, a count of 0 could just mean
        // that the attempt was still running.
        QCOMPARE(opened, 0);
        ToastBox::dismissAll();
        setToastContext(nullptr);
    }

    void gridMakesOnlyTheCardsInSight()
    {
        // Ten thousand sets: the grid is as high as all rows but holds a screenful of cards.
        QList<std::shared_ptr<TemplateSet>> sets;
        for (int i = 0; i < 10000; ++i) {
            auto s = cardSet(400, 240, i, 1, 0);
            // Each set needs its own id, since cardOf() looks cards up by it. The ids run from
            // 1765800000000 to 1765800009999.
            s->id = 1765800000000 + i;
            sets << s;
        }
        QScrollArea area;
        // setWidget() hands the grid to the scroll area, which deletes it, so the test must not.
        auto *grid = new TemplateCardGrid({});
        area.setWidget(grid);
        area.resize(1000, 700);
        // A bar that is always there keeps the viewport's width fixed, so the number of columns
        // cannot change between measuring and scrolling.
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        grid->setItems(sets);
        // The scroll area does not resize its widget by itself here. The grid takes the viewport's
        // width and then the height it asks for at that width.
        grid->resize(area.viewport()->width(), grid->heightForWidth(area.viewport()->width()));
        const int columns = grid->columnsFor(grid->width());
        QCOMPARE(columns, 5);
        // Five columns make 2000 rows of 10000 sets, so this height means more than 50 pixels a
        // row.
        QVERIFY(grid->height() > 100000);
        const qsizetype first = grid->liveCards().size();
        // At most four rows of five, 20 cards out of 10000, may exist at a time.
        QVERIFY2(first > 0 && first <= 4 * columns, qPrintable(QString::number(first)));
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QTRY_VERIFY(grid->cardOf(1765800000000 + 9999) != nullptr);
        // The first card must be gone after the jump to the end, not merely scrolled out of sight;
        // otherwise cards would pile up while scrolling.
        QVERIFY(grid->cardOf(1765800000000) == nullptr);
        QVERIFY(grid->liveCards().size() <= 4 * columns);
    }

private:
    // The folder is deleted with the test object, so it outlasts every test that uses the settings
    // in it.
    QTemporaryDir _home;
};

QTEST_MAIN(TestTemplateCard)
#include "tst_templatecard.moc"
