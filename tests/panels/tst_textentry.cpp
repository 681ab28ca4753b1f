// The panel beside a text edited in place: it follows the taps of the in-place editor on
// serial-number and quote parts; and the frame's panel rows for text entries.
#include "panels/EditMenuPage.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/TextContentMenu.h"
#include "panels/TextEntryEditMenu.h"

#include "canvas/ActionStack.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElDataFactory.h"
#include "elements/SerialCode.h"
#include "elements/TypedText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765800000500;

CustomData part(int from, const QString &content)
{
    CustomData p = CustomData::create();
    p.from = from;
    p.content = content;
    p.length = int(content.size());
    return p;
}

// The text entry the canvas puts over a text of three parts: "Lot ", a serial and a quote.
ElDataPtr entryOverText(ElDataPtr *textOut = nullptr, qint64 partIds = kSetId + 100)
{
    ElDataPtr text = ElDataFactory::text(10, 10, nullptr, QStringLiteral("Lot "));
    text->content.current->list->front().id = partIds;
    CustomData serial = part(CustomData::kSerial, QStringLiteral("0007"));
    serial.id = partIds + 1;
    CustomData quote = part(CustomData::kQuote, QString());
    quote.id = partIds + 2;
    text->content.current->list->push_back(serial);
    text->content.current->list->push_back(quote);
    if (textOut)
        *textOut = text;
    return ElDataFactory::createElTextData(text, 1, nullptr);
}

CustomData &partAt(const ElDataPtr &el, size_t i) { return (*el->content.current->list)[i]; }

} // namespace

class TestTextEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    TemplateSet _set;
    ActionStack _stack;

    std::shared_ptr<EditBottomMenuParent> holderFor(const ElDataPtr &selected)
    {
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{selected});
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>(std::vector<ElDataPtr>{selected});
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        holder->refresh = [] {};
        return holder;
    }
    TextEntryEditMenu *panelFor(const ElDataPtr &entry)
    {
        auto *panel = new TextEntryEditMenu(_window.get());
        panel->setHolder(holderFor(entry));
        _window->show();
        return panel;
    }
    static void tap(const CustomData &p)
    {
        EventBusExt::getDefault().fire(CustomEditEvent(p));
        // The bus delivers later, and a handler may fire again.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        _set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(400, 800);
        _stack.clear();
    }

    void cleanup() { _window.reset(); }

    // A tap on the serial part shows its start and its settings; a tap into plain text
    // empties the panel again.
    void aSerialTapShowsItsStartAndSettings()
    {
        const ElDataPtr entry = entryOverText();
        TemplateUtils::pageElements() = std::vector<ElDataPtr>{entry};
        auto *panel = panelFor(entry);
        QVERIFY(!panel->section());
        tap(partAt(entry, 1));
        QVERIFY(panel->section() && panel->section()->isVisibleTo(panel));
        QCOMPARE(panel->startField()->text(), QStringLiteral("0007"));
        QVERIFY(panel->serialCode());
        tap(TypedText::noPart());
        QVERIFY(!panel->section());
        QVERIFY(!panel->currentPart());
    }

    // The start field: digits only, up to 19; the typed width is the part's length, and an
    // emptied field starts at "1" with length 1.
    // Digits set the start, their leading zeros its width; anything else typed keeps the
    // start the entry held (0007), and leaving the field shows it again.
    void startFieldSetsTheSerialStart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("length");
        QTest::newRow("leading zeros give the width") << QStringLiteral("0042") << QStringLiteral("0042") << 4;
        QTest::newRow("an emptied field keeps the start held") << QString() << QStringLiteral("0007") << 4;
        QTest::newRow("a letter keeps the start held, never 42") << QStringLiteral("4a2b") << QStringLiteral("0007") << 4;
        QTest::newRow("a fraction keeps the start held, never 15") << QStringLiteral("1.5") << QStringLiteral("0007") << 4;
        QTest::newRow("a sign keeps the start held") << QStringLiteral("-5") << QStringLiteral("0007") << 4;
        QTest::newRow("a 20th digit keeps the start held") << QStringLiteral("12345678901234567890")
                                                           << QStringLiteral("0007") << 4;
    }
    void startFieldSetsTheSerialStart()
    {
        QFETCH(QString, typed);
        QFETCH(QString, content);
        QFETCH(int, length);
        ElDataPtr text;
        const ElDataPtr entry = entryOverText(&text);
        TemplateUtils::pageElements() = std::vector<ElDataPtr>{entry};
        auto *panel = panelFor(entry);
        tap(partAt(entry, 1));
        QLineEdit *field = panel->startField();
        QVERIFY(field);
        int marked = 0;
        const EventSubscription changes = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(
            nullptr, [&marked](const TemplateSaveOrChangeEvent &e) { marked += e.templateId == kSetId && e.changed; });
        auto *other = new QLineEdit(_window.get());
        other->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        // The entry shares the text's content: the text itself has the new start.
        QCOMPARE(partAt(text, 1).content, content);
        QCOMPARE(partAt(text, 1).length.value_or(0), length);
        // Recorded nowhere, yet the tab has a change to save.
        QCOMPARE(_stack.size(), 0);
        if (content != QLatin1String("0007"))
            QTRY_VERIFY(marked > 0);
        other->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(partAt(text, 1).content, content);
        if (panel->startField())
            QCOMPARE(panel->startField()->text(), content);
    }

    // A tap on a quote part asks the canvas of this tab for the quote picker on that part.
    void aQuoteTapOpensThePicker()
    {
        const ElDataPtr entry = entryOverText();
        auto *panel = panelFor(entry);
        std::optional<qint64> asked;
        bool isNew = true;
        auto sub = EventBusExt::getDefault().listen<AddQuoteElementEvent>(
            _window.get(), [&](const AddQuoteElementEvent &e) {
                asked = e.part ? e.part->id : std::nullopt;
                isNew = e.flag;
            });
        tap(partAt(entry, 2));
        QCOMPARE(asked, partAt(entry, 2).id);
        QVERIFY(!isNew);
        QVERIFY(!panel->section());
        sub.cancel();
    }

    // Taps in another tab's editor leave this panel alone: a part of another element, and
    // a tap into plain text while the panel is not shown.
    void anotherTabsTapsAreLeftAlone()
    {
        const ElDataPtr entry = entryOverText();
        const ElDataPtr other = entryOverText(nullptr, kSetId + 200);
        auto *panel = panelFor(entry);
        tap(partAt(entry, 1));
        QVERIFY(panel->currentPart());
        tap(partAt(other, 1));
        QCOMPARE(panel->currentPart()->id, partAt(entry, 1).id);
        panel->hide();
        tap(TypedText::noPart());
        QVERIFY(panel->currentPart());
    }

    // Tab in a code's content box goes on to the next control and types nothing; in a
    // text's box it is still a character.
    void tabInACodesContentMovesOn_data()
    {
        QTest::addColumn<bool>("isCode");
        QTest::newRow("1D code") << true;
        QTest::newRow("text") << false;
    }
    void tabInACodesContentMovesOn()
    {
        QFETCH(bool, isCode);
        ElDataPtr el = isCode ? ElDataFactory::barcode(0, 0) : ElDataFactory::text(0, 0, nullptr, QStringLiteral("A"));
        TemplateUtils::pageElements() = std::vector<ElDataPtr>{el};
        auto *panel = new TextContentMenu(_window.get());
        panel->setHolder(holderFor(el));
        _window->show();
        const QString before = el->content.current->getDisplayContent();
        QPlainTextEdit *box = panel->textEditor();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(el->content.current->getDisplayContent().contains(QLatin1Char('\t')), !isCode);
        if (isCode) {
            QCOMPARE(el->content.current->getDisplayContent(), before);
            QVERIFY(!box->hasFocus());
        }
    }

    // The frame's rows: the hint page shows its picture; a text entry with a text-like style
    // has the text attributes below, one with another style only the entry panel; a
    // background shows an empty panel.
    void frameRowsForEntriesAndBackground()
    {
        EditMenuPage page(_window.get());
        // Nothing selected: the hint page with its picture.
        auto none = holderFor(entryOverText());
        none->selectedElements->clear();
        page.setHolder(none);
        QCOMPARE(page.shown(), EditMenuPage::Shown::hint);
        QWidget *picture = page.findChild<QWidget *>(QStringLiteral("notSelectedPicture"));
        QVERIFY(picture && picture->isVisibleTo(&page));
        page.setHolder(holderFor(entryOverText()));
        QCOMPARE(page.shownPanelNames(), (QStringList{"TextEntryEditMenu", "TextAttributeMenu"}));
        QVERIFY(page.panel(QStringLiteral("TextAttributeMenu"))->isVisibleTo(&page));
        const ElDataPtr code = ElDataFactory::createElTextData(ElDataFactory::barcode(0, 0), 1, nullptr);
        QCOMPARE(code->type, ElementType::textEntry);
        page.setHolder(holderFor(code));
        QCOMPARE(page.shownPanelNames(), QStringList{"TextEntryEditMenu"});
        auto background = std::make_shared<ElData>(kSetId + 9, ElementType::background);
        background->style = std::make_unique<ElBackgroundStyle>();
        page.setHolder(holderFor(background));
        QCOMPARE(page.shown(), EditMenuPage::Shown::panels);
        QVERIFY(page.shownPanelNames().isEmpty());
    }
};

QTEST_MAIN(TestTextEntry)
#include "tst_textentry.moc"
