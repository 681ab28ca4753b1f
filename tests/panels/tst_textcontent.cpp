/*
 * Runs a text content panel against real elements in an off-screen page model and checks three
 * things after each edit: the element's list of parts, the undo stack and what the panel's widgets
 * show. Before each test a new window, text element and panel are made, tied together by a holder
 * that carries the selection, the page's elements and the stack. Edits go in through the panel's
 * own methods or through simulated keys and clicks, and the results are read back from the
 * element. The page's element list, the translator, the element sizers and the editor flags are
 * global, so tests set what they rely on. The closing tests cover the frame around the panels:
 * when it rebuilds and which panels it builds for each kind of element.
 */
#include "panels/AttributePanel.h"
#include "panels/EditMenuPage.h"
#include "panels/TextContentMenu.h"

#include "canvas/ActionStack.h"
#include "dataimport/ElCustomListButton.h"
#include "dataimport/TemplateUtils.h"
#include "elements/EditorFlags.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "elements/ElKindPainter.h"
#include "elements/SerialCode.h"
#include "model/ElBarcodeStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include "TestPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765800000300;

// Leaves out boxes already on their way out, so a test may compare the result with an exact list:
// a second, unexpected toast fails it as surely as a missing one.
QStringList toasts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

// The element must hold a current content with a part list, as neither is checked before it is
// dereferenced. Tests call this anew for each check instead of keeping the reference, so they read
// the list held after the latest edit or undo.
std::vector<CustomData> &partsOf(const ElDataPtr &element) { return *element->content.current->list; }

// Translates with the string table of a language, as the application does.
void useStrings(const QString &language)
{
    QFile file(testSourcePath(QStringLiteral("/assets/i18n/%1.json").arg(language)));
    // Ends the whole run, since a failed QVERIFY here would merely leave this function and let the
    // caller go on with the wrong strings.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no string table %s", qPrintable(language));
    const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
    // The lambda holds its own copy of the table, so it outlives this function. A key the table
    // lacks translates to itself.
    I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
}

} // namespace

// Every test starts from the state init() builds: one text element with the single part "Apples",
// selected alone, shown in the panel, with an empty undo stack. Stack sizes can therefore be
// compared as absolute counts.
class TestTextContent : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // Made once and shared by all tests; holders keep its address, as they do for the stack.
    TemplateSet _set;
    ActionStack _stack;
    ElDataPtr _text;
    std::shared_ptr<EditBottomMenuParent> _holder;
    // Owned by _window as its child, so it is dead from cleanup() until the next init().
    TextContentMenu *_menu = nullptr;

    // A tap on a row of the part list, as a user makes it.
    void tapRow(int index)
    {
        // Rows added just before have no final geometry until the layout runs, and the click
        // position below depends on it.
        _menu->partList()->layout()->activate();
        const auto rows = _menu->partList()->findChildren<ElCustomListButton *>(QString(), Qt::FindDirectChildrenOnly);
        // A failure here returns from this helper, not from the test that called it, which is why
        // tests check partIndex() or the serial editor after a tap.
        QVERIFY(index < rows.size());
        QTest::mouseClick(rows.at(index), Qt::LeftButton, {}, QPoint(30, rows.at(index)->height() / 2));
        QCoreApplication::processEvents();
    }

    // Each call makes its own selection and element lists, both holding just the given element,
    // while the template set and the undo stack are shared. Two panels with different holders
    // therefore record into the same stack. The refresh does nothing, so whatever a test sees
    // change was done by the panel or by the test itself.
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

private slots:
    void initTestCase()
    {
        // Comes before any element is made, so that sizes are worked out at a ratio of 1.
        ScreenUtils::init(1.0);
        _set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void init()
    {
        // The window comes first because the toasts and the panel both need it as their parent,
        // and it is shown last, once the panel has its holder.
        _window = std::make_unique<QWidget>();
        _window->resize(400, 800);
        setToastContext(_window.get());
        _stack.clear();
        _text = ElDataFactory::text(10, 10, nullptr, QStringLiteral("Apples"));
        _holder = holderFor(_text);
        // The page list is global and would otherwise still hold the elements of the test before.
        TemplateUtils::pageElements() = std::vector<ElDataPtr>{_text};
        _menu = new TextContentMenu(_window.get());
        _menu->setHolder(_holder);
        _window->show();
    }

    // Deleting the window also deletes the panel and any toast still open, so no message is
    // carried into the next test.
    void cleanup() { _window.reset(); }

    void aNinthPartIsRefused()
    {
        QCOMPARE(partsOf(_text).size(), size_t(1));
        // The calls alternate, typed first, so the limit is met by a mix of kinds. One part is
        // there already, so kMaxParts - 1 of the ten calls succeed; the others must leave both the
        // parts and the stack as they are.
        for (int i = 0; i < 10; ++i)
            i % 2 ? _menu->addSerial() : _menu->addText();
        QCOMPARE(partsOf(_text).size(), size_t(TextContentMenu::kMaxParts));
        QCOMPARE(_stack.size(), TextContentMenu::kMaxParts - 1);
        // Counts every direct child widget, so the list must hold one widget per part and nothing
        // beside the rows.
        QCOMPARE(_menu->partList()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(),
                 TextContentMenu::kMaxParts);
        // Each addition undoes on its own, back to the one typed part.
        while (_stack.canUndo())
            _stack.undoAction();
        QCOMPARE(partsOf(_text).size(), size_t(1));
        QCOMPARE(_text->content.current->getDisplayContent(), QStringLiteral("Apples"));
        // One redo after undoing everything brings back one part, not all of them.
        _stack.doAction();
        QCOMPARE(partsOf(_text).size(), size_t(2));
    }

    // The box has no chips: only the part markers go, every other character is kept as typed.
    void typedTextIsRecordedAndMarkersDropped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("Pears") << QStringLiteral("Pears");
        QTest::newRow("thin space") << QStringLiteral("10\u2009kg") << QStringLiteral("10\u2009kg");
        QTest::newRow("no-break space") << QStringLiteral("10\u00A0kg") << QStringLiteral("10\u00A0kg");
        QTest::newRow("zero-width space") << QStringLiteral("Pe\u200Bars") << QStringLiteral("Pe\u200Bars");
        QTest::newRow("family emoji") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")
                                      << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("direction marks") << QStringLiteral("\u200F\u05E9\u05DC\u200E 12")
                                         << QStringLiteral("\u200F\u05E9\u05DC\u200E 12");
        // The one row besides the markers where stored and typed text differ: U+2028 is kept in
        // the part as an ordinary line feed.
        QTest::newRow("line separator of shift+enter") << QStringLiteral("ab\u2028cd") << QStringLiteral("ab\ncd");
        // Both markers lie in U+FDD0 to U+FDEF, which Unicode reserves as noncharacters, so
        // dropping them takes nothing a user could mean as text.
        QTest::newRow("serial and quote markers") << QStringLiteral("P\uFDD2ea\uFDE1rs") << QStringLiteral("Pears");
    }
    void typedTextIsRecordedAndMarkersDropped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QPlainTextEdit *box = _menu->textEditor();
        box->setPlainText(typed);
        QCOMPARE(partsOf(_text).front().content, stored);
        QCOMPARE(_stack.size(), 1);
        // Read raw because toPlainText() turns a no-break space into a plain one, which would fail
        // that row. The raw text still has U+2028 for a soft line break, hence the replacement
        // before comparing.
        QCOMPARE(box->document()->toRawText().replace(QChar::LineSeparator, QLatin1Char('\n')), stored);
        // A marker added to the kept text changes nothing.
        box->setPlainText(stored + QChar(0xFDDA));
        QCOMPARE(partsOf(_text).front().content, stored);
        // The stack still holds one entry, so the single undo below goes straight back to
        // "Apples".
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(partsOf(_text).front().content, QStringLiteral("Apples"));
    }

    // A cell of a million letters without a break shows in the box at once: the box breaks it
    // anywhere, since Qt reads the rest of the word for every line it breaks at words.
    void aMillionLetterCellShowsInTheBox_data()
    {
        QTest::addColumn<bool>("oneWord");
        QTest::addColumn<int>("wrap");
        QTest::newRow("a million letters without a break") << true << int(QTextOption::WrapAnywhere);
        QTest::newRow("a million letters in words") << false << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    void aMillionLetterCellShowsInTheBox()
    {
        QFETCH(bool, oneWord);
        QFETCH(int, wrap);
        QString cell(1'000'000, QLatin1Char('x'));
        // Puts a space at 7, 15, 23 and so on, giving words of seven letters in a text of the same
        // length.
        if (!oneWord)
            for (qsizetype i = 7; i < cell.size(); i += 8)
                cell[i] = QLatin1Char(' ');
        const ElDataPtr element = ElDataFactory::text(10, 10, nullptr, cell);
        _holder = holderFor(element);
        _menu->setHolder(_holder);
        QPlainTextEdit *box = _menu->textEditor();
        // Asking for the block's rectangle makes the layout run. Unbroken, the text would be one
        // line high; a height above 1000 shows it was broken into many lines.
        const QRectF laid = box->document()->documentLayout()->blockBoundingRect(box->document()->firstBlock());
        QVERIFY(laid.height() > 1000);
        // Nothing may be cut off to make the text fast to show.
        QCOMPARE(box->toPlainText(), cell);
        QCOMPARE(int(box->wordWrapMode()), wrap);
        // The next element, of a short text, wraps at words again.
        _menu->setHolder(holderFor(_text));
        QCOMPARE(box->toPlainText(), QStringLiteral("Apples"));
        // The wrap mode follows the text shown, so the setting for one long word must not stick to
        // the box.
        QCOMPARE(int(box->wordWrapMode()), int(QTextOption::WrapAtWordBoundaryOrAnywhere));
    }

    void emptiedTextKeepsThePlaceholderOfItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a text keeps the empty text") << int(ElementType::text) << QString();
        QTest::newRow("a 1D code keeps 1234567") << int(ElementType::barcode) << QStringLiteral("1234567");
    }
    void emptiedTextKeepsThePlaceholderOfItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, stored);
        ElDataPtr element = ElementType(kind) == ElementType::barcode
            ? ElDataFactory::barcode(0, 0)
            : _text;
        _holder = holderFor(element);
        _menu->setHolder(_holder);
        // Typing 99 first makes the content differ from either placeholder, so clearing has
        // something to replace and a clear without effect would be noticed.
        _menu->textEditor()->setPlainText(QStringLiteral("99"));
        _menu->textEditor()->clear();
        QCOMPARE(partsOf(element).front().content, stored);
    }

    // An added part is a new row; the part shown and its editor stay until a row is tapped.
    void anAddedPartLeavesThePartShown()
    {
        // The serial part becomes index 1 while index 0 stays shown. Visibility is asked relative
        // to the panel, so it tells which editor the panel has chosen, whatever the state of the
        // window around it.
        _menu->addSerial();
        QCOMPARE(partsOf(_text).size(), size_t(2));
        QCOMPARE(_menu->partIndex(), 0);
        QVERIFY(_menu->textEditor()->isVisibleTo(_menu));
        QVERIFY(!_menu->serialEditor()->isVisibleTo(_menu));
        QCOMPARE(_menu->textEditor()->toPlainText(), QStringLiteral("Apples"));
        tapRow(1);
        QCOMPARE(_menu->partIndex(), 1);
        QVERIFY(_menu->serialEditor()->isVisibleTo(_menu));
        // A new serial part starts at four zeros, the start other tests here count from.
        QCOMPARE(_menu->serialEditor()->text(), QStringLiteral("0000"));
        // Added while the serial part is shown, a typed part leaves it shown.
        _menu->addText();
        QCOMPARE(_menu->partIndex(), 1);
        QVERIFY(_menu->serialEditor()->isVisibleTo(_menu));
    }

    // A code's content warning shows beside the title as the error picture on red or the
    // warning picture on amber, with the warning as its tooltip.
    void theWarningBadgeShowsTheCodesState_data()
    {
        // Each number is the code type named in its row. State 2 goes with the error picture, 1
        // with the warning picture and 0 with no badge; the colour of the last row is never
        // compared.
        QTest::addColumn<int>("codeType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("state");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("error: Code 39 takes no lower case") << 12 << "ab" << 2 << QRgb(0xFFF56C6C);
        QTest::newRow("warning: EAN-13 with a wrong check digit") << 16 << "5901234123458" << 1 << QRgb(0xFFF5A623);
        QTest::newRow("none") << 10 << "1234567" << 0 << QRgb(0);
    }
    void theWarningBadgeShowsTheCodesState()
    {
        QFETCH(int, codeType);
        QFETCH(QString, content);
        QFETCH(int, state);
        QFETCH(QRgb, colour);
        ElDataPtr code = ElDataFactory::barcode(10, 10);
        auto *style = code->styleAs<ElBarcodeStyle>();
        // Type and content are both set before the holder, since the warning depends on the two
        // together and is checked right after the panel opens, without the code being drawn.
        style->codeType = codeType;
        code->content.setContent(Content::fromText(content));
        _menu->setHolder(holderFor(code));
        QCOMPARE(style->contentState, state);
        QLabel *badge = _menu->warningBadge();
        QCOMPARE(badge->isVisibleTo(_menu), state != 0);
        if (state == 0)
            return;
        QVERIFY(!style->contentMessage.isEmpty());
        QCOMPARE(badge->toolTip(), style->contentMessage);
        QVERIFY(badge->text().isEmpty());
        // The badge's round picture, left of the mark it carries.
        const QImage shown = badge->grab().toImage();
        // A fifth of the way in at half height: on a picture 20 pixels wide and high that is (4,
        // 10), inside the disc but clear of the mark.
        const QColor left = shown.pixelColor(shown.width() / 5, shown.height() / 2);
        // Each channel may be off by up to 7, so a red of 245 passes from 238 to 252. Both colours
        // have that same red; green, 108 against 166, is what tells them apart.
        QVERIFY2(qAbs(left.red() - qRed(colour)) < 8 && qAbs(left.green() - qGreen(colour)) < 8
                     && qAbs(left.blue() - qBlue(colour)) < 8,
                 qPrintable(left.name()));
    }

    // What the warning says of the digits typed into the box, key by key, for each kind
    // with a fixed length: shown at once and again after the code was drawn and reopened,
    // in English and in German.
    void codeWarningsSayWhatTheRepairDid_data()
    {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("english"); // "" for no warning
        QTest::addColumn<QString>("german");
        // The messages are written out here instead of being read from the string tables, so
        // rewording a table means changing these too.
        const QString cut = QStringLiteral("The content is too long: the digits past the code's length are cut off");
        const QString cutDe = QStringLiteral("Der Inhalt ist zu lang: Ziffern über die Länge des Codes hinaus werden abgeschnitten");
        const QString padded = QStringLiteral("The content is too short: zeros are added in front");
        const QString paddedDe = QStringLiteral("Der Inhalt ist zu kurz: vorne werden Nullen ergänzt");
        const QString corrected = QStringLiteral("The check digit is wrong: the correct one is used");
        const QString correctedDe = QStringLiteral("Die Prüfziffer ist falsch: die richtige wird verwendet");
        // The first twelve digits give 17 + 3 × 22 = 83, so the right check digit is 7. The 8 here
        // is corrected, while the 7 in the next row raises nothing.
        QTest::newRow("EAN-13, wrong check digit") << 16 << "5901234123458" << corrected << correctedDe;
        QTest::newRow("EAN-13, right check digit") << 16 << "5901234123457" << "" << "";
        // One digit short of the full length is a number without its check digit, not one that is
        // too short; padding is reported from two digits short on.
        QTest::newRow("EAN-13, twelve digits") << 16 << "590123412345" << "" << "";
        // Without its last digit this is 5901234123457, whose check digit is right, so the cut is
        // the one thing to report.
        QTest::newRow("EAN-13, fourteen digits") << 16 << "59012341234570" << cut << cutDe;
        QTest::newRow("EAN-13, eleven digits") << 16 << "59012341234" << padded << paddedDe;
        QTest::newRow("ISBN, wrong check digit") << 24 << "9780306406158" << corrected << correctedDe;
        // The first seven digits give 3 × 16 + 12 = 60, so the check digit should be 0, not 8.
        QTest::newRow("EAN-8, wrong check digit") << 17 << "12345678" << corrected << correctedDe;
        QTest::newRow("EAN-8, seven digits") << 17 << "1234567" << "" << "";
        QTest::newRow("UPC-A, wrong check digit") << 14 << "036000291453" << corrected << correctedDe;
        QTest::newRow("UPC-A, thirteen digits") << 14 << "0360002914521" << cut << cutDe;
        QTest::newRow("UPC-E, right check digit") << 15 << "01234565" << "" << "";
        // The digits are those of the row above except for the leading 2, and the warning is the
        // same as for a wrong check digit.
        QTest::newRow("UPC-E, wrong number system") << 15 << "21234565" << corrected << correctedDe;
        QTest::newRow("UPC-E, five digits") << 15 << "12345" << padded << paddedDe;
        QTest::newRow("ITF-14, thirteen digits") << 20 << "1234567890123" << "" << "";
        QTest::newRow("ITF-14, wrong check digit") << 20 << "12345678901234" << corrected << correctedDe;
        QTest::newRow("ITF-14, twelve digits") << 20 << "123456789012" << padded << paddedDe;
        QTest::newRow("ITF-16, fifteen digits") << 21 << "123456789012345" << "" << "";
        QTest::newRow("ITF-16, seventeen digits") << 21 << "12345678901234567" << cut << cutDe;
        QTest::newRow("EAN-13 + EAN-2, the add-on only") << 31 << "12" << padded << paddedDe;
    }
    void codeWarningsSayWhatTheRepairDid()
    {
        QFETCH(int, codeType);
        QFETCH(QString, typed);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Puts the translator back in its destructor, because a failed QCOMPARE returns from the
        // test at once and would leave a language set for the tests that follow.
        struct Strings {
            Strings() { useStrings(QStringLiteral("en")); }
            ~Strings() { I18n::setTranslator({}); }
        } strings;
        ElDataPtr code = ElDataFactory::barcode(10, 10);
        code->styleAs<ElBarcodeStyle>()->codeType = codeType;
        // Opened as the editor opens a page, its contents composed for the page; and each
        // edit's page refresh composes them again, as the canvas does.
        const auto compose = [code] {
            code->content.setPageIndex(code->content.pageIndex);
            TemplateUtils::updateTextAndSerialAll(&*TemplateUtils::pageElements());
        };
        const auto open = [&] {
            // The order matters: compose() works on the page list, so the list is set first, and
            // the panel gets its holder last so that it opens on content already composed.
            _holder = holderFor(code);
            TemplateUtils::pageElements() = std::vector<ElDataPtr>{code};
            compose();
            _menu->setHolder(_holder);
        };
        QObject context;
        // Declared after compose, so the subscription and its context are destroyed before the
        // lambda that the listener calls by reference.
        const EventSubscription refresh = EventBusExt::getDefault().listen<RefreshCanvasPageEvent>(
            &context, [&](const RefreshCanvasPageEvent &) { compose(); });
        // Gives an empty text for a hidden badge, matching the rows that expect no warning.
        const auto shown = [this] {
            QLabel *badge = _menu->warningBadge();
            return badge->isVisibleTo(_menu) ? badge->toolTip() : QString();
        };
        open();
        _menu->textEditor()->setFocus();
        // With everything selected, the first key replaces the code's default content instead of
        // adding to it.
        _menu->textEditor()->selectAll();
        QTest::keyClicks(_menu->textEditor(), typed);
        // The box keeps the digits as typed; a repair is told by the warning and not written back
        // over the user's input.
        QCOMPARE(_menu->textEditor()->toPlainText(), typed);
        QCOMPARE(shown(), english);
        // Elsewhere, then back: in between the canvas draws the code.
        _menu->setHolder(holderFor(_text));
        QImage image(400, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        // The picture itself is not looked at. Drawing may touch the code's state, and the warning
        // must read the same when the code is opened again.
        ElKindPainter::paintContent(painter, *code, true, 1.0);
        painter.end();
        open();
        QCOMPARE(shown(), english);
        // The code is opened again after the language changes, so its warning is worded anew from
        // the German table.
        useStrings(QStringLiteral("de"));
        open();
        QCOMPARE(shown(), german);
    }

    void serialStartSetsTheDigitCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("length");
        QTest::newRow("leading zeros set the width") << QStringLiteral("007") << QStringLiteral("007") << 3;
        // The part keeps both its old start and its digit count, so an empty field never makes an
        // empty serial number.
        QTest::newRow("an emptied field keeps the start held") << QString() << QStringLiteral("0000") << 4;
    }
    void serialStartSetsTheDigitCount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, content);
        QFETCH(int, length);
        _menu->addSerial();
        tapRow(1);
        QCOMPARE(_menu->partIndex(), 1);
        QVERIFY(_menu->serialEditor()->isVisibleTo(_menu));
        _menu->serialEditor()->setFocus();
        _menu->serialEditor()->selectAll();
        // The field is emptied by a key of its own, since an empty text to type sends no keys at
        // all and the second row would otherwise test nothing.
        QTest::keyClick(_menu->serialEditor(), Qt::Key_Backspace);
        QTest::keyClicks(_menu->serialEditor(), typed);
        QCOMPARE(partsOf(_text)[1].content, content);
        // A part without a length reads as 0 and fails the comparison.
        QCOMPARE(partsOf(_text)[1].length.value_or(0), length);
        // A letter never reaches the part: it brings back the start held before the edit,
        // and the field says what it takes.
        QTest::keyClicks(_menu->serialEditor(), QStringLiteral("x"));
        // In the first row the field now reads 007x, yet the part returns to 0000, the start from
        // before the edit, and not to the 007 accepted on the way.
        QCOMPARE(partsOf(_text)[1].content, QStringLiteral("0000"));
        QCOMPARE(partsOf(_text)[1].length.value_or(0), 4);
    }

    void serialSettingsAreUndoable()
    {
        _menu->addSerial();
        tapRow(1);
        SerialCode *serial = _menu->serialCode();
        QVERIFY(serial);
        // Adding the serial part is an entry as well, so the entries of the two settings are
        // counted from here.
        const int before = _stack.size();
        serial->lengthPicker()->add();
        // Going from four digits to five also pads the start anew, from 0000 to 00000, and both
        // changes share one entry.
        QCOMPARE(partsOf(_text)[1].length.value_or(0), 5);
        QCOMPARE(partsOf(_text)[1].content, QStringLiteral("00000"));
        serial->stepPicker()->add();
        QCOMPARE(partsOf(_text)[1].transNum.value_or(0), 2);
        QCOMPARE(_stack.size(), before + 2);
        // The first undo takes back the step, the second the length together with its padded
        // start.
        _stack.undoAction();
        _stack.undoAction();
        QCOMPARE(partsOf(_text)[1].length.value_or(0), 4);
        QCOMPARE(partsOf(_text)[1].content, QStringLiteral("0000"));
        QCOMPARE(partsOf(_text)[1].transNum.value_or(0), 1);
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QString>("message");
        QTest::newRow("a quote in an element that another quotes") << true << QStringLiteral("notAllowToast");
        QTest::newRow("a part in spreadsheet data") << false << QStringLiteral("toastTemplateIsExcelTypeError");
    }
    void refusalsChangeNothing()
    {
        QFETCH(bool, quoted);
        QFETCH(QString, message);
        if (quoted) {
            ElDataPtr other = ElDataFactory::text(0, 40);
            // Made in the same millisecond as the text, the two would share an id.
            other->id = _text->id + 1;
            CustomData quote = CustomData::create();
            quote.from = CustomData::kQuote;
            // A quote stores the id of the element it quotes, as decimal text, in place of content
            // of its own.
            quote.content = QString::number(_text->id);
            other->content.current->list = std::vector<CustomData>{quote};
            // The quoting element is put into the page list but not into the holder's elements, so
            // the refusal has to come from looking through the page.
            TemplateUtils::pageElements() = std::vector<ElDataPtr>{_text, other};
            _menu->addQuote();
        } else {
            _text->state.sourceType = 1;
            _menu->addText();
        }
        // Compares the whole list: exactly one toast, and the right one.
        QCOMPARE(toasts(_window.get()), QStringList{message});
        QCOMPARE(partsOf(_text).size(), size_t(1));
        QCOMPARE(_stack.size(), 0);
    }

    // The panel's own composition after an added part sizes the 1D codes that quote the
    // element, whatever the frame's refresh does (here it does nothing).
    void aCodeQuotingTheElementFollowsAnAddedPart_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::newRow("serial part") << true;
        QTest::newRow("typed part") << false;
    }
    void aCodeQuotingTheElementFollowsAnAddedPart()
    {
        QFETCH(bool, serial);
        // The sizers are global functions that composition calls to fit an element to its content;
        // this test needs them because it checks the code's width.
        TemplateUtils::setSizers({[](ElData &e) { ElWidget::setElTextWidgetSize(e); },
                                  [](ElData &e) { ElWidget::setElBarCodeWidgetSize(e); },
                                  [](ElData &e, bool qr) { ElQRCode::setElQRWidgetSize(e, qr); }});
        ElDataPtr code = ElDataFactory::barcode(10, 200);
        // The factories take the current millisecond as the id: two elements made at once
        // would share it, and the code would quote itself as well.
        code->id = _text->id + 1;
        CustomData quote = CustomData::create();
        quote.from = CustomData::kQuote;
        quote.content = QString::number(_text->id);
        code->content.current->list = std::vector<CustomData>{quote};
        TemplateUtils::pageElements() = std::vector<ElDataPtr>{_text, code};
        // The code joins the holder's list as well as the page list, as the composition in the
        // next line runs over the holder's.
        _holder->allElements->push_back(code);
        TemplateUtils::updateTextAndSerialAll(_holder->allElements.get());
        QCOMPARE(code->content.currentText(), QStringLiteral("Apples"));
        const double before = code->frame.width;
        serial ? _menu->addSerial() : _menu->addText();
        // Removed ahead of the closing checks, since a failed one returns at once and would leave
        // the sizers set for later tests.
        TemplateUtils::setSizers({});
        QCOMPARE(code->content.currentText(), QStringLiteral("Apples0000"));
        // The new content is longer, so a width that stays the same means the code was composed
        // but not sized again.
        QVERIFY2(code->frame.width > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(code->frame.width)));
    }

    void partListEventsOfOtherPanelsAreIgnored()
    {
        _menu->addText();
        auto *other = new TextContentMenu(_window.get());
        ElDataPtr second = ElDataFactory::text(0, 60, nullptr, QStringLiteral("B"));
        other->setHolder(holderFor(second));
        // Two additions give this panel three parts against the first panel's two. After one
        // delete both have two; had the first panel acted on it too, it would be down to one.
        other->addText();
        other->addText();
        // A delete from the second panel's rows leaves the first panel's parts alone.
        auto rows = other->partList()->findChildren<ElCustomListButton *>();
        QVERIFY(!rows.isEmpty());
        rows.front()->deleteButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(partsOf(second).size(), size_t(2));
        QCOMPARE(partsOf(_text).size(), size_t(2));
        QCOMPARE(other->partIndex(), 0);
    }

    void aChangeAfterTheSelectionMovedIsNotApplied()
    {
        // The canvas changed its selection in place; the panel has not been rebuilt yet.
        ElDataPtr second = ElDataFactory::text(0, 60);
        // Changes the list inside the holder the panel already has, without calling setHolder(),
        // so the panel still shows the text while the selection counts two.
        _holder->selectedElements->append(second);
        _menu->textEditor()->setPlainText(QStringLiteral("Lost"));
        _menu->addText();
        QCOMPARE(partsOf(_text).front().content, QStringLiteral("Apples"));
        QCOMPARE(partsOf(_text).size(), size_t(1));
        // Neither the typing nor the added part may leave an entry, or an undo would later act on
        // a change that never took place.
        QCOMPARE(_stack.size(), 0);
        // Once the selection is the element alone again, changes apply and are recorded.
        _holder->selectedElements->removeLast();
        // The holder is set again after the selection is restored, which loads the panel afresh
        // before the next typing.
        _menu->setHolder(_holder);
        _menu->textEditor()->setPlainText(QStringLiteral("Kept"));
        QCOMPARE(partsOf(_text).front().content, QStringLiteral("Kept"));
        QCOMPARE(_stack.size(), 1);
    }

    // With several elements selected, the holders share the canvas's one list: only the
    // canvas's flag of an in-place change (or a new language) makes the panels rebuild, once.
    void anInPlaceChangeRebuildsOnce()
    {
        // Both holders point to the same list, so comparing the old selection with the new one can
        // never show a difference.
        auto list = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{ElDataFactory::text(0, 0, nullptr, QStringLiteral("A")),
                                                                         ElDataFactory::text(0, 40, nullptr, QStringLiteral("B"))});
        EditBottomMenuParent old, now;
        for (EditBottomMenuParent *h : {&old, &now}) {
            h->selectedElements = list;
            h->isSingleSelect = false;
        }
        // The flag is global; clearing it first keeps a leftover from another test out of the
        // first check.
        EditorFlags::menuRefreshPending = false;
        QVERIFY(!now.shouldNotify(old));
        EditorFlags::menuRefreshPending = true;
        QVERIFY(now.shouldNotify(old));
        // The check that answers yes also clears the flag, which is why the same question asked
        // again gets a no.
        QVERIFY(!EditorFlags::menuRefreshPending);
        QVERIFY(!now.shouldNotify(old));
        // The two holders now differ in isSingleSelect, and that alone decides the answer before
        // the flag is looked at.
        now.isSingleSelect = true;
        EditorFlags::menuRefreshPending = true;
        QVERIFY(now.shouldNotify(old));
        // A rule before it decided: the flag waits for the next check of several.
        QVERIFY(EditorFlags::menuRefreshPending);
        // Cleared by hand because the last check left it set.
        EditorFlags::menuRefreshPending = false;
    }

    void frameChoosesWhatItShows()
    {
        EditMenuPage page(_window.get());
        auto holder = holderFor(_text);
        // Emptied through the pointer, so the holder has a list with nothing in it, not a missing
        // one.
        holder->selectedElements->clear();
        page.setHolder(holder);
        QCOMPARE(page.shown(), EditMenuPage::Shown::hint);
        auto single = holderFor(_text);
        page.setHolder(single);
        QCOMPARE(page.shown(), EditMenuPage::Shown::panels);
        QVERIFY(page.textContentMenu());
        auto several = holderFor(_text);
        several->selectedElements->append(ElDataFactory::text(0, 0));
        // Set by hand, as the selection's length and this flag are separate fields and holderFor()
        // prepares a holder for one element.
        several->isSingleSelect = false;
        page.setHolder(several);
        QCOMPARE(page.shown(), EditMenuPage::Shown::empty);
        // The panels actually built and shown for each kind, top to bottom.
        const std::pair<ElDataPtr, QStringList> kinds[] = {
            {ElDataFactory::text(0, 0), {"TextContentMenu", "TextAttributeMenu", "LocationMenu"}},
            {ElDataFactory::date(0, 0), {"DateContentMenu", "TextAttributeMenu", "LocationMenu"}},
            {ElDataFactory::barcode(0, 0), {"TextContentMenu", "BarcodeAttributeMenu", "LocationMenu"}},
            {ElDataFactory::qr(0, 0), {"TextContentMenu", "QrAttributeMenu", "LocationMenu"}},
            {ElDataFactory::shape(0, 0), {"ShapeAttributeMenu", "LocationMenu"}},
            {ElDataFactory::line(0, 0), {"LineAttributeMenu"}},
            {ElDataFactory::image(0, 0, QString()), {"ImageAttributeMenu", "LocationMenu"}},
            {ElDataFactory::logo(0, 0, QString()), {"LogoAttributeMenu", "LocationMenu"}},
            {ElDataFactory::table(0, 0), {"TableAttributeMenu", "TextContentMenu", "TextAttributeMenu", "LocationMenu"}},
        };
        for (const auto &[element, names] : kinds) {
            page.setHolder(holderFor(element));
            // Compares names and order together, so a panel that is missing, extra or out of place
            // fails the row.
            QCOMPARE(page.shownPanelNames(), names);
            for (const QString &name : names)
                QVERIFY(page.panel(name) && page.panel(name)->isVisibleTo(&page));
        }
        // One panel of a kind serves the next element of that kind.
        page.setHolder(holderFor(ElDataFactory::text(0, 0)));
        // Kept for its address alone: the same pointer after the next text element shows that the
        // panel was reused and not built again.
        AttributePanel *first = page.panel(QStringLiteral("TextAttributeMenu"));
        page.setHolder(holderFor(ElDataFactory::text(5, 5)));
        QCOMPARE(page.panel(QStringLiteral("TextAttributeMenu")), first);
    }
};

// Supplies main() with the application object that widgets need, then runs the private slots as
// tests.
QTEST_MAIN(TestTextContent)
#include "tst_textcontent.moc"
