#pragma once

#include "canvas/EditCanvas.h"
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefreshPath.h"
#include "editor/TemplatePage.h"
#include "model/I18n.h"
#include "model/TemplateSet.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QFuture>
#include <QTest>

#include <memory>

// An editor page's spreadsheet dialogs, reached and driven as a user does.
namespace ExcelDialogs {

inline TemplateSet labelSet(qint64 id, const QString &name)
{
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    set.templates.push_back(Template::create(id, 400, 240, id, id));
    return set;
}

// The page of the set in a window of its own that shows the toasts: shown, its elements on
// the canvas, with the keyboard focus.
inline void openPage(std::unique_ptr<QWidget> &window, TemplatePage *&page, const TemplateSet &set)
{
    window = std::make_unique<QWidget>();
    window->resize(1500, 900);
    setToastContext(window.get());
    page = new TemplatePage(set, window.get());
    page->resize(1500, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(!page->canvas()->elements().empty());
    page->setFocus();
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

// Reads the bound file again as a user does: the navigator's "Refresh" link, then the
// dialog's Refresh button; waits until that dialog has gone.
inline void refreshFromTheLink(TemplatePage *page, QWidget *window)
{
    QLabel *link = refreshLink(page);
    QVERIFY(link);
    emit link->linkActivated(QStringLiteral("#"));
    QTRY_VERIFY(topDialog(window) && topDialog(window)->findChild<ExcelRefreshPath *>());
    QTest::mouseClick(topDialog(window)->findChild<ExcelRefreshPath *>()->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(!topDialog(window) || !topDialog(window)->findChild<ExcelRefreshPath *>());
}

} // namespace ExcelDialogs
