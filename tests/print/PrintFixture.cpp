/*
 * Builds label elements and one-template sets in memory, prints them to PDF and turns the pages
 * back into grey pictures whose ink can be measured. The element builders share one frame builder
 * and add a style and content to it; set() wraps the result for a print task. From there renderPdf
 * writes the file, rasterise draws a page of it through run(), and dark() decides which pixels the
 * ink measurements count. Apart from the files written, the state left behind is the global print
 * mode, which renderPdf sets on each call.
 */
#include "PrintFixture.h"

#include "model/CustomData.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"

#include "model/GlobalConfig.h"
#include "panels/EditBottomMenuParent.h"
#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {
TElement base(qint64 id, int type, int x, int y, int w, int h)
{
    return PrintFixture::element(id, ElementType(type), x, y, w, h);
}
} // namespace

TElement PrintFixture::element(qint64 id, ElementType type, int x, int y, int w, int h)
{
    TElement e;
    e.id = id;
    e.type = int(type);
    e.startX = x;
    e.startY = y;
    e.width = w;
    e.height = h;
    return e;
}

TElement PrintFixture::text(qint64 id, int x, int y, int w, int h, const QString &content, int fontSize)
{
    TElement e = base(id, int(ElementType::text), x, y, w, h);
    ElTextStyle style;
    style.fontSize = fontSize;
    e.style = style.toStyle();
    e.contents = {Content::fromText(content)};
    return e;
}

TElement PrintFixture::barcode(qint64 id, int x, int y, int w, int h, int codeType, const QString &content)
{
    TElement e = base(id, int(ElementType::barcode), x, y, w, h);
    ElBarcodeStyle style;
    style.codeType = codeType;
    style.lineWidth = 3;
    style.fontSize = 24;
    e.style = style.toStyle();
    e.contents = {Content::fromText(content)};
    return e;
}

TElement PrintFixture::code2D(qint64 id, int x, int y, int w, int h, int qrType, const QString &content)
{
    TElement e = base(id, int(ElementType::qr), x, y, w, h);
    ElQRCodeStyle style;
    style.qrType = qrType;
    style.lineWidth = qrType == 1 ? 3 : 6;
    e.style = style.toStyle();
    e.contents = {Content::fromText(content)};
    return e;
}

TElement PrintFixture::shape(qint64 id, int x, int y, int w, int h, int kind, bool fill)
{
    TElement e = base(id, int(ElementType::shape), x, y, w, h);
    ElShapeStyle style;
    style.shape = kind;
    style.isFill = fill;
    e.style = style.toStyle();
    return e;
}

TElement PrintFixture::serialText(qint64 id, int x, int y, int w, int h, int start)
{
    // text() gives the frame, the style and a plain content; the plain content is then replaced by
    // a single serial part, so that the start number is held as a serial and not as typed text.
    TElement e = text(id, x, y, w, h, QString::number(start));
    CustomData serial = CustomData::create();
    serial.from = CustomData::kSerial;
    serial.content = QString::number(start);
    serial.length = 1;
    e.contents = {Content{std::nullopt, std::vector<CustomData>{serial}}};
    return e;
}

TemplateSet PrintFixture::set(int w, int h, std::vector<TElement> elements, int pageSize)
{
    TemplateSet s = TemplateSet::create(1700000000000, QStringLiteral("fixture"), w, h, 1700000000000, 1700000000000);
    Template t = Template::create(1700000000001, w, h, 1700000000000, 1700000000000);
    t.colMargin = 0;
    t.elements = std::move(elements);
    // Copies t, so its margin and elements have to be filled in before this line.
    s.templates = {t};
    s.pageSize = pageSize;
    return s;
}

QString PrintFixture::run(const QString &program, const QStringList &args, bool *ok)
{
    QProcess process;
    process.start(program, args);
    // A program that cannot start, runs longer than 60 seconds, crashes or exits with a code other
    // than 0 counts as failed. The order matters: the exit status and code mean something only
    // once the process has finished.
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

QString PrintFixture::cupsPdfOutput(const QString &jobTitle, int timeoutMs)
{
    // cups-pdf names the file after the job title "<name>(1)".
    const QDir out(QDir::homePath() + QStringLiteral("/PDF"));
    // For the title "My label" the stem becomes "My_label_1_", since the space and both brackets
    // turn into underscores, and the search is for "My_label_1_*.pdf".
    QString stem = jobTitle + QStringLiteral("(1)");
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QStringList files = out.entryList({stem + QStringLiteral("*.pdf")}, QDir::Files);
        const QString found = files.isEmpty() ? QString() : out.filePath(files.front());
        if (!found.isEmpty() && QFileInfo(found).size() > 0) {
            QTest::qWait(500); // the file is complete once cups-pdf has closed it
            return found;
        }
        // Checked after the look into the folder, so even a timeout of 0 looks once.
        if (deadline.hasExpired())
            return {};
        QTest::qWait(50);
    }
}

int PrintFixture::renderPdf(PrintTask &task, const QString &path, PrintMode mode)
{
    // Set before the package is built and left set on return; a caller that needs another mode
    // afterwards has to set it itself.
    GlobalConfig::globalPrintMode = mode;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    PrintDocument document(&file);
    TemplatePrintTaskPackage package(task);
    // The first row that does not succeed ends the rendering with -1, without finish(), so the
    // file at path is then not a complete PDF.
    while (package.next())
        if (package.current->execute(document) != PrintResult::success)
            return -1;
    document.finish();
    return document.pageCount();
}

QImage PrintFixture::rasterise(const QString &pdf, int page, int dpi)
{
    const QString prefix = pdf + QStringLiteral("-p");
    bool ok = false;
    // Pages count from 1. With -singlefile the picture is named prefix.png without a page number,
    // so a second page of the same PDF overwrites the first on disk; the returned image is already
    // in memory. The picture goes to a file and not to standard output, so only ok tells success
    // from failure.
    run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                                     QString::number(page), "-gray", "-png", "-singlefile", pdf, prefix},
        &ok);
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8) : QImage();
}

QImage PrintFixture::splitAtMidGrey(const QImage &source)
{
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds because the image was converted to RGB32, one QRgb for each pixel. Grey
        // 127 becomes black and 128 white.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? 0xFF000000 : 0xFFFFFFFF;
    }
    return image;
}

std::shared_ptr<EditBottomMenuParent> PrintFixture::panelHolder(const ElDataPtr &el, TemplateSet &set,
                                                                ActionStack &stack)
{
    auto holder = std::make_shared<EditBottomMenuParent>();
    holder->selectedElements = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{el});
    holder->allElements = std::make_shared<std::vector<ElDataPtr>>(1, el);
    // The holder keeps plain pointers to the set and the stack, so both must outlive it; the
    // element is shared.
    holder->templateSet = &set;
    holder->actionStack = &stack;
    holder->refresh = [] {};
    return holder;
}

bool PrintFixture::dark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

QRect PrintFixture::inkBox(const QImage &image)
{
    // Starts as a null rectangle, which a union ignores. Dark pixels at (2,3) and (5,4) give x 2,
    // y 3, width 4, height 2; a picture without ink gives an empty box.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QImage PrintFixture::normalisedInk(const QImage &image)
{
    const QRect box = inkBox(image);
    if (box.isEmpty())
        return {};
    // Ignoring the aspect ratio takes position and size out of the comparison, leaving the shape
    // of the ink.
    return image.copy(box).convertToFormat(QImage::Format_Grayscale8).scaled(320, 40, Qt::IgnoreAspectRatio,
                                                                             Qt::SmoothTransformation);
}

double PrintFixture::inkDifference(const QImage &a, const QImage &b)
{
    int differing = 0, inkedPoints = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y)
        for (int x = 0; x < a.width() && x < b.width(); ++x) {
            const bool inA = dark(a, x, y), inB = dark(b, x, y);
            inkedPoints += (inA || inB) ? 1 : 0;
            differing += inA != inB ? 1 : 0;
        }
    // With 80 points inked in both and 20 in one only, the answer is 20 / 100 = 0.2. Pictures
    // without any ink, null ones included, give 1.0, so two blank drawings never pass as alike.
    return inkedPoints ? double(differing) / inkedPoints : 1.0;
}

std::optional<PrinterRecord> PrintFixture::cupsTestQueue()
{
    // A failed listing is treated as an empty one, so it gives none just as a missing queue does.
    for (const PrinterRecord &r : PrinterList::systemPrinters().value_or(std::vector<PrinterRecord>{}))
        if (r.id == QStringLiteral("VellomarTestPDF"))
            return r;
    return std::nullopt;
}
