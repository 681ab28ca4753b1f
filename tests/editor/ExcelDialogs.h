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

#include "../EnglishTable.h"
#include "../library/LibraryStoreFixture.h"
#include "elements/TemplateWriteBack.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "storage/SpUtils.h"

#include <QLabel>
#include <QFuture>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// An editor page's spreadsheet dialogs, reached and driven as a user does.
namespace ExcelDialogs {

// A library, data folders and preferences of the test's own under home, the English
// table, and every set counting as saved.
inline void setUpEnglishHome(const QTemporaryDir &home)
{
    QVERIFY(home.isValid());
    StoreFixture::isolateHome(home);
    QVERIFY(useEnglishTable());
    QVERIFY(FileUtils::init().ok());
    QVERIFY(SpUtils::init(home.filePath(QStringLiteral("prefs"))).ok());
    ScreenUtils::init(1.0);
    TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
}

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

// The text of the message box on top, "" when none is open.
inline QString alertText(QWidget *window)
{
    const DialogLayer *dialog = topDialog(window);
    const QLabel *text = dialog ? dialog->findChild<QLabel *>(QStringLiteral("alertText")) : nullptr;
    return text ? text->text() : QString();
}

inline ToastBox *lastToast()
{
    const QList<ToastBox *> live = ToastBox::live();
    return live.isEmpty() ? nullptr : live.back();
}

// The page's set as a save writes it, its pages counted as the save before printing does.
inline TemplateSet savedSet(TemplatePage *page)
{
    TemplateSet copy = page->templateSet();
    (void)TemplateUtils::saveElWidgets2TemplateSet(copy, page->canvas()->elements(), page->canvas()->origin());
    copy.pageSize = page->pageCount();
    return copy;
}

// The page's template as it is stored, less the composed part texts worked out on showing.
inline QByteArray storedTemplate(TemplatePage *page)
{
    static const QRegularExpression composed(QStringLiteral("\"changeContent\":\"[^\"]*\","));
    return QString::fromUtf8(dumpJson(savedSet(page).templates.front().toJson())).remove(composed).toUtf8();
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
