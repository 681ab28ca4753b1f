#include "PrintCodeNotice.h"

#include "PrintRender.h"
#include "PrintTask.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/PageRefresh.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"

#include <QWidget>

#include <algorithm>

namespace {

enum class CodeOutcome { asData, placeholder, changed };

CodeOutcome outcomeOf(ElData &el)
{
    if (auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
        const QString text = el.content.currentText();
        if (el.content.isEmpty() || !TemplateUtils::checkBarContent(el, text))
            return CodeOutcome::placeholder;
        getChangedContent(*bar, text);
        return bar->contentState == 1 ? CodeOutcome::changed : CodeOutcome::asData;
    }
    if (auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
        if (qr->qrType == ElQRCodeStyle::kTemplateQR)
            return CodeOutcome::asData;
        const QString text = qr->getContent(el.content.currentText(), el.content.pageIndex);
        return el.content.isEmpty() || !TemplateUtils::checkBarContent(el, text) ? CodeOutcome::placeholder
                                                                                 : CodeOutcome::asData;
    }
    return CodeOutcome::asData;
}

QString rowList(const PrintCodeNotice::Rows &rows)
{
    QStringList names;
    for (int row : rows.first)
        names << QString::number(row);
    const QString list = names.join(QStringLiteral(", "));
    if (rows.count > rows.first.size())
        return I18n::tr(QStringLiteral("printCodeNoticeMore"), {list, QString::number(rows.count - rows.first.size())});
    return list;
}

void add(PrintCodeNotice::Rows &rows, int row, int copies)
{
    rows.labels += copies;
    ++rows.count;
    if (rows.first.size() < PrintCodeNotice::kRowsNamed)
        rows.first << row;
}

} // namespace

QString PrintCodeNotice::text() const
{
    QStringList lines;
    if (placeholder.count > 0)
        lines << I18n::tr(QStringLiteral("printCodeNoticePlaceholder"),
                          {QString::number(placeholder.labels), rowList(placeholder)});
    if (changed.count > 0)
        lines << I18n::tr(QStringLiteral("printCodeNoticeChanged"), {QString::number(changed.labels), rowList(changed)});
    return lines.join(QLatin1Char('\n'));
}

PrintCodeNotice PrintCodeNotice::of(const PrintTask &task)
{
    PrintCodeNotice notice;
    const bool hasCode = std::any_of(task.templ.elements.begin(), task.templ.elements.end(), [](const TElement &e) {
        return e.elementType() == ElementType::barcode || e.elementType() == ElementType::qr;
    });
    if (!hasCode)
        return notice;
    PrintTask probe = task;
    const PageRefresh refresh(probe.templ);
    const int copies = std::max(1, probe.copies);
    // The user looks the rows up in the spreadsheet: its titles take its first row.
    const int titleRows = probe.templ.hasExcel() && probe.templ.excelFirstRowAsHeader.value_or(false) ? 1 : 0;
    for (int page = std::max(1, probe.startPage); page <= probe.endPage; ++page) {
        const int index = page - 1;
        probe.showPage(index);
        refresh.apply(probe.templ, index);
        bool placeholder = false, changed = false;
        for (TElement &e : probe.templ.elements) {
            const ElementType kind = e.elementType();
            if ((kind != ElementType::barcode && kind != ElementType::qr) || e.showsNothingOn(index))
                continue;
            Result<ElDataPtr> el = PrintRender::convertForPage(e, index);
            if (!el)
                continue;
            const CodeOutcome outcome = outcomeOf(**el);
            placeholder = placeholder || outcome == CodeOutcome::placeholder;
            changed = changed || outcome == CodeOutcome::changed;
        }
        // A label with a sample code is named once, under the sample code.
        if (placeholder)
            add(notice.placeholder, page + titleRows, copies);
        else if (changed)
            add(notice.changed, page + titleRows, copies);
    }
    return notice;
}

void confirmCodeNotice(QWidget *context, const PrintTask &task, std::function<void()> print)
{
    const PrintCodeNotice notice = PrintCodeNotice::of(task);
    if (notice.isEmpty()) {
        print();
        return;
    }
    AlertDialogOptions options;
    options.leftButtonText = I18n::tr(QStringLiteral("printCodeNoticeBack"));
    options.rightButtonText = I18n::tr(QStringLiteral("print"));
    options.rightButtonCallBack = whileAlive(context, [print] { print(); });
    showAlertDialog(context, I18n::tr(QStringLiteral("printCodeNoticeTitle")), notice.text(), options);
}
