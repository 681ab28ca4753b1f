#include "editor/CreateTemplatePage.h"

#include "TypeText.h"

#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message() + QStringLiteral("@") + QString::number(box->color().rgba(), 16);
    return texts.join(QLatin1Char('|'));
}

void clearToasts(QWidget *window)
{
    for (ToastBox *box : window->findChildren<ToastBox *>())
        delete box;
}

Json presets(std::initializer_list<std::pair<int, int>> sizes)
{
    Json list = Json::array();
    for (auto [w, h] : sizes)
        list.push_back(TemplateInfo{w, h, 0, QStringLiteral("n")}.toJson());
    return list;
}

QList<std::pair<int, int>> storedPresets()
{
    QList<std::pair<int, int>> out;
    const Result<Json> json = parseJson(SpUtils::getCreateTemplates().value_or(QString()).toUtf8());
    if (json && json->is_array())
        for (const Json &e : *json)
            if (auto p = TemplateInfo::fromJson(e))
                out << std::pair{p->width, p->height};
    return out;
}

// Types a value into a picker as a user does and leaves the field.
void typeInto(DesktopNumberPicker *picker, const QString &text)
{
    picker->controller()->setFocus();
    picker->controller()->selectAll();
    QTest::keyClicks(picker->controller(), text);
}

} // namespace

class TestCreatePage : public QObject {
    Q_OBJECT

    QTemporaryDir _prefs;
    std::unique_ptr<QWidget> _window;
    QList<SharedTemplateSet> _created;
    EventSubscription _sub;

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        _window = std::make_unique<QWidget>();
        _window->resize(1200, 800);
        _window->show();
        setToastContext(_window.get());
        _sub = EventBusExt::getDefault().listen<CreateTemplatePageEvent>(
            nullptr, [this](const CreateTemplatePageEvent &e) { _created << e.set; });
    }

    void init()
    {
        SpUtils::saveCreateTemplates(QString());
        clearToasts(_window.get());
        _created.clear();
    }

    void defaultsMakeA50By30Template()
    {
        CreateTemplatePage page(nullptr, _window.get());
        page.confirm();
        QCoreApplication::processEvents();
        const TemplateSet &set = page.templateSet();
        QCOMPARE(set.width, 400);
        QCOMPARE(set.height, 240);
        QCOMPARE(set.name, I18n::tr(QStringLiteral("titleNewModule")));
        const Template &t = set.templates.front();
        QCOMPARE(t.width, 400);
        QCOMPARE(t.colNum, 1);
        QCOMPARE(t.colMargin, 16);
        QCOMPARE(t.topOffset, 0);
        QCOMPARE(t.leftOffset, 0);
        QCOMPARE(t.shapeType, 0);
        QCOMPARE(_created.size(), 1);
        QCOMPARE(_created.front()->id, set.id);
        QCOMPARE(_created.front()->width, 400);
        QVERIFY(!page.offsetSection()->isVisibleTo(&page));
    }

    void sizesColumnsAndShapeAreWritten()
    {
        CreateTemplatePage page(nullptr, _window.get());
        page.show();
        page.widthPicker()->add();
        typeInto(page.heightPicker(), QStringLiteral("72"));
        QVERIFY(!page.gapRow()->isVisibleTo(&page));
        page.columnsPicker()->add();
        QVERIFY(page.gapRow()->isVisibleTo(&page));
        page.gapPicker()->add();
        page.columnsPicker()->minus();
        // The gap disappears with one label per row, but its last value is still written.
        QVERIFY(!page.gapRow()->isVisibleTo(&page));
        page.setShapeKind(2);
        page.nameField()->setText(QStringLiteral("Shelf"));
        page.confirm();
        const TemplateSet &set = page.templateSet();
        QCOMPARE(set.width, 51 * 8);
        QCOMPARE(set.height, 72 * 8);
        QCOMPARE(set.name, QStringLiteral("Shelf"));
        QCOMPARE(set.templates.front().colNum, 1);
        QCOMPARE(set.templates.front().colMargin, 3 * 8);
        QCOMPARE(set.templates.front().shapeType, 2);
        QCOMPARE(page.previewWidthMM(), 51);
        QCOMPARE(page.previewHeightMM(), 72);
    }

    // The name's limit of 20 counts an emoji as one character and never cuts one in half.
    void nameKeepsWholeCharacters()
    {
        CreateTemplatePage page(nullptr, _window.get());
        page.show();
        page.nameField()->setFocus();
        page.nameField()->selectAll();
        const QString name = QStringLiteral("abcdefghijklmnopqrs\U0001F600");
        typeText(page.nameField(), name + QStringLiteral("t"));
        page.confirm();
        QCOMPARE(page.templateSet().name, name);
    }

    void sidesStayInRange_data()
    {
        QTest::addColumn<bool>("width");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expectedMM");
        QTest::newRow("a typed width of 0 becomes 1 when the field is left") << true << QStringLiteral("0") << 1;
        QTest::newRow("a typed height of 0 becomes 1 when the field is left") << false << QStringLiteral("0") << 1;
        QTest::newRow("a width above 300 is refused while typing") << true << QStringLiteral("301") << 30;
        QTest::newRow("a height of 300 is taken") << false << QStringLiteral("300") << 300;
    }
    void sidesStayInRange()
    {
        QFETCH(bool, width);
        QFETCH(QString, typed);
        QFETCH(int, expectedMM);
        CreateTemplatePage page(nullptr, _window.get());
        page.show();
        _window->activateWindow();
        DesktopNumberPicker *picker = width ? page.widthPicker() : page.heightPicker();
        typeInto(picker, typed);
        page.nameField()->setFocus();
        QTRY_VERIFY(!picker->controller()->hasFocus());
        page.confirm();
        QVERIFY(toastsShown(_window.get()).isEmpty());
        QCOMPARE(width ? page.templateSet().width : page.templateSet().height, expectedMM * 8);
        QCOMPARE(width ? page.previewWidthMM() : page.previewHeightMM(), expectedMM);
    }

    void invalidNameIsRefused()
    {
        CreateTemplatePage page(nullptr, _window.get());
        page.nameField()->setText(QStringLiteral("a/b"));
        page.confirm();
        QVERIFY(!toastsShown(_window.get()).isEmpty());
        QCOMPARE(page.templateSet().name, I18n::tr(QStringLiteral("titleNewModule")));
        QVERIFY(_created.isEmpty());
    }

    void presetsAreKeptNewestFirst()
    {
        SpUtils::saveCreateTemplates(QString::fromUtf8(
            dumpJson(presets({{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}, {20, 20}}))));
        {
            CreateTemplatePage page(nullptr, _window.get());
            QCOMPARE(page.presetChips().size(), 4);
            QCOMPARE(page.presetChips().front()->text(), QStringLiteral("10 x 10"));
            typeInto(page.widthPicker(), QStringLiteral("60"));
            typeInto(page.heightPicker(), QStringLiteral("40"));
            page.confirm();
        }
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{60, 40}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}));
        {
            // The same size again moves to the front instead of repeating.
            CreateTemplatePage page(nullptr, _window.get());
            page.applyPreset(TemplateInfo{30, 30, 0, {}});
            page.confirm();
            QCOMPARE(page.templateSet().width, 240);
        }
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{30, 30}, {60, 40}, {10, 10}, {20, 20}}));
        {
            CreateTemplatePage page(nullptr, _window.get());
            page.removePreset(TemplateInfo{60, 40, 0, {}});
            QCOMPARE(page.presetChips().size(), 3);
        }
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{30, 30}, {10, 10}, {20, 20}}));
    }

    void unreadablePresetsAreIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("an object, not a list") << QStringLiteral("{\"width\":1}");
        QTest::newRow("entries missing keys or of the wrong kind")
            << QStringLiteral("[{\"width\":5},{\"width\":\"5\",\"height\":5,\"paperType\":0,\"name\":\"x\"}]");
    }
    void unreadablePresetsAreIgnored()
    {
        QFETCH(QString, stored);
        SpUtils::saveCreateTemplates(stored);
        {
            CreateTemplatePage page(nullptr, _window.get());
            QCOMPARE(page.presetChips().size(), 0);
        }
        QCOMPARE(SpUtils::getCreateTemplates().value_or(QString()), QStringLiteral("[]"));
    }

    void editingKeepsTheSetAndShowsOffsets()
    {
        TemplateSet set = TemplateSet::create(1765800000000, QStringLiteral("Stored"), 407, 243, 1, 1);
        set.templates.front().colNum = 2;
        set.templates.front().colMargin = 24;
        set.templates.front().leftOffset = 16;
        CreateTemplatePage page(&set, _window.get());
        page.show();
        QVERIFY(page.offsetSection()->isVisibleTo(&page));
        QCOMPARE(page.widthPicker()->value(), 50);
        QCOMPARE(page.gapPicker()->value(), 3);
        QCOMPARE(page.confirmButton()->text(), I18n::tr(QStringLiteral("save")));
        // A negative offset is reached with the minus button.
        for (int i = 0; i < 3; ++i)
            page.yOffsetPicker()->minus();
        page.confirm();
        QCOMPARE(set.width, 400);
        QCOMPARE(set.height, 240);
        QCOMPARE(set.name, QStringLiteral("Stored"));
        QCOMPARE(set.templates.front().topOffset, -24);
        QCOMPARE(set.templates.front().leftOffset, 16);
        QCOMPARE(set.templates.front().colMargin, 24);
        QVERIFY(_created.isEmpty());
    }
};

QTEST_MAIN(TestCreatePage)
#include "tst_createpage.moc"
