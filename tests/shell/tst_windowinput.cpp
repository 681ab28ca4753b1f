// What the window does with the keys and clicks while something floats over it or a text
// input holds the keys: the floating parts of the kit's controls go with what opened them,
// and the window's shortcuts keep out of text inputs. And what it takes for a tab to have
// something to save: a change, never a list opened and closed, a value picked again or a
// selection.
#include "FileDialogEnter.h"
#include "MainWindowKit.h"
#include "ThroughWindow.h"
#include "account/ApplicationServices.h"
#include "appservices/LangUtil.h"
#include "canvas/ActionStack.h"
#include "canvas/CanvasServices.h"
#include "canvas/EditCanvas.h"
#include "canvas/PageChangeAction.h"
#include "canvas/UndoWidget.h"
#include "canvas/ElCustomContent.h"
#include "editor/AddElementMenu.h"
#include "editor/ExcelDialogs.h"
#include "editor/MultiSelectionBar.h"
#include "editor/TemplatePage.h"
#include "elements/ExtendedTextField.h"
#include "elements/FontRegistry.h"
#include "model/FileUtils.h"
#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "panels/BarcodeAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/DateContentMenu.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/PanelParts.h"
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

#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Everything of the label that a save stores, element by element; reals to the hundredth,
// so that the trace of a step taken and taken back does not count.
QString storedForm(const EditCanvas *canvas)
{
    QStringList out;
    for (const ElDataPtr &el : canvas->elements()) {
        if (el->type == ElementType::background)
            continue;
        QString style = el->style ? el->style->toStyle() : QString();
        // A date at the current time follows the clock; what it stores of it is its setting.
        if (const auto *date = el->styleAs<ElDateStyle>(); date && date->timeType == 0)
            style.remove(QRegularExpression(QStringLiteral("(?<=^|;)time:[^;]*;")));
        // A table keeps its cells' styles and texts with the cells.
        if (const auto *table = el->styleAs<ElTableStyle>())
            for (const auto *cells : {&table->cells, &table->mergedCells})
                for (const ElDataPtr &cell : *cells)
                    style += QStringLiteral(" [%1 | %2]").arg(cell->style->toStyle(), cell->content.currentText());
        out << QStringLiteral("%1 %2 at %3,%4 %5x%6 z%7 lock %8 | %9 | %10")
                   .arg(el->id)
                   .arg(int(el->type))
                   .arg(el->frame.x, 0, 'f', 2)
                   .arg(el->frame.y, 0, 'f', 2)
                   .arg(el->frame.width, 0, 'f', 2)
                   .arg(el->frame.height, 0, 'f', 2)
                   .arg(el->frame.zOrder)
                   .arg(el->state.isLock)
                   .arg(style, el->type == ElementType::date ? QString() : el->content.currentText());
    }
    return out.join(u'\n');
}

// Where the tab's history stands: a step taken adds an entry or moves the cursor.
struct History {
    int size = 0;
    int cursor = -1;
    bool applied = false;
    bool operator==(const History &o) const = default;
};

History historyOf(const ActionStack *stack) { return {stack->size(), stack->cursor(), stack->cursorApplied()}; }

// A control of the attribute column or the multi-selection bar that offers values: an open
// list, a row of buttons of which one is the value, a number field.
struct Offer {
    enum Kind { list, selector, number };
    Kind kind;
    QString name;
    QPointer<QWidget> widget;
};

// The caption over a control, as the panel's boxes put it: the first label of a box above it.
QString captionOf(const QWidget *control)
{
    int depth = 0;
    for (const QWidget *box = control->parentWidget(); box && depth < 4; box = box->parentWidget(), ++depth) {
        const QLayout *layout = box->layout();
        for (int i = 0; layout && i < layout->count(); ++i) {
            QWidget *w = layout->itemAt(i)->widget();
            if (!w || w == control || w->isAncestorOf(control))
                break;
            if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
                return label->text();
            if (auto *inner = w->findChild<QLabel *>(); inner && !inner->text().isEmpty() && !inner->isAncestorOf(control))
                return inner->text();
        }
    }
    return QString::fromLatin1(control->metaObject()->className());
}

// Whether a user can reach the control: nothing (a veil of a disabled control) lies over
// the point that is pressed.
bool reachable(QWidget *control, QPoint at)
{
    QWidget *window = control->window();
    QWidget *hit = window->childAt(control->mapTo(window, at));
    return hit && (hit == control || control->isAncestorOf(hit));
}

QPoint listOpener(const QWidget *button) { return {button->width() - 6, button->height() / 2}; }

// Every control shown for the selection, in the order of the panels, then the bar's.
QList<Offer> offersOf(TemplatePage *page)
{
    QList<QWidget *> roots{page->menuPage()};
    if (auto *bar = page->findChild<MultiSelectionBar *>())
        roots << bar;
    QList<Offer> out;
    const auto add = [&out](Offer::Kind kind, QWidget *control, QWidget *named) {
        if (!control->isVisible() || !control->isEnabled())
            return;
        out.append({kind, captionOf(named), control});
    };
    for (QWidget *root : roots) {
        auto *bar = qobject_cast<MultiSelectionBar *>(root);
        const qsizetype first = out.size();
        for (auto *w : root->findChildren<DropDownButton *>())
            add(Offer::list, w, w);
        for (auto *w : root->findChildren<ImageSingleItemSelector *>())
            add(Offer::selector, w->buttons(), w);
        for (auto *w : root->findChildren<ImageSingleItemSelector3 *>())
            add(Offer::selector, w->buttons(), w);
        for (auto *w : root->findChildren<TextSingleItemSelector *>())
            add(Offer::selector, w->buttons(), w);
        for (auto *w : root->findChildren<NumberPickerBase *>())
            add(Offer::number, w->controller(), w);
        for (auto *w : root->findChildren<CustomFontSizeButton *>())
            add(Offer::number, w->field(), w);
        // A font size field has its list and its box; the bar's controls have no captions.
        for (qsizetype i = first; i < out.size(); ++i) {
            QWidget *w = out[i].widget;
            const QString part = out[i].kind == Offer::list ? QStringLiteral(" list") : QString();
            const auto inside = [w](const QWidget *whole) { return whole && (whole == w || whole->isAncestorOf(w)); };
            if (auto *size = qobject_cast<CustomFontSizeButton *>(w->parentWidget()))
                out[i].name = captionOf(size) + part;
            if (!bar)
                continue;
            if (w->isAncestorOf(bar->fontName()))
                out[i].name = QStringLiteral("bar font");
            else if (inside(bar->fontSizeField()))
                out[i].name = QStringLiteral("bar font size") + part;
            else if (inside(bar->lineTypeDropDown()))
                out[i].name = QStringLiteral("bar line type");
            else
                out[i].name = QStringLiteral("bar code type");
        }
    }
    return out;
}

QString pngFile(const QString &folder, const QString &name)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder + u'/' + name;
    return image.save(path) ? path : QString();
}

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
    void aControlLeftAsItWasLeavesTheTabSaved_data();
    void aControlLeftAsItWasLeavesTheTabSaved();
    void selectingPagingOrAMenuLeavesTheTabSaved_data();
    void selectingPagingOrAMenuLeavesTheTabSaved();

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
    // Gives the keys to a text input of the page as a user does: the Content box or a panel
    // field clicked, a panel field reached with Tab, the in-place editor of the text opened.
    QWidget *giveKeysTo(TemplatePage *page, const ElDataPtr &text, const QString &input);

    // Leaves one control of the attribute column or the bar a certain way; the faults seen
    // go to faults. Whether the way applied to the control, and whether the label changed.
    enum class Left { notThisWay, asItWas, changed };
    Left leaveAsItWas(TemplatePage *page, const Offer &offer, const QString &way, const ElDataPtr &element,
                      QStringList &faults);
    // Presses an element's middle, as a user selecting it.
    void pressElement(TemplatePage *page, const ElDataPtr &element);
    bool tabSaved() const { return _window->navItem(_window->currentIndex()).isSaved; }
    void markSaved(TemplatePage *page);
    // The current tab's close mark ends it at once, without the question.
    void closesWithoutAsking();
    // Binds a text of the page to a spreadsheet of five rows: five data pages.
    bool bindFiveRows(TemplatePage *page);

    std::unique_ptr<QTemporaryDir> _home;
    QString _picture;
    MainPage *_window = nullptr;
    std::unique_ptr<CustomPopupMenuController> _menuController;
};

void TestWindowInput::initTestCase()
{
    _home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", _home->path().toUtf8());
    qputenv("XDG_DATA_HOME", (_home->path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (_home->path() + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FileUtils::init().ok());
    QVERIFY(SpUtils::init(_home->path()).ok());
    // The application's fonts, as the start-up registers them: the font lists offer them.
    FontRegistry::initFontManager();
    _picture = pngFile(_home->path(), QStringLiteral("picture.png"));
    QVERIFY(!_picture.isEmpty());
    CanvasServices::showMaterialBrowser = [this](QWidget *, const CanvasServices::PlaceMaterial &place) {
        place(_picture);
    };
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
    closeWindow(_window);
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
    if (type == ElementType::image)
        acceptNextFileDialogWithEnter(_picture);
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

QWidget *TestWindowInput::giveKeysTo(TemplatePage *page, const ElDataPtr &text, const QString &input)
{
    EditCanvas *canvas = page->canvas();
    if (input == QLatin1String("Content box")) {
        QPlainTextEdit *content = page->menuPage()->textContentMenu()->textEditor();
        if (!QTest::qWaitFor([&] { return content->isVisible(); }))
            return nullptr;
        clickInView(content);
        return content;
    }
    if (input == QLatin1String("in-place editor")) {
        const QPoint middle = canvas->canvasToWidget(QPointF(text->frame.x + text->frame.width / 2,
                                                             text->frame.y + text->frame.height / 2))
                                  .toPoint();
        QTest::mouseDClick(_window->windowHandle(), Qt::LeftButton, {}, canvas->mapTo(_window, middle));
        if (!QTest::qWaitFor([&] { return canvas->textEditor() != nullptr; }))
            return nullptr;
        return canvas->textEditor()->field();
    }
    auto *location = panel<LocationMenu>(page);
    if (!location)
        return nullptr;
    QLineEdit *x = location->xField()->controller();
    if (input == QLatin1String("panel field")) {
        clickInView(x);
        return x;
    }
    // The keys come by Tab from the field before it, with no press on it.
    QWidget *before = x->previousInFocusChain();
    while (before && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    if (!before)
        return nullptr;
    before->setFocus(Qt::TabFocusReason);
    pressThroughWindow(_window, Qt::Key_Tab, Qt::NoModifier);
    return x;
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
    const QPointer<QWidget> field = giveKeysTo(page, text, input);
    QVERIFY(field);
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
    const QPointer<QWidget> field = giveKeysTo(page, text, input);
    QVERIFY(field);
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

void TestWindowInput::markSaved(TemplatePage *page)
{
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(page->templateId(), false));
    settle();
}

void TestWindowInput::closesWithoutAsking()
{
    Recorder recorder;
    clickInView(_window->titleBar()->tabItems().at(_window->currentIndex())->pageTitle()->closeButton());
    QTRY_COMPARE(_window->tabCount(), 2);
    settle();
    QCOMPARE(recorder.lines, QStringList{});
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
}

void TestWindowInput::pressElement(TemplatePage *page, const ElDataPtr &element)
{
    EditCanvas *canvas = page->canvas();
    const QPointF middle(element->frame.x + element->frame.width / 2, element->frame.y + element->frame.height / 2);
    clickInView(canvas, canvas->canvasToWidget(middle).toPoint());
}

TestWindowInput::Left TestWindowInput::leaveAsItWas(TemplatePage *page, const Offer &offer, const QString &way,
                                                    const ElDataPtr &element, QStringList &faults)
{
    QWidget *control = offer.widget;
    const QString name = offer.name;
    const auto fault = [&](const QString &what) { faults << name + QStringLiteral(": ") + what; };
    const QString before = storedForm(page->canvas());
    const History history = historyOf(page->actionStack());
    bool changing = way == QLatin1String("other value");

    if (offer.kind == Offer::list) {
        if (way == QLatin1String("focus in and out"))
            return Left::notThisWay;
        auto *button = qobject_cast<DropDownButton *>(control);
        bringIntoView(button);
        if (!reachable(button, listOpener(button)))
            return Left::notThisWay;
        clickThroughWindow(button, listOpener(button));
        const QList<DropDownListOverlay *> open = DropDownListOverlay::openLists(_window);
        if (open.size() != 1) {
            fault(QStringLiteral("no list opened"));
            return Left::asItWas;
        }
        DropDownListOverlay *list = open.front();
        const QList<QWidget *> rows = list->rows();
        const auto rowEnabled = [&](int i) { return i >= 0 && i < rows.size() && button->items().at(i).enabled; };
        int other = -1;
        for (int i = 0; i < rows.size() && other < 0; ++i)
            if (i != button->currentIndex() && rowEnabled(i))
                other = i;
        const auto show = [&](int i) {
            for (QWidget *w = rows[i]->parentWidget(); w; w = w->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    scroll->ensureWidgetVisible(rows[i]);
                    break;
                }
            settle();
        };
        // The pointer rests on another entry than the one shown: a close must not take it.
        if (other >= 0 && !way.contains(QLatin1String("value"))) {
            show(other);
            QTest::mouseMove(_window->windowHandle(), rows[other]->mapTo(_window, rows[other]->rect().center()));
            settle();
        }
        if (way == QLatin1String("Escape")) {
            pressThroughWindow(_window, Qt::Key_Escape, Qt::NoModifier);
        } else if (way == QLatin1String("click outside")) {
            // Beside the list's panel, on whichever side of the window it leaves free.
            QWindow *w = _window->windowHandle();
            const QRect panel = list->panel()->geometry();
            const QPoint beside(panel.left() > _window->width() / 2 ? 30 : _window->width() - 30, panel.center().y());
            QTest::mousePress(w, Qt::LeftButton, {}, beside);
            settle();
            QTest::mouseRelease(w, Qt::LeftButton, {}, beside);
            settle();
        } else if (way == QLatin1String("own button again")) {
            clickThroughWindow(button, listOpener(button));
        } else if (way == QLatin1String("Ctrl+W")) {
            pressThroughWindow(_window, Qt::Key_W);
        } else if (way == QLatin1String("Ctrl+Tab")) {
            pressThroughWindow(_window, Qt::Key_Tab);
        } else if (way == QLatin1String("tab switched")) {
            EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(sampleSet(0))));
            settle();
            if (!DropDownListOverlay::openLists(_window).isEmpty())
                fault(QStringLiteral("open in the other tab"));
            EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(sampleSet(1))));
            settle();
        } else {
            const int pick = changing ? other : button->currentIndex();
            if (!rowEnabled(pick)) {
                // No entry shows the value (a font this computer lacks, a size between presets).
                list->dismiss();
                settle();
                return Left::notThisWay;
            }
            show(pick);
            clickThroughWindow(rows[pick]);
        }
        QTest::qWait(20);
        settle();
        if (!DropDownListOverlay::openLists(_window).isEmpty()) {
            fault(QStringLiteral("still open"));
            for (DropDownListOverlay *l : DropDownListOverlay::openLists(_window))
                l->dismiss();
            settle();
        }
        if (_window->currentIndex() != 2 || _window->tabCount() != 3)
            fault(QStringLiteral("the key reached the window"));
    } else if (offer.kind == Offer::selector) {
        if (!way.contains(QLatin1String("value")))
            return Left::notThisWay;
        auto *buttons = qobject_cast<MToggleButtons *>(control);
        int selected = -1, other = -1;
        for (int i = 0; i < buttons->count(); ++i) {
            if (buttons->isSelected(i) && selected < 0)
                selected = i;
            else if (!buttons->isSelected(i) && other < 0 && buttons->button(i)->isVisible())
                other = i;
        }
        const int pick = changing ? other : selected;
        if (pick < 0)
            return Left::notThisWay;
        clickInView(buttons->button(pick));
    } else {
        // A field reports no edit that leaves its text as it was, so the value it shows is
        // put in only by leaving it alone.
        auto *field = qobject_cast<QLineEdit *>(control);
        if (way != QLatin1String("focus in and out") && !changing)
            return Left::notThisWay;
        bringIntoView(field);
        if (!reachable(field, field->rect().center()))
            return Left::notThisWay;
        clickInView(field);
        QTest::qWait(450); // the press hands the shortcuts off and takes the keys back
        if (changing) {
            // Put in whole, as a paste over the selected text puts it: typed key by key, a
            // number of two digits passes through another value on the way.
            const double shown = field->text().toDouble();
            QApplication::clipboard()->setText(QString::number(shown > 2 ? shown - 1 : shown + 1));
            field->selectAll();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        // Away from the field, onto the desk beside the label: the selection goes too.
        EditCanvas *canvas = page->canvas();
        clickInView(canvas, QPoint(12, canvas->height() - 12));
        QTest::qWait(20);
        settle();
    }

    const QString after = storedForm(page->canvas());
    const History now = historyOf(page->actionStack());
    if (after == before) {
        if (!tabSaved())
            fault(QStringLiteral("marked unsaved"));
        if (now != history)
            fault(QStringLiteral("a step recorded (%1)").arg(page->actionStack()->at(0)->description()));
    } else if (!changing) {
        fault(QStringLiteral("the label changed: %1\n  now %2").arg(before, after));
    } else {
        if (tabSaved())
            fault(QStringLiteral("changed, yet not marked"));
        if (!page->actionStack()->canUndo() || now == history) {
            fault(QStringLiteral("changed, yet no step to undo"));
        } else {
            clickInView(page->undoWidget()->undoButton());
            settle();
            if (storedForm(page->canvas()) != before)
                fault(QStringLiteral("undo does not bring it back"));
        }
    }
    // The next control starts from the same label, saved, with the element selected.
    if (page->canvas()->selectedElements().size() != 1) {
        pressElement(page, element);
        if (!QTest::qWaitFor([page] { return page->selectedElements().size() == 1; }))
            faults << name + QStringLiteral(": the element could not be selected again");
    }
    QTest::qWait(20);
    markSaved(page);
    return after == before ? Left::asItWas : Left::changed;
}

bool TestWindowInput::bindFiveRows(TemplatePage *page)
{
    const QString path = _home->filePath(QStringLiteral("stock.csv"));
    QFile file(path);
    const QByteArray rows = "Name\nTea\nMilk\nSalt\nRice\nSoap\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rows) != rows.size())
        return false;
    file.close();
    ExcelImportPage::excelPaths = {path};
    EventBusExt::getDefault().fire(AddElementEvent(ElementType::excel, page->templateId()));
    ExcelImportPage *import = nullptr;
    if (!QTest::qWaitFor([&] { return (import = ExcelDialogs::importPage(_window)) != nullptr; }))
        return false;
    ExcelDialogs::doubleClickFile(import, 0);
    ExcelDetailPage *grid = nullptr;
    if (!QTest::qWaitFor([&] { return (grid = import->detailPage()) != nullptr; }))
        return false;
    grid->setFirstRowAsTitle(true);
    ExcelDialogs::clickColumn(grid, 0);
    QTest::keyClick(import, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !ExcelDialogs::topDialog(_window) && page->pageCount() == 5; });
}

void TestWindowInput::selectingPagingOrAMenuLeavesTheTabSaved_data()
{
    QTest::addColumn<QString>("road");
    for (const char *road : {"click another", "click back", "click the empty label", "click beside the label",
                             "rubber band", "Ctrl+A", "Escape", "right click and Escape",
                             "double-click and click away", "shape menu closed", "application menu closed",
                             "next data page", "last data page and back", "data page typed"})
        QTest::newRow(road) << QString::fromLatin1(road);
}

// Selecting, moving between the data pages and a menu closed without a choice change
// nothing that a save stores: the tab stays saved and the history gains no step (but the
// page moves it keeps by design).
void TestWindowInput::selectingPagingOrAMenuLeavesTheTabSaved()
{
    QFETCH(QString, road);
    TemplatePage *page = openTwoTabs();
    QVERIFY(page);
    EditCanvas *canvas = page->canvas();
    const ElDataPtr text = addElement(page, ElementType::text, {30, 30});
    const ElDataPtr code = addElement(page, ElementType::barcode, {30, 150});
    QVERIFY(text && code);
    const bool paging = road.contains(QLatin1String("data page"));
    if (paging) {
        QVERIFY(bindFiveRows(page));
        pressElement(page, code);
    }
    QTRY_COMPARE(page->selectedElements().size(), 1);
    QTest::qWait(50);
    markSaved(page);
    QVERIFY(tabSaved());
    const QString before = storedForm(canvas);
    const History history = historyOf(page->actionStack());
    // The empty label: its right part, below the text; beside it: the desk left of it.
    const QPointF corner = canvas->origin() + QPointF(440, 300);
    const QPoint empty = canvas->canvasToWidget(corner).toPoint();
    const QPoint desk = canvas->canvasToWidget(canvas->origin() - QPointF(20, -20)).toPoint();
    const auto navigator = [page](const char *tip) {
        for (auto *b : page->pageNavigator()->findChildren<QAbstractButton *>())
            if (b->property("tipKey").toString() == QLatin1String(tip))
                return b;
        return static_cast<QAbstractButton *>(nullptr);
    };

    if (road == QLatin1String("click another")) {
        pressElement(page, text);
    } else if (road == QLatin1String("click back")) {
        pressElement(page, text);
        pressElement(page, code);
    } else if (road == QLatin1String("click the empty label")) {
        clickInView(canvas, empty);
    } else if (road == QLatin1String("click beside the label")) {
        clickInView(canvas, desk);
    } else if (road == QLatin1String("rubber band")) {
        QWindow *w = _window->windowHandle();
        const QPoint from = canvas->mapTo(_window, canvas->canvasToWidget(canvas->origin() + QPointF(2, 2)).toPoint());
        const QPoint to = canvas->mapTo(_window, empty);
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        settle();
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(w, from + (to - from) * step / 4);
            settle();
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        QTRY_COMPARE(canvas->selectedElements().size(), size_t(2));
    } else if (road == QLatin1String("Ctrl+A") || road == QLatin1String("Escape")) {
        clickInView(canvas, empty);
        pressElement(page, code);
        markSaved(page);
        QTest::qWait(50);
        pressThroughWindow(_window, road == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_A,
                           road == QLatin1String("Escape") ? Qt::NoModifier : Qt::ControlModifier);
        if (road == QLatin1String("Ctrl+A"))
            QTRY_COMPARE(canvas->selectedElements().size(), size_t(2));
        else
            QTRY_VERIFY(canvas->selectedElements().empty());
        markSaved(page); // what the first press did is the click rows' to tell
    } else if (road == QLatin1String("right click and Escape")) {
        const QPointF middle(text->frame.x + text->frame.width / 2, text->frame.y + text->frame.height / 2);
        const QPoint at = canvas->mapTo(_window, canvas->canvasToWidget(middle).toPoint());
        QTest::mousePress(_window->windowHandle(), Qt::RightButton, {}, at);
        settle();
        QTest::mouseRelease(_window->windowHandle(), Qt::RightButton, {}, at);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else if (road == QLatin1String("double-click and click away")) {
        const QPointF middle(text->frame.x + text->frame.width / 2, text->frame.y + text->frame.height / 2);
        pressElement(page, text);
        QTest::mouseDClick(_window->windowHandle(), Qt::LeftButton, {},
                           canvas->mapTo(_window, canvas->canvasToWidget(middle).toPoint()));
        QTRY_VERIFY(canvas->textEditor());
        QTest::qWait(50);
        clickInView(canvas, empty);
        QTRY_VERIFY(!canvas->textEditor());
    } else if (road.endsWith(QLatin1String("menu closed"))) {
        QAbstractButton *opener = page->palette()->entry(ElementType::shape);
        if (road.startsWith(QLatin1String("application"))) {
            for (auto *b : page->findChildren<QAbstractButton *>())
                if (b->text() == I18n::tr(QStringLiteral("menu")))
                    opener = b;
            clickInView(opener);
        } else {
            // The palette's shape entry opens its menu as the pointer goes down.
            QTest::mousePress(_window->windowHandle(), Qt::LeftButton, {}, opener->mapTo(_window, opener->rect().center()));
        }
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::mouseRelease(_window->windowHandle(), Qt::LeftButton, {}, opener->mapTo(_window, opener->rect().center()));
    } else if (road == QLatin1String("next data page")) {
        clickInView(navigator("nextPage"));
        QTRY_COMPARE(page->pageIndex(), 2);
    } else if (road == QLatin1String("last data page and back")) {
        clickInView(navigator("lastPage"));
        QTRY_COMPARE(page->pageIndex(), 5);
        clickInView(navigator("firstPage"));
        QTRY_COMPARE(page->pageIndex(), 1);
    } else {
        clickInView(page->pageField());
        page->pageField()->selectAll();
        QTest::keyClicks(page->pageField(), QStringLiteral("4"));
        QTest::keyClick(page->pageField(), Qt::Key_Return);
        QTRY_COMPARE(page->pageIndex(), 4);
    }
    QTest::qWait(50);
    settle();

    QVERIFY2(tabSaved(), "marked unsaved");
    const ActionStack *stack = page->actionStack();
    if (paging) {
        // Each page move is a step of its own that changes nothing a save stores.
        for (int i = 0; i < stack->size() - history.size; ++i)
            QVERIFY(dynamic_cast<const PageChangeAction *>(stack->at(i)));
        QVERIFY(stack->size() > history.size);
        page->changePageIndex(1);
        QTRY_COMPARE(canvas->pageIndex(), 1);
    } else {
        QCOMPARE(historyOf(stack), history);
    }
    QCOMPARE(storedForm(canvas), before);
    closesWithoutAsking();
}

void TestWindowInput::aControlLeftAsItWasLeavesTheTabSaved_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("way");
    const std::pair<const char *, ElementType> kinds[] = {
        {"text", ElementType::text}, {"barcode", ElementType::barcode}, {"QR code", ElementType::qr},
        {"picture", ElementType::image}, {"logo", ElementType::logo},  {"date", ElementType::date},
        {"line", ElementType::line},   {"shape", ElementType::shape}, {"table", ElementType::table},
    };
    // Lists close without a choice in these ways; every control offers its shown value and another.
    const char *ways[] = {"Escape", "click outside", "own button again", "Ctrl+W", "Ctrl+Tab", "tab switched",
                          "focus in and out", "same value", "other value"};
    for (const auto &[name, type] : kinds)
        for (const char *way : ways)
            QTest::addRow("%s, %s", name, way) << int(type) << QString::fromLatin1(way);
}

// Opening a control and leaving it without a choice, or picking the value it shows, changes
// nothing: the tab stays saved, so closing it asks nothing, and the history has no new step.
// Another value changes the label, marks the tab and is undone in one step.
void TestWindowInput::aControlLeftAsItWasLeavesTheTabSaved()
{
    QFETCH(int, kind);
    QFETCH(QString, way);
    TemplatePage *page = openTwoTabs();
    QVERIFY(page);
    const ElDataPtr element = addElement(page, ElementType(kind));
    QVERIFY(element);
    QVERIFY(tabSaved());
    QStringList faults, tried, changed;
    for (int i = 0;; ++i) {
        const QList<Offer> offers = offersOf(page);
        if (i >= offers.size())
            break;
        const Left left = leaveAsItWas(page, offers[i], way, element, faults);
        if (left != Left::notThisWay)
            tried << offers[i].name;
        if (left == Left::changed)
            changed << offers[i].name;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    // Every row reaches controls; another value changes the label.
    QVERIFY(!tried.isEmpty() || kind == int(ElementType::image) || kind == int(ElementType::logo));
    if (way == QLatin1String("other value"))
        QVERIFY(!changed.isEmpty());
    closesWithoutAsking();
}

QTEST_MAIN(TestWindowInput)
#include "tst_windowinput.moc"
