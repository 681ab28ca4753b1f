#pragma once

#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "editor/TemplatePage.h"
#include "model/I18n.h"
#include "model/TemplateSet.h"
#include "ui/Dialogs.h"

#include <QLabel>
#include <QFuture>
#include <QTest>

// An editor page's spreadsheet dialogs, reached and driven as a user does.
namespace ExcelDialogs {

inline TemplateSet labelSet(qint64 id, const QString &name)
{
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    set.templates.push_back(Template::create(id, 400, 240, id, id));
    return set;
}

// Every set counts as saved: the save road asks no folder.
inline void everySetSaved()
{
    TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
}

inline DialogLayer *topDialog(QWidget *window)
{
    const QList<DialogLayer *> open = DialogLayer::openDialogs(window);
    return open.isEmpty() ? nullptr : open.back();
}

inline ExcelImportPage *importPage(QWidget *window)
{
    DialogLayer *dialog = topDialog(window);
    return dialog ? dialog->findChild<ExcelImportPage *>() : nullptr;
}

// Double-clicks the row of the file at index, as a user opening it.
inline void doubleClickFile(ExcelImportPage *page, int index)
{
    QWidget *row = page->fileRow(index * 2); // rows and dividers alternate
    QVERIFY(row);
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
}

inline void clickColumn(ExcelDetailPage *grid, int column, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(grid->columnHeader(), Qt::LeftButton, mods, grid->columnHeaderRect(column).center());
}

// The navigator's "Refresh" link.
inline QLabel *refreshLink(const TemplatePage *page)
{
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text().contains(I18n::tr(QStringLiteral("refreshData"))) && label->text().contains(QLatin1String("href")))
            return label;
    return nullptr;
}

} // namespace ExcelDialogs
