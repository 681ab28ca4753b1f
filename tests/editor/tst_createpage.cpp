/*
 * Drives the template creation page through its pickers, name field and buttons, then checks the
 * template set it writes, the toasts it raises and the size presets it stores. The tests share one
 * window, one settings folder and a list filled by the creation event, and init() resets the
 * presets, toasts and list before each test. A page opened with a null set builds a new one and
 * announces it, while a page given a set writes into that set on confirm. Pickers work in
 * millimetres and sets hold 8 units per millimetre, so a picker value of 50 is expected as 400.
 */
#include "editor/CreateTemplatePage.h"

#include "EnglishTable.h"
#include "TestPaths.h"
#include "TypeText.h"

#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Joins message and colour of the toasts still showing, such as "text@99000000", with "|" between
// several. One comparison therefore checks wording, colour and count together, and an empty string
// means no toast. Toasts already dismissing are skipped, so one on its way out doesn't count.
QString toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message() + QStringLiteral("@") + QString::number(box->color().rgba(), 16);
    return texts.join(QLatin1Char('|'));
}

// Deletes at once instead of through deleteLater(), so the boxes are gone when this returns and a
// following toastsShown() can't pick them up. findChildren() returns its own list, so deleting
// children while looping doesn't disturb it.
void clearToasts(QWidget *window)
{
    for (ToastBox *box : window->findChildren<ToastBox *>())
        delete box;
}

// Builds the list through TemplateInfo's own toJson(), so the fixture follows the format that
// storedPresets() reads back. Order and duplicates are kept as given.
Json presets(std::initializer_list<std::pair<int, int>> sizes)
{
    Json list = Json::array();
    for (auto [w, h] : sizes)
        list.push_back(TemplateInfo{w, h, 0, QStringLiteral("n")}.toJson());
    return list;
}

// Reads the sizes back in stored order. Missing or unparsable text gives an empty list, and an
// entry fromJson() can't read is skipped, so a bad entry shows up as a shorter list in the
// comparison.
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
    // With the old text selected, the first key replaces it. Without this, typing 72 would add
    // digits to the number already there.
    picker->controller()->selectAll();
    QTest::keyClicks(picker->controller(), text);
}

} // namespace

class TestCreatePage : public QObject {
    Q_OBJECT

    QTemporaryDir _prefs;
    std::unique_ptr<QWidget> _window;
    QList<SharedTemplateSet> _created;
    // Declared last, so it is destroyed first, while the _created list its callback appends to
    // still exists.
    EventSubscription _sub;

private slots:
    void initTestCase()
    {
        // The limit tests compare toasts with literal English sentences, so the table has to be
        // loaded before a page is built.
        QVERIFY(useEnglishTable());
        ScreenUtils::init(1.0);
        // Settings go to a temporary folder that is removed with this object, so stored presets
        // neither come from nor reach the user's own settings.
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        _window = std::make_unique<QWidget>();
        _window->resize(1200, 800);
        _window->show();
        setToastContext(_window.get());
        _sub = EventBusExt::getDefault().listen<CreateTemplatePageEvent>(
            nullptr, [this](const CreateTemplatePageEvent &e) { _created << e.set; });
    }

    // Qt Test calls this before each test function and again before each data row, so presets,
    // toasts and events from one row can't leak into the next.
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
        // Lets any queued delivery of the creation event run before _created is counted.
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
        // The page was never shown, so isVisible() would be false regardless. isVisibleTo() asks
        // whether the section would appear if the page did.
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
        // Raises the gap from its default 2 to 3 while the row is visible, which is where the 3 *
        // 8 checked below comes from.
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
        // 19 letters and one emoji make 20 characters but 21 UTF-16 units, so a limit counted in
        // QString units would cut the emoji's surrogate pair. The "t" typed after it is the 21st
        // character and must be dropped.
        const QString name = QStringLiteral("abcdefghijklmnopqrs\U0001F600");
        typeText(page.nameField(), name + QStringLiteral("t"));
        page.confirm();
        QCOMPARE(page.templateSet().name, name);
    }

    // Each picker with a limit, given a number at or beyond it, then the button pressed with
    // the mouse while the field still holds what was typed: the page's own messages, and
    // nothing out of range reaches the set.
    void pickersAtTheirLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // Passed on to replaceText() to choose how the value enters the field. In the two columns
        // that follow, an empty string means that no toast is expected at that moment.
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("atTheButton");
        // The suffixes match what toastsShown() appends, colour as alpha, red, green, blue in hex:
        // translucent black while typing, opaque red for a refusal at the button.
        const QString neutral = QStringLiteral("@99000000");
        const QString error = QStringLiteral("@fff56c6c");
        const QString width = QStringLiteral("The label width must be within 1~300");
        const QString height = QStringLiteral("The label height must be within 1~300");
        QTest::newRow("a typed width of 0") << "width" << "0" << false << width + neutral << width + error;
        QTest::newRow("a typed height of 0") << "height" << "0" << false << height + neutral << height + error;
        // Refused in the field, which says its range rather than keeping a shorter number.
        QTest::newRow("a width above 300 is refused in the field")
            << "width" << "400" << true << QStringLiteral("Enter a whole number from 1 to 300") + neutral << QString();
        // Zero columns raises nothing while it is typed, unlike a zero width or height, and is
        // reported when the button is pressed.
        QTest::newRow("a typed column count of 0") << "columns" << "0" << false << QString()
                                                   << QStringLiteral("The number of labels per row must be at least 1") + error;
        // No more digits bring them back into the range: the field refuses them as it is
        // typed or pasted into, and says its range.
        QTest::newRow("an x offset below -10 is refused where it is set")
            << "x" << "-11" << true << QStringLiteral("Enter a whole number from -10 to 10") + neutral << QString();
        QTest::newRow("a y offset below -10 is refused where it is set")
            << "y" << "-15" << true << QStringLiteral("Enter a whole number from -10 to 10") + neutral << QString();
    }
    void pickersAtTheirLimits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, whileTyping);
        QFETCH(QString, atTheButton);
        // 400 by 240 is exactly 50 by 30 mm, so rows where the button raises no toast can save and
        // still leave the same numbers. A width such as 407 would be rounded to 400 and break the
        // comparison.
        TemplateSet set = TemplateSet::create(1765800000001, QStringLiteral("Edges"), 400, 240, 1, 1);
        // Copied before the page receives the address of set, because confirming writes through
        // that pointer.
        const TemplateSet before = set;
        CreateTemplatePage page(&set, _window.get());
        page.show();
        _window->activateWindow();
        // A widget gets keyboard focus only in an active window, so the focus check below would
        // time out without this wait.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        const QMap<QString, DesktopNumberPicker *> pickers{{"width", page.widthPicker()},
                                                           {"height", page.heightPicker()},
                                                           {"columns", page.columnsPicker()},
                                                           {"x", page.xOffsetPicker()},
                                                           {"y", page.yOffsetPicker()}};
        DesktopNumberPicker *picker = pickers.value(field);
        QLineEdit *text = picker->controller();
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        replaceText(text, typed, pasted);
        QCOMPARE(toastsShown(_window.get()), whileTyping);
        // The preview must stay at the set's 50 by 30 mm whatever was entered, so a refused number
        // never reaches the drawing.
        QCOMPARE(page.previewWidthMM(), 50);
        QCOMPARE(page.previewHeightMM(), 30);
        // Removes the typing message so that the next comparison sees just what the button raised.
        clearToasts(_window.get());

        QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
        QCOMPARE(toastsShown(_window.get()), atTheButton);
        QCOMPARE(set.width, before.width);
        QCOMPARE(set.height, before.height);
        const Template &t = set.templates.front();
        const Template &was = before.templates.front();
        QCOMPARE(t.width, was.width);
        QCOMPARE(t.height, was.height);
        QCOMPARE(t.colNum, was.colNum);
        QCOMPARE(t.leftOffset, was.leftOffset);
        QCOMPARE(t.topOffset, was.topOffset);
    }

    // Offsets that would leave the labels' page no size: refused where they are set, and a
    // label made smaller than an offset already set is refused at the button.
    void offsetsMustLeaveAPage()
    {
        const QString noPage = QStringLiteral("The offset is larger than the label: nothing would be left to print");
        // 40 units are 5 mm. An offset of -4 leaves 1 mm and is accepted, while -5 would leave
        // nothing, so the fifth press is refused and the picker stays at -4.
        TemplateSet set = TemplateSet::create(1765800000002, QStringLiteral("Small"), 40, 40, 1, 1);
        CreateTemplatePage page(&set, _window.get());
        page.show();
        for (int i = 0; i < 4; ++i)
            page.xOffsetPicker()->minus();
        QCOMPARE(page.xOffsetPicker()->value(), -4);
        QVERIFY(toastsShown(_window.get()).isEmpty());
        page.xOffsetPicker()->minus();
        QCOMPARE(page.xOffsetPicker()->value(), -4);
        QCOMPARE(toastsShown(_window.get()), noPage + QStringLiteral("@99000000"));
        clearToasts(_window.get());
        // This confirm succeeds and stores -4 * 8 = -32, which sets up the second half: an offset
        // already saved against a label that then shrinks.
        page.confirm();
        QCOMPARE(set.templates.front().leftOffset, -32);

        // A 3 mm width is within the picker's own range, but with the -4 offset it leaves no page.
        // The refusal must leave both the width of 40 and the offset of -32 as they were.
        typeInto(page.widthPicker(), QStringLiteral("3"));
        clearToasts(_window.get());
        page.confirm();
        QCOMPARE(toastsShown(_window.get()), noPage + QStringLiteral("@fff56c6c"));
        QCOMPARE(set.width, 40);
        QCOMPARE(set.templates.front().leftOffset, -32);
    }

    void invalidNameIsRefused()
    {
        CreateTemplatePage page(nullptr, _window.get());
        // The slash makes the name invalid. The refusal has to leave the default name in the set
        // and send no creation event.
        page.nameField()->setText(QStringLiteral("a/b"));
        page.confirm();
        QVERIFY(!toastsShown(_window.get()).isEmpty());
        QCOMPARE(page.templateSet().name, I18n::tr(QStringLiteral("titleNewModule")));
        QVERIFY(_created.isEmpty());
    }

    void presetsAreKeptNewestFirst()
    {
        // Six stored entries, the last a repeat of 20 x 20, to show that the page takes the first
        // four.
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
        // The confirmed size goes in front of the four the page had loaded, giving five. 50 x 50
        // and the repeated 20 x 20 were never loaded, so this save drops them.
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{60, 40}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}));
        {
            // The same size again moves to the front instead of repeating.
            CreateTemplatePage page(nullptr, _window.get());
            page.applyPreset(TemplateInfo{30, 30, 0, {}});
            page.confirm();
            QCOMPARE(page.templateSet().width, 240);
        }
        // Of the five stored, the page loaded the first four, so 40 x 40 is gone. 30 x 30 was
        // among the four and moves to the front, leaving four entries.
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{30, 30}, {60, 40}, {10, 10}, {20, 20}}));
        {
            CreateTemplatePage page(nullptr, _window.get());
            page.removePreset(TemplateInfo{60, 40, 0, {}});
            QCOMPARE(page.presetChips().size(), 3);
        }
        // Removing a preset is stored straight away, without a confirm.
        QCOMPARE(storedPresets(), (QList<std::pair<int, int>>{{30, 30}, {10, 10}, {20, 20}}));
    }

    void unreadablePresetsAreIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("an object, not a list") << QStringLiteral("{\"width\":1}");
        // The first entry lacks a height and the second has its width as text. The array itself
        // parses, so each entry has to be rejected separately.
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
        // Nothing was confirmed, so opening and closing the page is enough to replace unreadable
        // text with an empty list.
        QCOMPARE(SpUtils::getCreateTemplates().value_or(QString()), QStringLiteral("[]"));
    }

    void editingKeepsTheSetAndShowsOffsets()
    {
        // Neither size is a whole number of millimetres: 407 / 8 is shown as 50 and 243 / 8 as 30,
        // so saving rewrites them as 400 and 240. The margin of 24 and offset of 16 are exact and
        // must survive unchanged.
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
        // Editing an existing set sends no creation event, unlike confirming a page opened with a
        // null set.
        QVERIFY(_created.isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in
// declaration order. The moc include after it is required because a class with Q_OBJECT is defined
// in this source file.
QTEST_MAIN(TestCreatePage)
#include "tst_createpage.moc"
