// Closing the window or a tab while a print run sends its sections: the run stops at a
// section as Escape stops it, what went out is recorded, and then the close goes on. The
// queue is a CUPS scheduler of the test's own that holds every job (tests/OwnCupsServer.h);
// the record is read with sqlite3.
#include "../library/EditorHome.h"
#include "MainWindowKit.h"
#include "OwnCupsServer.h"

#include "account/ApplicationServices.h"
#include "appservices/LangUtil.h"
#include "editor/TemplatePage.h"
#include "elements/FontRegistry.h"
#include "model/ElTextStyle.h"
#include "panels/Glyphs.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "print/PrintPage.h"
#include "print/PrintRun.h"
#include "shell/MainTitleBar.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace StoreFixture;

namespace {

// 50 × 30 mm with a remembered serial number: picture sections of 30 labels.
TemplateSet serialSet(qint64 id, const QString &name)
{
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    Template t = Template::create(id, 400, 240, id, id);
    TElement e;
    e.id = id + 1;
    e.type = int(ElementType::text);
    e.startX = 16;
    e.startY = 16;
    e.width = 300;
    e.height = 80;
    ElTextStyle style;
    style.fontSize = 28;
    e.style = style.toStyle();
    CustomData serial = CustomData::create();
    serial.from = CustomData::kSerial;
    serial.content = QStringLiteral("1");
    serial.length = 1;
    e.contents = {Content{std::nullopt, std::vector<CustomData>{serial}}};
    t.elements = {e};
    t.rememberSn = true;
    set.templates = {t};
    return set;
}

QString sqlite(const QString &query)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {TemplateDbHelper::getInstance().databaseFile(), query});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestPrintClose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void closeDuringARunStopsItAtASection_data();
    void closeDuringARunStopsItAtASection();

private:
    std::unique_ptr<OwnCupsServer> _cups;
    QTemporaryDir _home;
    std::unique_ptr<QWidget> _unused;
    MainPage *_window = nullptr;
    QList<int> _exits;
    qint64 _id = 1766100000000;
};

void TestPrintClose::initTestCase()
{
    // No limit: the stopped queue keeps every job the run sent.
    _cups = std::make_unique<OwnCupsServer>(0);
    if (!_cups->ready())
        QSKIP(qPrintable(_cups->whyNot()));
    qputenv("CUPS_SERVER", _cups->server().toUtf8());
    const QString started = startEditorHome(_home, _unused);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    _unused.reset();
    FontRegistry::initFontManager();
    ApplicationServices::install();
    LangUtil::init(QStringLiteral("en_US"));
    MainPage::setExitHandler([this](int code) { _exits << code; });
    PrinterList::setLister([] {
        return std::optional<std::vector<PrinterRecord>>(
            std::vector<PrinterRecord>{PrinterRecord{OwnCupsServer::queue(), OwnCupsServer::queue(), true, true}});
    });
}

void TestPrintClose::cleanup()
{
    closeWindow(_window);
    settle();
}

void TestPrintClose::closeDuringARunStopsItAtASection_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window manager's close (Alt+F4)") << QStringLiteral("window");
    QTest::newRow("window's close button") << QStringLiteral("button");
    QTest::newRow("tab's close mark") << QStringLiteral("tab");
}

// 300 labels in sections of 30: closing after the first section leaves the queue, one log
// row, the set's print count and its remembered serial agreeing on what went out; then the
// window ends (exit code 0) or the tab goes.
void TestPrintClose::closeDuringARunStopsItAtASection()
{
    QFETCH(QString, how);
    _exits.clear();
    _cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), OwnCupsServer::queue()});
    QVERIFY(_cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), OwnCupsServer::queue(), QStringLiteral("-E"),
                                                     QStringLiteral("-v"), QStringLiteral("file:///dev/null")}));
    QVERIFY(_cups->admin(QStringLiteral("cupsdisable"), {OwnCupsServer::queue()}));

    _window = new MainPage;
    _window->resize(1166, 778);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    installPrintDialog(_window);
    const qint64 id = ++_id;
    const TemplateSet set = serialSet(id, QStringLiteral("Closed ") + how);
    QVERIFY(await(TemplateDbHelper::getInstance().save(set)).ok());
    EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(set)));
    QTRY_VERIFY(_window->templatePage(1));
    TemplatePage *page = _window->templatePage(1);
    QTRY_VERIFY(page->toolbarButton(QStringLiteral("print")));
    QTest::mouseClick(page->toolbarButton(QStringLiteral("print")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_window->findChild<PrintPage *>(), 20000);
    PrintPage *dialog = _window->findChild<PrintPage *>();
    QTRY_COMPARE(dialog->printers().size(), std::size_t(2));
    dialog->selectPrinter(dialog->printers().back());
    dialog->changePrintMode(PrintMode::Picture);
    dialog->fromField()->setText(QStringLiteral("1"));
    dialog->toField()->setText(QStringLiteral("300"));
    int sent = 0;
    connect(dialog->run(), &PrintRun::sectionSent, this, [&sent] { ++sent; });
    dialog->print();
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 1, 60000);
    QVERIFY(currentLoadingLayer());

    if (how == QLatin1String("window"))
        _window->close();
    else if (how == QLatin1String("button"))
        clickThroughWindow(_window->titleBar()->windowButtons().constLast());
    else
        clickThroughWindow(_window->titleBar()->tabItems().at(1)->pageTitle()->closeButton());

    // The run stops and its dialog goes. The serial start moved on and was stored, so the
    // tab holds a change: the close goes on as for any change, with its question.
    QTRY_VERIFY_WITH_TIMEOUT(!_window->findChild<PrintPage *>(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(DialogLayer::openDialogs(_window).size(), 1, 20000);
    QVERIFY(!currentLoadingLayer());
    QCOMPARE(_exits, QList<int>{});
    if (how == QLatin1String("tab")) {
        // "Don't save": the tab goes.
        DialogLayer::openDialogs(_window).constFirst()->close(QVariant(false));
        QTRY_COMPARE(_window->tabCount(), 1);
        QCOMPARE(_exits, QList<int>{});
    } else {
        QVERIFY(_window->quitDialogShowing());
        DialogLayer::openDialogs(_window).constFirst()->close(QVariant(true));
        QTRY_COMPARE(_exits, QList<int>{0});
    }

    const int jobs = _cups->jobCount();
    QVERIFY2(jobs >= 1 && jobs < 10, qPrintable(QString::number(jobs)));
    QCOMPARE(jobs, sent);
    const int labels = 30 * jobs;
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*), max(copy) FROM table_print_log WHERE temp_id = %1").arg(id)),
             QStringLiteral("1|%1").arg(labels));
    QCOMPARE(sqlite(QStringLiteral("SELECT tm_count FROM table_templateSet WHERE id = %1").arg(id)), QString::number(labels));
    const QString templates = sqlite(QStringLiteral("SELECT cast(templates AS text) FROM table_templateSet WHERE id = %1").arg(id));
    const auto start = QRegularExpression(QStringLiteral("\"rememberSnStartIndex\":\\s*(\\d+)")).match(templates);
    QVERIFY2(start.hasMatch(), qPrintable(templates.left(300)));
    QCOMPARE(start.captured(1).toInt(), labels + 1);
}

QTEST_MAIN(TestPrintClose)
#include "tst_printclose.moc"
