// Real texts typed into a text element on the canvas, kept through storing, reloading, the
// editor opened again, PDF printing (read back with pdftotext) and bitmap printing.
#include "PrintFixture.h"

#include "../canvas/CanvasTab.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "canvas/ElCustomContent.h"
#include "elements/TemplateWriteBack.h"
#include "elements/TypedText.h"
#include "model/GlobalConfig.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>

using namespace PrintFixture;

namespace {

constexpr qint64 kText = 1;

TemplateSet labelWith(const QString &content)
{
    return PrintFixture::set(480, 240, {text(kText, 16, 40, 440, 80, content, 32)});
}

// One key event per code point, as a keyboard or an input method delivers them.
void typeInto(QWidget *field, const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(field, &release);
    }
}

// The element's text after the canvas wrote it back, stored as JSON and read again.
TemplateSet storeAndReload(CanvasTab &tab)
{
    TemplateSet stored = tab.set;
    if (!TemplateUtils::saveElWidgets2TemplateSet(stored, tab.canvas->elements(), tab.canvas->origin()))
        return {};
    const QByteArray bytes = QByteArray::fromStdString(stored.toJson().dump());
    Result<Json> json = parseJson(bytes);
    if (!json)
        return {};
    Result<TemplateSet> reloaded = TemplateSet::fromJson(*json);
    return reloaded ? std::move(reloaded).value() : TemplateSet{};
}

QString storedText(const TemplateSet &set)
{
    for (const TElement &e : set.templates.front().elements)
        if (e.id == kText && !e.contents.empty())
            return e.contents.front().displayText();
    return {};
}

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

class TypedTextsTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void realTexts_data()
    {
        QTest::addColumn<QString>("typed");
        // What pdftotext reads from the page; empty where it reorders, joins or drops what it
        // reads (direction marks, joiners, glyphs no installed font has), and the page is only
        // compared with the page of the same text set directly.
        QTest::addColumn<QString>("reading");
        QTest::newRow("thin spaces") << QStringLiteral("Prix\u2009:\u200910 €") << QStringLiteral("Prix : 10 €");
        QTest::newRow("no-break spaces") << QStringLiteral("10\u00A0kg\u202Fnet") << QStringLiteral("10 kg net");
        QTest::newRow("zero-width space and joiners") << QStringLiteral("ab\u200Bcd\u200Cef\u200Dgh")
                                                      << QStringLiteral("abcdefgh");
        QTest::newRow("right-to-left marks") << QStringLiteral("\u200Fשלום\u200E 12 \u202Bمرحبا\u202C") << QString();
        QTest::newRow("CJK") << QStringLiteral("标签打印 ラベル 라벨") << QStringLiteral("标签打印 ラベル 라벨");
        QTest::newRow("every space of the old marker range")
            << QStringLiteral("a\u2000b\u2001c\u2002d\u2003e\u2004f\u2005g\u2006h\u2007i\u2008j\u200Ak") << QString();
        QTest::newRow("emoticon beyond the basic plane") << QStringLiteral("smile 😀") << QString();
        QTest::newRow("family emoji") << QStringLiteral("👨‍👩‍👧 ok") << QString();
        QTest::newRow("flag and skin tone") << QStringLiteral("🇫🇷 👍🏽") << QString();
    }

    void realTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reading);
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const auto readPdf = [](const QString &pdf) {
            QString read = run(QStringLiteral("pdftotext"), {"-raw", pdf, "-"});
            read.remove(QLatin1Char('\f'));
            return read.trimmed();
        };
        QString reloadedText;
        {
            CanvasTab tab(labelWith(QStringLiteral("x")));
            QTRY_VERIFY(tab.element(kText));
            const QPoint at = tab.centreOf(kText);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            tab.settle();
            QVERIFY(tab.canvas->textEditor());
            ExtendedTextField *field = tab.canvas->textEditor()->field();
            field->selectAll();
            typeInto(field, typed);
            QCOMPARE(field->text(), typed);
            tab.clickAt(QPoint(3, 3));
            QVERIFY(!tab.canvas->textEditor());
            QCOMPARE(tab.element(kText)->content.currentText(), typed);

            const TemplateSet reloaded = storeAndReload(tab);
            QVERIFY(!reloaded.templates.empty());
            QCOMPARE(storedText(reloaded), typed);
            reloadedText = storedText(reloaded);

            // Opened again, the editor shows it as it was.
            CanvasTab again(reloaded);
            QTRY_VERIFY(again.element(kText));
            const QPoint there = again.centreOf(kText);
            QTest::mouseClick(again.canvas.get(), Qt::LeftButton, {}, there);
            QTest::mouseClick(again.canvas.get(), Qt::LeftButton, {}, there);
            again.settle();
            QVERIFY(again.canvas->textEditor());
            QCOMPARE(again.canvas->textEditor()->field()->text(), typed);
            again.clickAt(QPoint(3, 3));
            QCOMPARE(again.element(kText)->content.currentText(), typed);

            const QString pdf = _dir.filePath(tag + QStringLiteral(".pdf"));
            const QString direct = _dir.filePath(tag + QStringLiteral("-direct.pdf"));
            QVERIFY(printPdf(storeAndReload(again), pdf));
            QVERIFY(printPdf(labelWith(typed), direct));
            const QString read = readPdf(pdf);
            QCOMPARE(read, readPdf(direct));
            if (!reading.isEmpty())
                QCOMPARE(read, reading);
            else
                qInfo().noquote() << "pdftotext reads" << read;
        }
        // The bitmap is the one of the same text set directly.
        const QImage printed = printBitmap(labelWith(reloadedText));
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
        cursor.setPosition(1);
        field.setTextCursor(cursor);
        field.paste();
        QCOMPARE(field.text(), QStringLiteral("[a\u2009b]"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\u2009b"));
    }
};

QTEST_MAIN(TypedTextsTest)
#include "tst_typedtexts.moc"
