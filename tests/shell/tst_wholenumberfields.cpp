// Every field of the application that takes a whole number, found on the screens that show
// them, given what a user types or pastes that no whole number field can take as it stands:
// each keeps the number it held and says its range, or takes the number typed; never another.
#include "MainWindowKit.h"
#include "TypeText.h"

#include "account/ApplicationServices.h"
#include "appservices/LangUtil.h"
#include "canvas/EditCanvas.h"
#include "dataimport/ElCustomListButton.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplatePage.h"
#include "library/CanvasServicesInstall.h"
#include "model/CustomData.h"
#include "model/ScreenUtils.h"
#include "model/TElement.h"
#include "model/events/Events.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/EditMenuPage.h"
#include "panels/Glyphs.h"
#include "panels/TextContentMenu.h"
#include "panels/TextEntryEditMenu.h"
#include "print/PrintPage.h"
#include "shell/MainPage.h"
#include "shell/PrintServices.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"
#include "ui/WholeNumberField.h"

#include <QApplication>
#include <QIntValidator>
#include <QLayout>
#include <QRegularExpressionValidator>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

namespace {

constexpr qint64 kSetId = 1766000100000;

struct Typed {
    const char *text;
    bool pasted;
};
constexpr Typed kTyped[] = {{"1e3", false}, {"2000", false}, {"2500", true}, {"-5", false}, {"1.5", false}, {"2,5", false}};

// The line edits a screen shows that take a whole number: those with the kit's rule.
QList<QLineEdit *> numberFields(QWidget *root)
{
    QList<QLineEdit *> out;
    for (QLineEdit *field : root->findChildren<QLineEdit *>())
        if (field->isVisible() && field->findChild<WholeNumberField *>(QString(), Qt::FindDirectChildrenOnly))
            out << field;
    return out;
}

// A line edit without the rule takes no whole number: it neither asks the keyboard for
// numbers nor checks for them, unless it takes real numbers.
bool takesOtherText(const QLineEdit *field)
{
    if (qobject_cast<const DesktopDoubleNumberPicker *>(field->parentWidget()))
        return true;
    const Qt::InputMethodHints numbers = Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly;
    const QValidator *check = field->validator();
    return !(field->inputMethodHints() & numbers) && !qobject_cast<const QIntValidator *>(check)
        && !qobject_cast<const QDoubleValidator *>(check) && !qobject_cast<const QRegularExpressionValidator *>(check);
}

// What a field takes, worked out from its range alone.
std::optional<QString> taken(const WholeNumberField &rule, const QString &text)
{
    if (rule.maxDigits() > 0) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (digits.match(text).hasMatch() && text.size() <= rule.maxDigits())
            return text;
        return std::nullopt;
    }
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value < rule.minValue() || value > rule.maxValue())
        return std::nullopt;
    return QString::number(value);
}

// Where two snapshots part, with a little of each around it.
QString difference(const QString &now, const QString &was)
{
    qsizetype at = 0;
    while (at < now.size() && at < was.size() && now.at(at) == was.at(at))
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    return QStringLiteral("...%1 | was ...%2").arg(now.mid(from, 100), was.mid(from, 100));
}

QStringList shownToasts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}

// The elements as they are stored. A text's frame and its lines follow its layout, which
// any change of spacing or size measures again, and a date shows the clock: none of them is
// a typed number.
QString snapshotOf(const std::vector<ElDataPtr> &elements)
{
    QString out;
    for (const ElDataPtr &el : elements) {
        if (!el)
            continue;
        std::optional<TElement> stored = el->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
        if (!stored)
            continue;
        const ElementType kind = stored->elementType();
        if (kind == ElementType::text || kind == ElementType::date || kind == ElementType::textEntry)
            stored->width = stored->height = 0;
        if (kind == ElementType::date)
            stored->contents.clear();
        static const QRegularExpression derived(QStringLiteral("(time|lineTextList):[0-9-]*;"));
        out += QString::fromStdString(stored->toJson().dump()).remove(derived) + QLatin1Char('\n');
    }
    return out;
}

} // namespace

class TestWholeNumberFields : public QObject {
    Q_OBJECT

    struct Screen {
        std::function<QWidget *()> root;   // where its fields are
        std::function<QString()> stored;   // what the application holds from them
    };

    std::unique_ptr<QTemporaryDir> _home;
    MainPage *_window = nullptr;

    TemplatePage *openEditor()
    {
        TemplatePage *page = openTemplateTab(_window, kSetId);
        if (!page || !QTest::qWaitFor([page] { return page->canvas() && page->canvas()->isVisible(); }))
            return nullptr;
        return page;
    }
    // Placed with a click, as from the element bar: the new element is the selection.
    ElDataPtr place(TemplatePage *page, ElementType type, QPointF at = QPointF(16, 16))
    {
        EditCanvas *canvas = page->canvas();
        EventBusExt::getDefault().fire(AddElementEvent(type, page->templateId()));
        if (!QTest::qWaitFor([&] { return canvas->armedType().has_value(); }))
            return nullptr;
        clickThroughWindow(canvas, canvas->canvasToWidget(canvas->origin() + at).toPoint());
        if (!QTest::qWaitFor([&] { return page->selectedElements().size() == 1; }))
            return nullptr;
        return page->selectedElements().front();
    }
    // Every folded section opened with a click on its title, as the user opens it, so that
    // all the fields show.
    static void unfold(QWidget *root)
    {
        for (CustomHiddenWidget *section : root->findChildren<CustomHiddenWidget *>())
            if (section->isVisible() && !section->isExpanded())
                clickThroughWindow(section, QPoint(24, 12));
        for (CustomHiddenWidget *section : root->findChildren<CustomHiddenWidget *>())
            if (!section->isExpanded())
                section->setExpanded(true);
        settle();
    }
    Screen panelOf(TemplatePage *page, std::function<std::vector<ElDataPtr>()> elements)
    {
        unfold(page->menuPage());
        return {[page] {
                    unfold(page->menuPage());
                    return static_cast<QWidget *>(page);
                },
                [elements] { return snapshotOf(elements()); }};
    }

    std::optional<Screen> open(const QString &screen);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyFieldTakesAWholeNumberOrKeepsItsOwn_data();
    void everyFieldTakesAWholeNumberOrKeepsItsOwn();
    void aBadTextAfterEnterBringsBackTheNumberEnterTook_data();
    void aBadTextAfterEnterBringsBackTheNumberEnterTook();
};

void TestWholeNumberFields::initTestCase()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_home->path()).ok());
    ApplicationServices::install();
    TemplateUtils::installCanvasServices();
    installPrintEnvironment();
    LangUtil::init(QStringLiteral("en_US"));
    MainPage::setExitHandler([](int) {});
}

void TestWholeNumberFields::init()
{
    _window = new MainPage;
    _window->resize(1366, 860);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    installPrintDialogEntry(_window);
    settle();
}

void TestWholeNumberFields::cleanup()
{
    closeWindow(_window);
    QGuiApplication::clipboard()->clear();
    settle();
}

std::optional<TestWholeNumberFields::Screen> TestWholeNumberFields::open(const QString &screen)
{
    static const QMap<QString, ElementType> kinds{
        {QStringLiteral("text panel"), ElementType::text},   {QStringLiteral("barcode panel"), ElementType::barcode},
        {QStringLiteral("2D code panel"), ElementType::qr},  {QStringLiteral("line panel"), ElementType::line},
        {QStringLiteral("shape panel"), ElementType::shape}, {QStringLiteral("table panel"), ElementType::table},
        {QStringLiteral("date panel"), ElementType::date}};
    if (screen == QLatin1String("new template")) {
        showCreateTemplateDialog(_window);
        settle();
        auto *create = _window->findChild<CreateTemplatePage *>();
        if (!create)
            return std::nullopt;
        return Screen{[create] {
                          unfold(create);
                          return static_cast<QWidget *>(create);
                      },
                      [create] {
                          QString out;
                          for (DesktopNumberPicker *p : create->findChildren<DesktopNumberPicker *>())
                              out += QString::number(p->value()) + QLatin1Char(' ');
                          return out + QStringLiteral("| %1 x %2").arg(create->previewWidthMM()).arg(create->previewHeightMM());
                      }};
    }
    TemplatePage *page = openEditor();
    if (!page)
        return std::nullopt;
    if (kinds.contains(screen)) {
        const ElDataPtr el = place(page, kinds.value(screen));
        if (!el)
            return std::nullopt;
        return panelOf(page, [el] { return std::vector<ElDataPtr>{el}; });
    }
    if (screen == QLatin1String("serial part")) {
        const ElDataPtr el = place(page, ElementType::text);
        if (!el)
            return std::nullopt;
        TextContentMenu *content = page->menuPage()->textContentMenu();
        content->addSerial();
        settle();
        // Its row tapped: the panel shows its start and its settings.
        unfold(page->menuPage());
        content->partList()->layout()->activate();
        const auto rows = content->partList()->findChildren<ElCustomListButton *>(QString(), Qt::FindDirectChildrenOnly);
        if (rows.size() < 2)
            return std::nullopt;
        QTest::mouseClick(rows.at(1), Qt::LeftButton, {}, QPoint(30, rows.at(1)->height() / 2));
        settle();
        if (!content->serialEditor()->isVisible())
            return std::nullopt;
        return panelOf(page, [el] { return std::vector<ElDataPtr>{el}; });
    }
    if (screen == QLatin1String("text entry")) {
        // A text with a serial part, edited in place, its serial chip tapped.
        const ElDataPtr el = place(page, ElementType::text);
        if (!el)
            return std::nullopt;
        page->menuPage()->textContentMenu()->addSerial();
        settle();
        EditCanvas *canvas = page->canvas();
        const QPoint at = canvas->canvasToWidget(QPointF(el->frame.x + el->frame.width / 2, el->frame.y + el->frame.height / 2))
                              .toPoint();
        QTest::qWait(350);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        settle();
        if (!QTest::qWaitFor([canvas] { return canvas->editingElement() != nullptr; }))
            return std::nullopt;
        const ElDataPtr entry = canvas->editingElement();
        const auto serialOf = [](const ElDataPtr &e) -> std::optional<CustomData> {
            if (!e->content.current || !e->content.current->list)
                return std::nullopt;
            for (const CustomData &part : *e->content.current->list)
                if (part.isSerial())
                    return part;
            return std::nullopt;
        };
        const std::optional<CustomData> serial = serialOf(entry);
        if (!serial)
            return std::nullopt;
        EventBusExt::getDefault().fire(CustomEditEvent(*serial));
        settle();
        TextEntryEditMenu *menu = page->menuPage()->textEntryMenu();
        if (!menu || !QTest::qWaitFor([menu] { return menu->startField() && menu->startField()->isVisible(); }))
            return std::nullopt;
        // The text itself takes the entry's settings when the editing ends.
        return Screen{[page] { return static_cast<QWidget *>(page->menuPage()); },
                      [entry] { return snapshotOf({entry}); }};
    }
    if (screen == QLatin1String("multi-selection")) {
        const ElDataPtr first = place(page, ElementType::text);
        const ElDataPtr second = place(page, ElementType::text, QPointF(16, 120));
        if (!first || !second)
            return std::nullopt;
        // A band over both from the desk beside the label.
        EditCanvas *canvas = page->canvas();
        const QPoint from = canvas->canvasToWidget(canvas->origin() - QPointF(8, 8)).toPoint();
        const ElFrame &a = first->frame, &b = second->frame;
        const QPoint to = canvas->canvasToWidget(QPointF(std::max(a.x + a.width, b.x + b.width) + 8,
                                                         std::max(a.y + a.height, b.y + b.height) + 8))
                              .toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 6);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        settle();
        if (!QTest::qWaitFor([page] { return page->selectedElements().size() == 2; }))
            return std::nullopt;
        return Screen{[page] { return static_cast<QWidget *>(page); },
                      [first, second] { return snapshotOf({first, second}); }};
    }
    if (screen == QLatin1String("label settings")) {
        clickThroughWindow(page->toolbarButton(QStringLiteral("templateSet")));
        if (!QTest::qWaitFor([this] { return _window->findChild<CreateTemplatePage *>() != nullptr; }))
            return std::nullopt;
        auto *settings = _window->findChild<CreateTemplatePage *>();
        return Screen{[settings] {
                          unfold(settings);
                          return static_cast<QWidget *>(settings);
                      },
                      [settings] {
                          QString out;
                          for (DesktopNumberPicker *p : settings->findChildren<DesktopNumberPicker *>())
                              out += QString::number(p->value()) + QLatin1Char(' ');
                          return out;
                      }};
    }
    if (screen == QLatin1String("data page")) {
        EventBusExt::getDefault().fire(ChangePageIndexEvent(page->templateId(), 2, 5));
        settle();
        if (!QTest::qWaitFor([page] { return page->pageField()->isVisible(); }))
            return std::nullopt;
        return Screen{[page] { return page->pageField()->parentWidget(); },
                      [page] { return QString::number(page->pageIndex()); }};
    }
    if (screen == QLatin1String("print dialog")) {
        // A serial number on the label, so that the dialog offers its range.
        if (!place(page, ElementType::text))
            return std::nullopt;
        page->menuPage()->textContentMenu()->addSerial();
        settle();
        PrintPage::setAdvancedExpanded(true);
        clickThroughWindow(page->toolbarButton(QStringLiteral("print")));
        if (!QTest::qWaitFor([this] { return _window->findChild<PrintPage *>() != nullptr; }, 20000))
            return std::nullopt;
        PrintPage *dialog = _window->findChild<PrintPage *>();
        settle();
        return Screen{[dialog] { return static_cast<QWidget *>(dialog); },
                      [dialog] {
                          const PrintTask &t = dialog->task();
                          return QStringLiteral("copies %1, range %2-%3, offsets %4 %5, size %6 x %7")
                              .arg(t.copies)
                              .arg(dialog->fromField()->text(), dialog->toField()->text())
                              .arg(t.templ.leftOffset)
                              .arg(t.templ.topOffset)
                              .arg(t.templ.width)
                              .arg(t.templ.height);
                      }};
    }
    return std::nullopt;
}

void TestWholeNumberFields::everyFieldTakesAWholeNumberOrKeepsItsOwn_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("fields"); // at least this many whole-number fields show there
    QTest::addColumn<bool>("byEnter"); // a refused text is ended with Enter before the field is left
    // Size, letter and line spacing, position; bar width and text distances; module width;
    // line width and length; the table's line width, column width, row height and its text;
    // the date's text; a serial part's start, interval, step and length; the entry's start
    // with the text's; the multi-selection's size; the data page; copies, range and the
    // advanced settings; label size, columns, gap and offsets.
    const std::tuple<const char *, const char *, int> screens[] = {
        {"text panel", "text panel", 4},
        {"barcode panel", "barcode panel", 3},
        {"2D code panel", "2D code panel", 1},
        {"line panel", "line panel", 2},
        {"shape panel", "shape panel", 2},
        {"table panel", "table panel", 7},
        {"date panel", "date panel", 4},
        {"serial part of a text", "serial part", 8},
        {"serial start of a text edited in place", "text entry", 7},
        {"font size of a multi-selection", "multi-selection", 1},
        {"data page of the editor", "data page", 1},
        {"print dialog", "print dialog", 7},
        {"new template", "new template", 3},
        {"label settings of the editor", "label settings", 5},
    };
    // Left with a click elsewhere, or with Enter: a refused text then ends nothing else of
    // the window (its default button, a print, a new template).
    for (const auto &[name, screen, fields] : screens) {
        QTest::addRow("%s", name) << QString::fromLatin1(screen) << fields << false;
        QTest::addRow("%s, ended with Enter", name) << QString::fromLatin1(screen) << fields << true;
    }
}

// Each field, each text: a number the field takes stands as typed; anything else leaves
// what the application holds as it was, the field shows its number again once left, and
// the field said its range.
void TestWholeNumberFields::everyFieldTakesAWholeNumberOrKeepsItsOwn()
{
    QFETCH(QString, screen);
    QFETCH(int, fields);
    QFETCH(bool, byEnter);
    const std::optional<Screen> shown = open(screen);
    QVERIFY2(shown, qPrintable(screen + QStringLiteral(" did not open")));
    const int count = int(numberFields(shown->root()).size());
    QVERIFY2(count >= fields, qPrintable(QStringLiteral("%1 whole-number fields").arg(count)));
    for (int i = 0; i < count; ++i) {
        for (const Typed &typed : kTyped) {
            const QList<QLineEdit *> now = numberFields(shown->root());
            QVERIFY(i < now.size());
            QPointer<QLineEdit> field = now[i];
            const WholeNumberField *rule = field->findChild<WholeNumberField *>(QString(), Qt::FindDirectChildrenOnly);
            const QString text = QString::fromLatin1(typed.text);
            const QString where = QStringLiteral("%1, field %2 (%3 to %4), %5 %6")
                                      .arg(screen)
                                      .arg(i)
                                      .arg(rule->minValue())
                                      .arg(rule->maxDigits() > 0 ? QStringLiteral("%1 digits").arg(rule->maxDigits())
                                                                 : QString::number(rule->maxValue()))
                                      .arg(typed.pasted ? "pasted" : "typed", text);
            const std::optional<QString> takes = taken(*rule, text);
            const QString message = rule->rangeMessage();
            const QString textBefore = field->text();
            const QString before = shown->stored();
            ToastBox::dismissAll();
            if (!QApplication::activeWindow()) {
                _window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(_window));
            }
            field->setFocus(Qt::MouseFocusReason);
            QVERIFY2(QTest::qWaitFor([&field] { return !field || field->hasFocus(); }), qPrintable(where));
            replaceText(field, text, typed.pasted);
            settle();
            const QStringList told = shownToasts();
            if (byEnter && !takes && field) {
                QTest::keyClick(field, Qt::Key_Return);
                settle();
                QVERIFY2(shown->root()->isVisible(), qPrintable(where + QStringLiteral(": Enter closed the screen")));
            }
            if (field)
                field->clearFocus();
            settle();
            const QList<QLineEdit *> after = numberFields(shown->root());
            QVERIFY2(i < after.size(), qPrintable(where));
            const QString textAfter = after[i]->text();
            if (takes) {
                QVERIFY2(textAfter == *takes, qPrintable(where + QStringLiteral(": shows ") + textAfter));
            } else {
                QVERIFY2(textAfter == textBefore,
                         qPrintable(where + QStringLiteral(": shows ") + textAfter + QStringLiteral(", held ") + textBefore));
                const QString stored = shown->stored();
                QVERIFY2(stored == before, qPrintable(where + QStringLiteral(": stored ") + difference(stored, before)));
                QVERIFY2(told.contains(message), qPrintable(where + QStringLiteral(": said ") + told.join(QLatin1Char('|'))));
            }
        }
    }
    // No other line edit of the screen takes a whole number without the rule.
    for (QLineEdit *field : shown->root()->findChildren<QLineEdit *>())
        if (field->isVisible() && !field->findChild<WholeNumberField *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(takesOtherText(field),
                     qPrintable(screen + QStringLiteral(": a field in ") + QString::fromLatin1(field->parentWidget()->metaObject()->className())
                                + QStringLiteral(" showing ") + field->text()));
}

void TestWholeNumberFields::aBadTextAfterEnterBringsBackTheNumberEnterTook_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("focusStays"); // Enter on a number leaves a field of this screen focused
    // The screens whose Enter ends nothing else; in a dialog it presses the default button.
    const std::pair<const char *, bool> screens[] = {
        {"text panel", false},   {"barcode panel", false}, {"2D code panel", false},  {"line panel", false},
        {"shape panel", false},  {"table panel", false},   {"date panel", false},     {"serial part", true},
        {"text entry", false},   {"multi-selection", false}, {"data page", false},
    };
    for (const auto &[screen, focusStays] : screens)
        QTest::addRow("%s", screen) << QString::fromLatin1(screen) << focusStays;
}

// A number taken with Enter, the field still focused, is what a refused text typed next
// brings back, not the number the field held before it.
void TestWholeNumberFields::aBadTextAfterEnterBringsBackTheNumberEnterTook()
{
    QFETCH(QString, screen);
    QFETCH(bool, focusStays);
    const std::optional<Screen> shown = open(screen);
    QVERIFY2(shown, qPrintable(screen + QStringLiteral(" did not open")));
    const int count = int(numberFields(shown->root()).size());
    int stayed = 0;
    for (int i = 0; i < count; ++i) {
        QPointer<QLineEdit> field = numberFields(shown->root()).value(i);
        QVERIFY(field);
        const WholeNumberField *rule = field->findChild<WholeNumberField *>(QString(), Qt::FindDirectChildrenOnly);
        std::optional<QString> number;
        for (const QString &candidate : {QStringLiteral("7"), QStringLiteral("42"), QString::number(rule->minValue()),
                                         QString::number(rule->minValue() + 1)})
            if (const auto takes = taken(*rule, candidate); takes && *takes != field->text() && !number)
                number = candidate;
        if (!number)
            continue;
        const QString where = QStringLiteral("%1, field %2, %3 with Enter").arg(screen).arg(i).arg(*number);
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY2(QTest::qWaitFor([&field] { return !field || field->hasFocus(); }), qPrintable(where));
        replaceText(field, *number, false);
        settle();
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        // Left with Enter, the field holds anew when it is next focused.
        if (!field || !field->hasFocus())
            continue;
        ++stayed;
        const QString entered = field->text();
        const QString stored = shown->stored();
        replaceText(field, QStringLiteral("1e3"), false);
        settle();
        field->clearFocus();
        settle();
        const QString shownAfter = numberFields(shown->root()).value(i) ? numberFields(shown->root()).value(i)->text() : QString();
        QVERIFY2(shownAfter == entered, qPrintable(where + QStringLiteral(": shows ") + shownAfter + QStringLiteral(", took ") + entered));
        const QString storedAfter = shown->stored();
        QVERIFY2(storedAfter == stored, qPrintable(where + QStringLiteral(": stored ") + difference(storedAfter, stored)));
    }
    if (focusStays)
        QVERIFY2(stayed > 0, qPrintable(screen + QStringLiteral(": no field kept the focus after Enter")));
}

QTEST_MAIN(TestWholeNumberFields)
#include "tst_wholenumberfields.moc"
