// Real texts typed into a text element, in the canvas's in-place editor or in the content
// box of the text's panel, kept through storing, reloading, the editor opened again, PDF
// printing (read back with pdftotext) and bitmap printing.
#include "PrintFixture.h"
#include "TypeText.h"

#include "../canvas/CanvasTab.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "canvas/ElCustomContent.h"
#include "editor/TemplatePage.h"
#include "elements/TemplateWriteBack.h"
#include "elements/TypedText.h"
#include "model/GlobalConfig.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "panels/EditMenuPage.h"
#include "panels/TextContentMenu.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace PrintFixture;

namespace {

// The id of the one text element, by which the helpers and tests find it again after loading and
// storing.
constexpr qint64 kText = 1;

// Serves both as the label to type into and, given the typed text itself, as the reference that
// the prints are compared with.
TemplateSet labelWith(const QString &content)
{
    return PrintFixture::set(480, 240, {text(kText, 16, 40, 440, 80, content, 32)});
}

// The elements written back by a canvas, stored as JSON and read again.
TemplateSet storeAndReload(TemplateSet stored, const EditCanvas &canvas)
{
    // The set is taken by value, so the caller's own stays as it was. Each failure here returns an
    // empty set, which realTexts recognises by its missing templates.
    if (!TemplateUtils::saveElWidgets2TemplateSet(stored, canvas.elements(), canvas.origin()))
        return {};
    // Goes through real JSON bytes rather than handing the object over, so a character lost in
    // writing or parsing shows up.
    const QByteArray bytes = QByteArray::fromStdString(stored.toJson().dump());
    Result<Json> json = parseJson(bytes);
    if (!json)
        return {};
    Result<TemplateSet> reloaded = TemplateSet::fromJson(*json);
    return reloaded ? std::move(reloaded).value() : TemplateSet{};
}

// Needs a set with at least one template, since front() on an empty list is undefined. A missing
// element gives an empty string, which matches none of the typed texts.
QString storedText(const TemplateSet &set)
{
    for (const TElement &e : set.templates.front().elements)
        if (e.id == kText && !e.contents.empty())
            return e.contents.front().displayText();
    return {};
}

// The print mode is global, so both print helpers set their own before building the package and
// don't depend on which ran last. Locals are destroyed in reverse order: the document goes before
// the file it writes to, and the file is closed by the time the caller reads it.
bool printPdf(const TemplateSet &set, const QString &path)
{
    PrintTask task(set);
    GlobalConfig::globalPrintMode = PrintMode::PDF;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    PrintDocument document(&file);
    TemplatePrintTaskPackage package(task);
    while (package.next())
        if (package.current->execute(document) != PrintResult::success)
            return false;
    return true;
}

// Prints the first task only. The buffer merely gives the document somewhere to write; the result
// is the bitmap left on the task, or a null image on failure.
QImage printBitmap(const TemplateSet &set)
{
    PrintTask task(set);
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    TemplatePrintTaskPackage package(task);
    if (!package.next())
        return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PrintDocument document(&buffer);
    if (package.current->execute(document) != PrintResult::success || !package.current->bitmap)
        return {};
    return package.current->bitmap->convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// Both ways of typing return the same Typed record, so realTexts can run one chain of checks on
// either. The directory belongs to the test object and holds the PDFs of all rows.
class TypedTextsTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    // What the field read while it was typed into, the element's content once the typing
    // ended, and the set stored and read again.
    struct Typed {
        QString shown, content;
        TemplateSet reloaded;
    };

    // Double click on the text, type into the in-place editor, click beside the label.
    static Typed typedInPlace(const QString &typed)
    {
        CanvasTab tab(labelWith(QStringLiteral("x")));
        // Giving up returns an empty Typed, whose shown text then fails the caller's first
        // comparison, as no row types an empty text.
        if (!QTest::qWaitFor([&tab] { return tab.element(kText) != nullptr; }))
            return {};
        tab.doubleClick(kText);
        if (!tab.canvas->textEditor())
            return {};
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        field->selectAll();
        typeText(field, typed);
        // Read before the click below, which is to close the editor; the field must not be used
        // after that.
        const QString shown = field->text();
        tab.clickAt(QPoint(3, 3));
        if (tab.canvas->textEditor())
            return {};
        return {shown, tab.element(kText)->content.currentText(), storeAndReload(tab.set, *tab.canvas)};
    }

    // Click the text on an open page and type into the content box of its panel, then click
    // beside the label.
    static Typed typedInThePanel(const QString &typed)
    {
        QWidget window;
        window.resize(1400, 900);
        auto *page = new TemplatePage(labelWith(QStringLiteral("x")), &window);
        page->resize(1400, 900);
        window.show();
        EditCanvas *canvas = page->canvas();
        // Looks the element up anew at each call instead of keeping a pointer, and gives null
        // until the canvas has loaded it.
        const auto text = [canvas]() -> ElDataPtr {
            for (const ElDataPtr &el : canvas->elements())
                if (el->id == kText)
                    return el;
            return nullptr;
        };
        if (!QTest::qWaitFor([&text] { return text() != nullptr; }))
            return {};
        // The click goes to the middle of the frame, mapped to widget pixels: a frame at 16, 40
        // sized 440 by 80 is hit at 236, 80.
        const ElFrame f = text()->frame;
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          canvas->canvasToWidget(QPointF(f.x + f.width / 2, f.y + f.height / 2)).toPoint());
        CanvasTab::settle();
        auto *panel = qobject_cast<TextContentMenu *>(page->menuPage()->panel(QStringLiteral("TextContentMenu")));
        if (!panel)
            return {};
        QPlainTextEdit *box = panel->textEditor();
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        typeText(box, typed);
        CanvasTab::settle();
        // Read from the element, not from the box: the typing must have reached the element before
        // the click beside the label ends it.
        const QString shown = text()->content.currentText();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(3, 3));
        CanvasTab::settle();
        return {shown, text()->content.currentText(), storeAndReload(page->templateSet(), *canvas)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void realTexts_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("typed");
        // What pdftotext reads from the page; empty where it reorders, joins or drops what it
        // reads (direction marks, joiners, glyphs no installed font has), and the page is only
        // compared with the page of the same text set directly.
        QTest::addColumn<QString>("reading");
        // The reading may differ from what was typed: thin and no-break spaces come back plain,
        // and zero-width characters vanish. The content and the stored text must still match the
        // typed text exactly.
        const struct {
            const char *name;
            QString typed, reading;
        } texts[] = {
            {"thin spaces", QStringLiteral("Prix\u2009:\u200910 €"), QStringLiteral("Prix : 10 €")},
            {"no-break spaces", QStringLiteral("10\u00A0kg\u202Fnet"), QStringLiteral("10 kg net")},
            {"zero-width space and joiners", QStringLiteral("ab\u200Bcd\u200Cef\u200Dgh"), QStringLiteral("abcdefgh")},
            {"right-to-left marks", QStringLiteral("\u200Fשלום\u200E 12 \u202Bمرحبا\u202C"), QString()},
            {"CJK", QStringLiteral("标签打印 ラベル 라벨"), QStringLiteral("标签打印 ラベル 라벨")},
            {"every space of the old marker range",
             QStringLiteral("a\u2000b\u2001c\u2002d\u2003e\u2004f\u2005g\u2006h\u2007i\u2008j\u200Ak"), QString()},
            {"emoticon beyond the basic plane", QStringLiteral("smile 😀"), QString()},
            {"family emoji", QStringLiteral("👨‍👩‍👧 ok"), QString()},
            {"flag and skin tone", QStringLiteral("🇫🇷 👍🏽"), QString()},
            {"shift+enter", QStringLiteral("ab\ncd"), QStringLiteral("ab\ncd")},
        };
        for (const auto &text : texts) {
            // Each text makes two rows, one for each way of typing, so the ten texts give twenty.
            QTest::addRow("%s, in place", text.name) << true << text.typed << text.reading;
            QTest::addRow("%s, in the panel", text.name) << false << text.typed << text.reading;
        }
    }

    void realTexts()
    {
        QFETCH(bool, inPlace);
        QFETCH(QString, typed);
        QFETCH(QString, reading);
        // The row's name becomes a file name of its own, so rows don't overwrite each other's
        // PDFs: "thin spaces, in place" gives "thin-spaces,-in-place".
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const auto readPdf = [](const QString &pdf) {
            QString read = run(QStringLiteral("pdftotext"), {"-raw", pdf, "-"});
            // pdftotext ends each page with a form feed, which is no part of the text.
            read.remove(QLatin1Char('\f'));
            return read.trimmed();
        };
        const Typed result = inPlace ? typedInPlace(typed) : typedInThePanel(typed);
        // The stages are checked in order, so the first failure tells where a character was lost:
        // in the field, in the element or in storage.
        QCOMPARE(result.shown, typed);
        QCOMPARE(result.content, typed);
        const TemplateSet &reloaded = result.reloaded;
        QVERIFY(!reloaded.templates.empty());
        QCOMPARE(storedText(reloaded), typed);
        {
            // Opened again, the editor shows it as it was.
            CanvasTab again(reloaded);
            QTRY_VERIFY(again.element(kText));
            const QPoint there = again.centreOf(kText);
            // Here two single clicks on the same spot have to open the editor, where typedInPlace
            // uses doubleClick.
            QTest::mouseClick(again.canvas.get(), Qt::LeftButton, {}, there);
            QTest::mouseClick(again.canvas.get(), Qt::LeftButton, {}, there);
            again.settle();
            QVERIFY(again.canvas->textEditor());
            QCOMPARE(again.canvas->textEditor()->field()->text(), typed);
            again.clickAt(QPoint(3, 3));
            // Opening and closing the editor without typing must leave the content unchanged.
            QCOMPARE(again.element(kText)->content.currentText(), typed);

            const QString pdf = _dir.filePath(tag + QStringLiteral(".pdf"));
            const QString direct = _dir.filePath(tag + QStringLiteral("-direct.pdf"));
            // This set has been stored and reloaded twice, the second time after the editor was
            // reopened, and must still print like the text set directly.
            QVERIFY(printPdf(storeAndReload(again.set, *again.canvas), pdf));
            QVERIFY(printPdf(labelWith(typed), direct));
            const QString read = readPdf(pdf);
            QCOMPARE(read, readPdf(direct));
            if (!reading.isEmpty())
                QCOMPARE(read, reading);
            else
                qInfo().noquote() << "pdftotext reads" << read;
        }
        // The bitmap is the one of the same text set directly.
        const QImage printed = printBitmap(labelWith(storedText(reloaded)));
        // Two null images compare equal, so without this check two failed prints would pass.
        QVERIFY(!printed.isNull());
        QCOMPARE(printed, printBitmap(labelWith(typed)));
    }

    // Copying from the editor gives the text the chips show, without markers; a paste
    // drops markers and keeps every other character.
    void clipboard()
    {
        CanvasTab tab(labelWith(QStringLiteral("x")));
        QTRY_VERIFY(tab.element(kText));
        Content content;
        CustomData serial = CustomData::create();
        serial.from = CustomData::kSerial;
        serial.content = serial.changeContent = QStringLiteral("0007");
        // A serial number between two typed pieces. The pieces carry a thin space and a joiner,
        // which copying must keep while it drops the markers around 0007.
        content.list = std::vector<CustomData>{CustomData::typed(QStringLiteral("No\u2009")), serial,
                                               CustomData::typed(QStringLiteral("\u200D!"))};
        QHash<QChar, CustomData> markers;
        const QString composed = ElCustomContent::composeText(content, markers);

        ExtendedTextField field;
        field.setPlainText(composed);
        field.selectAll();
        field.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("No\u20090007\u200D!"));

        const QChar marker(TypedText::kFirstQuoteMarker);
        QGuiApplication::clipboard()->setText(QStringLiteral("a\u2009") + marker + QStringLiteral("b") + marker);
        field.setPlainText(QStringLiteral("[]"));
        QTextCursor cursor = field.textCursor();
        // Puts the cursor between the brackets, so the result also shows that the paste lands
        // there and leaves the text on both sides alone.
        cursor.setPosition(1);
        field.setTextCursor(cursor);
        field.paste();
        QCOMPARE(field.text(), QStringLiteral("[a\u2009b]"));
        // The markers must be gone from the clipboard itself, not just from the pasted text.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\u2009b"));
    }
};

QTEST_MAIN(TypedTextsTest)
#include "tst_typedtexts.moc"
