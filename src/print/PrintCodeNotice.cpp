/*
 * Walks the pages of a print task on a copy, turns each barcode and QR code into the form it has
 * on that page, and sorts out those that would not show their data as it stands. Affected pages
 * are counted as rows and, times the copies, as labels; the first few are kept with their codes
 * named. The text is built from those counts and rows, and the confirmation either prints at once
 * or asks with that text.
 */
#include "PrintCodeNotice.h"

#include "PrintRender.h"
#include "PrintTask.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "elements/CodeExtent.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/PageRefresh.h"
#include "model/ScreenUtils.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"

#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

using Outcome = PrintCodeNotice::Outcome;

// What a code draws on its page, when that is not its row's data as it stands.
std::optional<Outcome> outcomeOf(ElData &el, const QSizeF &label)
{
    // The tests run from worst to mildest and the first that applies wins, so a code gets one
    // outcome: content that is empty or refused is never measured against the label.
    if (auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
        const QString text = el.content.currentText();
        if (el.content.isEmpty() || !TemplateUtils::checkBarContent(el, text))
            return Outcome::noData;
        if (!CodeExtent::staysOnLabel(el, label))
            return Outcome::offLabel;
        // Called for the contentState it leaves in the style, which the next line reads; this is
        // why the element is taken as non-const.
        getChangedContent(*bar, text);
        return bar->contentState == 1 ? std::optional(Outcome::changed) : std::nullopt;
    }
    if (auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
        if (qr->qrType == ElQRCodeStyle::kTemplateQR)
            return std::nullopt;
        // A QR code's text can depend on the page, so the page index goes in with the current
        // text.
        const QString text = qr->getContent(el.content.currentText(), el.content.pageIndex);
        if (el.content.isEmpty() || !TemplateUtils::checkBarContent(el, text))
            return Outcome::noData;
        if (!CodeExtent::staysOnLabel(el, label))
            return Outcome::offLabel;
    }
    return std::nullopt;
}

// A spreadsheet column as its header names it: A to Z, then AA.
QString columnLetters(int column)
{
    QString letters;
    // There is no letter for zero, hence the n - 1 in both places. Column 25 gives n = 26 and Z;
    // column 26 gives n = 27, first A with n falling to 1, then A again: AA.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// The code as the user finds it: its symbology as the code panel lists it, and the column
// it is bound to by the column's title, or its letter.
QString nameOf(const ElData &el)
{
    QString kind;
    if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
        for (const BarCodeType &t : ElBarcodeStyle::barcodeTypes())
            if (t.codeType == bar->codeType)
                kind = t.codeName;
    } else if (const auto *qr = el.styleAs<ElQRCodeStyle>()) {
        for (const BarCodeType &t : ElQRCodeStyle::barCodeTypes())
            if (t.codeType == qr->qrType)
                kind = t.codeName;
    }
    // The kind alone is the name unless the element has both source type 1 and a column index.
    const std::optional<int> column = el.style->excelIndex;
    if (el.state.sourceType != 1 || !column)
        return kind;
    const QString title = el.style->excelTitle.value_or(QString());
    return I18n::tr(QStringLiteral("printCodeNoticeCode"), {kind, title.isEmpty() ? columnLetters(*column) : title});
}

QString line(const PrintCodeNotice::Code &code)
{
    switch (code.outcome) {
    case Outcome::noData: return I18n::tr(QStringLiteral("printCodeNoticeNoData"), {code.name});
    case Outcome::offLabel: return I18n::tr(QStringLiteral("printCodeNoticeOffLabel"), {code.name});
    case Outcome::changed: return I18n::tr(QStringLiteral("printCodeNoticeCodeChanged"), {code.name});
    }
    return code.name;
}

} // namespace

QString PrintCodeNotice::text() const
{
    if (isEmpty())
        return QString();
    QStringList lines;
    lines << (labels == 1 ? I18n::tr(QStringLiteral("printCodeNoticeLabel"))
                          : I18n::tr(QStringLiteral("printCodeNoticeLabels"), {QString::number(labels)}));
    for (const Row &row : first) {
        QStringList codes;
        for (const Code &code : row.codes)
            codes << line(code);
        lines << I18n::tr(QStringLiteral("printCodeNoticeRow"), {QString::number(row.row), codes.join(QStringLiteral("; "))});
    }
    // rows counts every affected row while first stops at kRowsNamed: with 8 rows and 5 named, the
    // last line speaks of 3 more.
    const int more = rows - int(first.size());
    if (more == 1)
        lines << I18n::tr(QStringLiteral("printCodeNoticeOneMoreRow"));
    else if (more > 1)
        lines << I18n::tr(QStringLiteral("printCodeNoticeMoreRows"), {QString::number(more)});
    return lines.join(QLatin1Char('\n'));
}

PrintCodeNotice PrintCodeNotice::of(const PrintTask &task)
{
    PrintCodeNotice notice;
    // Looked up before the task is copied, so a template without codes costs no copy and no page
    // walk.
    const bool hasCode = std::any_of(task.templ.elements.begin(), task.templ.elements.end(), [](const TElement &e) {
        return e.elementType() == ElementType::barcode || e.elementType() == ElementType::qr;
    });
    if (!hasCode)
        return notice;
    // showPage and the refresh change the template they work on, so they get a copy and the
    // caller's task stays on its page.
    PrintTask probe = task;
    const PageRefresh refresh(probe.templ);
    const int copies = std::max(1, probe.copies);
    const QSizeF label(probe.templ.width * ScreenUtils::widgetRatio(), probe.templ.height * ScreenUtils::widgetRatio());
    // The user looks the rows up in the spreadsheet: its titles take its first row.
    const int titleRows = probe.templ.hasExcel() && probe.templ.excelFirstRowAsHeader.value_or(false) ? 1 : 0;
    // Pages count from 1, the indexes handed to the elements from 0. A range that ends before it
    // starts gives an empty notice.
    for (int page = std::max(1, probe.startPage); page <= probe.endPage; ++page) {
        const int index = page - 1;
        probe.showPage(index);
        refresh.apply(probe.templ, index);
        QList<Code> codes;
        for (TElement &e : probe.templ.elements) {
            const ElementType kind = e.elementType();
            if ((kind != ElementType::barcode && kind != ElementType::qr) || e.showsNothingOn(index))
                continue;
            Result<ElDataPtr> el = PrintRender::convertForPage(e, index);
            if (!el)
                continue;
            if (const std::optional<Outcome> outcome = outcomeOf(**el, label))
                codes << Code{nameOf(**el), *outcome};
        }
        if (codes.isEmpty())
            continue;
        // Counted once per page however many codes are affected: two such codes on a page printed
        // 3 times add 3 labels and 1 row.
        notice.labels += copies;
        ++notice.rows;
        // With a title row in the sheet, page 1 is named as row 2. Later rows still count above
        // but are not kept.
        if (notice.first.size() < kRowsNamed)
            notice.first << Row{page + titleRows, codes};
    }
    return notice;
}

void confirmCodeNotice(QWidget *context, const PrintTask &task, std::function<void()> print)
{
    const PrintCodeNotice notice = PrintCodeNotice::of(task);
    // Nothing to report means no dialog: print then runs before this function returns, otherwise
    // only from the right button.
    if (notice.isEmpty()) {
        print();
        return;
    }
    AlertDialogOptions options;
    options.leftButtonText = I18n::tr(QStringLiteral("printCodeNoticeBack"));
    options.rightButtonText = I18n::tr(QStringLiteral("print"));
    // Tied to context, so a dialog answered after that widget has gone starts no print.
    options.rightButtonCallBack = whileAlive(context, [print] { print(); });
    showAlertDialog(context, I18n::tr(QStringLiteral("printCodeNoticeTitle")), notice.text(), options);
}
