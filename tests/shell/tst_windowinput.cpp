// What the window does with the keys and clicks while something floats over it or a text
// input holds the keys: the floating parts of the kit's controls go with what opened them,
// and the window's shortcuts keep out of text inputs.
#include "ThroughWindow.h"
#include "account/ApplicationServices.h"
#include "appservices/LangUtil.h"
#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "editor/TemplatePage.h"
#include "elements/ExtendedTextField.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "panels/BarcodeAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/DateContentMenu.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/TextAttributeMenu.h"
#include "panels/TextContentMenu.h"
#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "storage/SpUtils.h"
#include "ui/ContextMenu.h"
#include "ui/CustomPopupMenu.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "ui/HintBubble.h"
#include "ui/MToggleButtons.h"
#include "ui/SingleItemSelector.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

constexpr qint64 kFirstId = 1765900001000;

TemplateSet sampleSet(int n)
{
    const qint64 id = kFirstId + n;
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Label %1").arg(QChar('A' + n)), 480, 320, id, id);
    set.templates.push_back(Template::create(id, 480, 320, id, id));
    return set;
}

// Scrolls the panel list so that a control is on screen, as a user does before a click.
void bringIntoView(QWidget *target)
{
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(target);
            settle();
            return;
        }
}

void clickInView(QWidget *target, QPoint pos = {})
{
    bringIntoView(target);
    clickThroughWindow(target, pos);
}

// The floating parts of the kit's controls open over a window.
QList<OverlayPopup *> floatingParts(QWidget *window) { return OverlayPopup::openPopups(window); }

// What the editors and the window were asked to do.
struct Recorder {
    Recorder()
    {
        sub = EventBusExt::getDefault().listen<BusEvent>(nullptr, [this](const BusEvent &e) {
            if (auto *w = dynamic_cast<const WillCloseTemplateEvent *>(&e))
                lines << QStringLiteral("willClose %1").arg(w->templateId - kFirstId);
            else if (auto *s = dynamic_cast<const SaveTemplateEvent *>(&e))
                lines << QStringLiteral("save %1 of %2").arg(s->mode).arg(s->templateId - kFirstId);
        });
    }
    QStringList lines;
    EventSubscription sub;
};

} // namespace

class TestWindowInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aFloatingPartGoesWithWhatOpenedIt_data();
    void aFloatingPartGoesWithWhatOpenedIt();
    void noWindowShortcutActsFromATextInput_data();
    void noWindowShortcutActsFromATextInput();
    void aPointerOverThePageLeavesTheKeysWithATextInput_data();
    void aPointerOverThePageLeavesTheKeysWithATextInput();

private:
    // Two tabs, the second current; its page is returned.
    TemplatePage *openTwoTabs();
    // Adds an element of a kind to the page's canvas, selects it and marks the tab saved.
    ElDataPtr addElement(TemplatePage *page, ElementType type, QPointF at = {30, 30});
    template <typename Panel>
    Panel *panel(TemplatePage *page) const
    {
        return qobject_cast<Panel *>(page->menuPage()->panel(QString::fromLatin1(Panel::staticMetaObject.className())));
    }
    // Opens the floating part of a kind in the page; gives the control that opened it.
    QWidget *openPart(TemplatePage *page, const QString &kind);
    // A click on the canvas of the current tab and Ctrl+S then both reach its page.
    void theWindowAnswers();

    std::unique_ptr<QTemporaryDir> _home;
    MainPage *_window = nullptr;
    std::unique_ptr<CustomPopupMenuController> _menuController;
};

void TestWindowInput::initTestCase()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_home->path()).ok());
    ApplicationServices::install();
    LangUtil::init(QStringLiteral("en_US"));
    ScreenUtils::init(1.0);
    TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
    MainPage::setExitHandler([](int) {});
}

void TestWindowInput::init()
{
    _window = new MainPage;
    _window->resize(1400, 900);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    settle();
}

void TestWindowInput::cleanup()
{
    for (DialogLayer *d : DialogLayer::openDialogs())
        d->close();
    ToastBox::dismissAll();
    delete _window;
    _window = nullptr;
    _menuController.reset();
    settle();
}

TemplatePage *TestWindowInput::openTwoTabs()
{
    for (int i = 0; i < 2; ++i)
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(sampleSet(i))));
    settle();
    if (_window->currentIndex() != 2)
        return nullptr;
    return _window->templatePage(2);
}

ElDataPtr TestWindowInput::addElement(TemplatePage *page, ElementType type, QPointF at)
{
    EditCanvas *canvas = page->canvas();
    EventBusExt::getDefault().fire(AddElementEvent(type, page->templateId()));
    if (!QTest::qWaitFor([&] { return canvas->armedType().has_value(); }))
        return nullptr;
    clickInView(canvas, canvas->canvasToWidget(canvas->origin() + at).toPoint());
    if (!QTest::qWaitFor([&] { return page->selectedElements().size() == 1; }))
        return nullptr;
    // What a save tells when it is done: the tab closes without a question.
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(page->templateId(), false));
    settle();
    return page->selectedElements().first();
}

QWidget *TestWindowInput::openPart(TemplatePage *page, const QString &kind)
{
    const auto clickOpen = [](QWidget *opener, QPoint at = {}) -> QWidget * {
        clickInView(opener, at);
        return opener;
    };
    if (kind == QLatin1String("font list") || kind == QLatin1String("font size list")
        || kind == QLatin1String("context menu") || kind == QLatin1String("custom menu")) {
        if (!addElement(page, ElementType::text))
            return nullptr;
        auto *text = panel<TextAttributeMenu>(page);
        if (!text)
            return nullptr;
        if (kind == QLatin1String("font list"))
            return clickOpen(text->fontDropDown());
        if (kind == QLatin1String("font size list")) {
            // The arrow at the right end of the number box opens its list.
            DropDownButton *sizes = text->fontSizeField()->dropDown();
            return clickOpen(sizes, QPoint(sizes->width() - 6, sizes->height() / 2));
        }
        if (kind == QLatin1String("context menu")) {
            QWidget *anchor = text->fontName();
            showCommonContextMenu(anchor, {ContextMenuEntry::item(QStringLiteral("Open"))},
                                  QPointF(anchor->mapTo(_window, anchor->rect().center())));
            return anchor;
        }
        _menuController = std::make_unique<CustomPopupMenuController>();
        auto *menu = new CustomPopupMenu(new QLabel(QStringLiteral("Sort")), _menuController.get(),
                                         [] { return new QLabel(QStringLiteral("By name")); }, 0, text);
        menu->setGeometry(10, 10, 60, 24);
        menu->show();
        menu->raise();
        return clickOpen(menu);
    }
    if (kind == QLatin1String("date format list")) {
        if (!addElement(page, ElementType::date))
            return nullptr;
        auto *date = panel<DateContentMenu>(page);
        auto *formats = date ? date->findChild<DropDownButton *>(QStringLiteral("dateFormats")) : nullptr;
        return formats ? clickOpen(formats) : nullptr;
    }
    if (kind == QLatin1String("selector help bubble")) {
        if (!addElement(page, ElementType::barcode))
            return nullptr;
        auto *code = panel<BarcodeAttributeMenu>(page);
        QAbstractButton *button = code ? code->modeSelector()->buttons()->button(1) : nullptr;
        auto *hover = button ? button->findChild<HintHover *>() : nullptr;
        if (!hover)
            return nullptr;
        hover->showNow();
        return button;
    }
    return nullptr;
}

void TestWindowInput::theWindowAnswers()
{
    TemplatePage *page = _window->templatePage(_window->currentIndex());
    QVERIFY(page);
    EditCanvas *canvas = page->canvas();
    clickInView(canvas, QPoint(12, canvas->height() - 12));
    QTRY_VERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));
    Recorder recorder;
    pressThroughWindow(_window, Qt::Key_S);
    QTRY_COMPARE(recorder.lines, QStringList{QStringLiteral("save 0 of %1").arg(page->templateId() - kFirstId)});
}

void TestWindowInput::aFloatingPartGoesWithWhatOpenedIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("holdsInput"); // takes the clicks and keys while it is open
    QTest::addColumn<QString>("road");
    const QList<std::pair<const char *, bool>> kinds{
        {"font list", true},         {"font size list", true}, {"date format list", true},
        {"selector help bubble", false}, {"context menu", true}, {"custom menu", true},
    };
    for (const auto &[kind, holds] : kinds)
        for (const char *road : {"Ctrl+W", "close mark", "tab closed", "tab switched", "opener hidden"})
            QTest::addRow("%s, %s", kind, road) << QString::fromLatin1(kind) << holds << QString::fromLatin1(road);
}

// A floating part lives in the window, not in the page of its control: it must close when
// that control goes, hides or leaves the shown tab, and a shortcut must never act behind it.
void TestWindowInput::aFloatingPartGoesWithWhatOpenedIt()
{
    QFETCH(QString, kind);
    QFETCH(bool, holdsInput);
    QFETCH(QString, road);
    TemplatePage *page = openTwoTabs();
    QVERIFY(page);
    QWidget *opener = openPart(page, kind);
    QVERIFY2(opener, "the part could not be opened");
    QTRY_COMPARE(floatingParts(_window).size(), 1);

    Recorder recorder;
    int tabsAfter = 3;
    int currentAfter = 2;
    if (road == QLatin1String("Ctrl+W")) {
        // The key closes a part that holds the keys and ends there.
        pressThroughWindow(_window, Qt::Key_W);
        tabsAfter = holdsInput ? 3 : 2;
        currentAfter = holdsInput ? 2 : 1;
    } else if (road == QLatin1String("close mark")) {
        // A part over the whole window takes the click that closes it.
        clickInView(_window->titleBar()->tabItems().at(2)->pageTitle()->closeButton());
        tabsAfter = holdsInput ? 3 : 2;
        currentAfter = holdsInput ? 2 : 1;
    } else if (road == QLatin1String("tab closed")) {
        // As "Don't save" of the close question ends the tab.
        EventBusExt::getDefault().fire(ExitEditTemplate{});
        tabsAfter = 2;
        currentAfter = 1;
    } else if (road == QLatin1String("tab switched")) {
        // Another road selects the other tab (the library opens a set that is open).
        EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(sampleSet(0))));
        currentAfter = 1;
    } else {
        page->menuPage()->hide();
    }
    settle();
    QCOMPARE(_window->tabCount(), tabsAfter);
    QCOMPARE(_window->currentIndex(), currentAfter);
    settle();
    QCOMPARE(recorder.lines, QStringList{});
    QTRY_COMPARE(floatingParts(_window).size(), 0);
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
    theWindowAnswers();
}

void TestWindowInput::noWindowShortcutActsFromATextInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("keys");
    for (const char *input : {"Content box", "in-place editor", "panel field", "panel field reached with Tab"})
        for (const char *keys : {"Ctrl+N", "Ctrl+Tab", "Ctrl+W"})
            QTest::addRow("%s, %s", input, keys) << QString::fromLatin1(input) << QString::fromLatin1(keys);
}

// A window shortcut pressed while a text input has the keys does nothing at the window
// level; once the input lets the keys go, the same shortcut acts again.
void TestWindowInput::noWindowShortcutActsFromATextInput()
{
    QFETCH(QString, input);
    QFETCH(QString, keys);
    TemplatePage *page = openTwoTabs();
    QVERIFY(page);
    const ElDataPtr text = addElement(page, ElementType::text);
    QVERIFY(text);
    EditCanvas *canvas = page->canvas();
    // The in-place editor goes when the canvas is pressed.
    QPointer<QWidget> field;
    if (input == QLatin1String("Content box")) {
        QPlainTextEdit *content = page->menuPage()->textContentMenu()->textEditor();
        QTRY_VERIFY(content->isVisible());
        clickInView(content);
        field = content;
    } else if (input == QLatin1String("in-place editor")) {
        const QPoint middle = canvas->canvasToWidget(QPointF(text->frame.x + text->frame.width / 2,
                                                             text->frame.y + text->frame.height / 2))
                                  .toPoint();
        QTest::mouseDClick(canvas->window()->windowHandle(), Qt::LeftButton, {}, canvas->mapTo(_window, middle));
        QTRY_VERIFY(canvas->textEditor());
        field = canvas->textEditor()->field();
    } else {
        auto *location = panel<LocationMenu>(page);
        QVERIFY(location);
        QLineEdit *x = location->xField()->controller();
        if (input == QLatin1String("panel field")) {
            clickInView(x);
        } else {
            // The keys come by Tab from the field before it, with no press on it.
            QWidget *before = x->previousInFocusChain();
            while (before && !(before->focusPolicy() & Qt::TabFocus))
                before = before->previousInFocusChain();
            QVERIFY(before);
            before->setFocus(Qt::TabFocusReason);
            pressThroughWindow(_window, Qt::Key_Tab, Qt::NoModifier);
        }
        field = x;
    }
    QTRY_VERIFY(field->hasFocus());
    // Let a press's hand-over of the keys finish.
    QTest::qWait(500);
    QVERIFY(field->hasFocus());

    Recorder recorder;
    const Qt::Key key = keys == QLatin1String("Ctrl+N") ? Qt::Key_N
                      : keys == QLatin1String("Ctrl+Tab") ? Qt::Key_Tab
                                                           : Qt::Key_W;
    pressThroughWindow(_window, key);
    QTest::qWait(50);
    QCOMPARE(_window->tabCount(), 3);
    QCOMPARE(_window->currentIndex(), 2);
    settle();
    QCOMPARE(recorder.lines, QStringList{});
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());

    // Out of the input, the window hears its shortcuts again.
    clickInView(canvas, QPoint(12, canvas->height() - 12));
    QTRY_VERIFY(!field || !field->hasFocus());
    QTest::qWait(50);
    pressThroughWindow(_window, Qt::Key_Tab);
    QTRY_COMPARE(_window->currentIndex(), 0);
}

void TestWindowInput::aPointerOverThePageLeavesTheKeysWithATextInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Content box") << QStringLiteral("Content box");
    QTest::newRow("panel field") << QStringLiteral("panel field");
    QTest::newRow("in-place editor") << QStringLiteral("in-place editor");
}

// The page takes the keys when the pointer comes over it, so that it hears its shortcuts;
// not from a text input that holds them, or what is typed next goes to the canvas.
void TestWindowInput::aPointerOverThePageLeavesTheKeysWithATextInput()
{
    QFETCH(QString, input);
    TemplatePage *page = openTwoTabs();
    QVERIFY(page);
    const ElDataPtr text = addElement(page, ElementType::text);
    QVERIFY(text);
    EditCanvas *canvas = page->canvas();
    QPointer<QWidget> field;
    if (input == QLatin1String("Content box")) {
        QPlainTextEdit *content = page->menuPage()->textContentMenu()->textEditor();
        QTRY_VERIFY(content->isVisible());
        clickInView(content);
        field = content;
    } else if (input == QLatin1String("panel field")) {
        auto *location = panel<LocationMenu>(page);
        QVERIFY(location);
        clickInView(location->xField()->controller());
        field = location->xField()->controller();
    } else {
        const QPoint middle = canvas->canvasToWidget(QPointF(text->frame.x + text->frame.width / 2,
                                                             text->frame.y + text->frame.height / 2))
                                  .toPoint();
        QTest::mouseDClick(_window->windowHandle(), Qt::LeftButton, {}, canvas->mapTo(_window, middle));
        QTRY_VERIFY(canvas->textEditor());
        field = canvas->textEditor()->field();
    }
    QTRY_VERIFY(field->hasFocus());
    QTest::qWait(500);
    QVERIFY(field->hasFocus());

    // Up to the tab strip and back down over the canvas.
    QWidget *strip = _window->titleBar();
    QTest::mouseMove(_window->windowHandle(), strip->mapTo(_window, strip->rect().center()));
    settle();
    QTest::mouseMove(_window->windowHandle(), canvas->mapTo(_window, QPoint(12, canvas->height() - 12)));
    settle();
    QVERIFY2(field && field->hasFocus(), qPrintable(QApplication::focusWidget()
                                                        ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                                        : QStringLiteral("nothing")));
}

QTEST_MAIN(TestWindowInput)
#include "tst_windowinput.moc"
