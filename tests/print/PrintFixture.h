#pragma once

#include "model/ElData.h"
#include "model/Enums.h"
#include "print/PrinterList.h"
#include "model/TemplateSet.h"

#include <QImage>
#include <QRectF>

#include <QString>

#include <optional>
#include <QStringList>

class ActionStack;
class PrintTask;
struct EditBottomMenuParent;

// Label sets built in code for the print tests: 8 dots per millimetre throughout.
namespace PrintFixture {
// An element of the kind with its frame and nothing else.
TElement element(qint64 id, ElementType type, int x, int y, int w, int h);
TElement text(qint64 id, int x, int y, int w, int h, const QString &content, int fontSize = 28);
TElement barcode(qint64 id, int x, int y, int w, int h, int codeType, const QString &content);
TElement code2D(qint64 id, int x, int y, int w, int h, int qrType, const QString &content);
TElement shape(qint64 id, int x, int y, int w, int h, int kind, bool fill);
TElement serialText(qint64 id, int x, int y, int w, int h, int start);
// A set of one template of w × h dots holding the elements.
TemplateSet set(int w, int h, std::vector<TElement> elements, int pageSize = 1);
// Renders every row of the task into a PDF file; the number of pages, -1 on failure.
int renderPdf(PrintTask &task, const QString &path, PrintMode mode);
// One page of a PDF file as poppler draws it, in grey.
QImage rasterise(const QString &pdf, int page, int dpi);
// Every pixel black or white, as a picture page of a label without pictures stores it:
// below grey 128 black.
QImage splitAtMidGrey(const QImage &image);
// Whether a pixel is dark, and the box of all dark pixels.
bool dark(const QImage &image, int x, int y);
QRect inkBox(const QImage &image);
// The ink of the picture, cut to its box and scaled to a common size; and the share of the
// points inked in one such picture and not in the other, for how far two drawings differ.
QImage normalisedInk(const QImage &image);
double inkDifference(const QImage &a, const QImage &b);
// A print test that finds no CUPS server or queue skips, unless the run needs them:
// scripts/test, which has started the queue, sets VELLOMAR_TEST_NEEDS_CUPS, and there a
// missing queue fails the test instead of passing it with a skip.
#define SKIP_WITHOUT_CUPS(reason)                                                                                   \
    do {                                                                                                            \
        const QString why_ = (reason);                                                                              \
        if (qEnvironmentVariableIsSet("VELLOMAR_TEST_NEEDS_CUPS"))                                                  \
            QFAIL(qPrintable(QStringLiteral("this run needs CUPS: ") + why_));                                      \
        QSKIP(qPrintable(why_));                                                                                    \
    } while (false)

// The cups-pdf queue of scripts/cups-test-server as the system lists it, or none.
std::optional<PrinterRecord> cupsTestQueue();
// What a code's panel works on: the one element selected in the set, its steps on stack.
std::shared_ptr<EditBottomMenuParent> panelHolder(const ElDataPtr &el, TemplateSet &set, ActionStack &stack);
// Runs a program and answers its standard output; empty and a failure when it fails.
QString run(const QString &program, const QStringList &args, bool *ok = nullptr);
// The file cups-pdf writes in ~/PDF for the job of the title, once written and closed;
// empty when none has come within the time.
QString cupsPdfOutput(const QString &jobTitle, int timeoutMs = 30000);
} // namespace PrintFixture
