// The undo and redo buttons of a tab: what they show, and that only a step that worked
// counts as done.
#include "canvas/ActionStack.h"
#include "canvas/UndoWidget.h"

#include "model/I18n.h"
#include "model/events/Events.h"

#include "TestPaths.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// An action whose steps answer as told.
class Step : public IAction {
public:
    explicit Step(bool works) : _works(works) {}
    ActionResult doAction() override { return {_works, this}; }
    ActionResult undoAction() override { return {_works, this}; }
    QString description() const override { return QStringLiteral("step"); }
    bool rebind(const ElementLookup &) override { return true; }

private:
    bool _works;
};

// The darkest pixel of a region of the button as drawn: its picture's or its label's ink.
QRgb darkest(QAbstractButton *button, const QRect &region)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRgb found = 0xFFFFFFFF;
    for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y)
        for (int x = region.left(); x <= region.right() && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(found))
                found = image.pixel(x, y);
    return found | 0xFF000000;
}

QRect pictureBox(QAbstractButton *b) { return QRect(b->width() / 2 - 15, 2, 30, 30); }
QRect labelBox(QAbstractButton *b) { return QRect(0, 34, b->width(), 18); }

} // namespace

class UndoWidgetTest : public QObject {
    Q_OBJECT

private slots:
private slots:
    // Each language's label is drawn whole, however long: no letter is cut at either side.
    void labelsFitInEveryLanguage_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *name : {"de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "th", "zh_CN", "zh_TW"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void labelsFitInEveryLanguage()
    {
        QFETCH(QString, table);
        QFile file(testSourcePath(QStringLiteral("/assets/i18n/%1.json").arg(table)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
        I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
        ActionStack stack;
        stack.push(std::make_unique<Step>(true));
        UndoWidget widget(&stack, 7, {});
        I18n::setTranslator({});
        widget.resize(widget.sizeHint());
        widget.show();
        for (QAbstractButton *b : {widget.undoButton(), widget.redoButton()}) {
            const QRect label = labelBox(b);
            QVERIFY2(qGray(darkest(b, QRect(label.left(), label.top(), 1, label.height()))) > 200
                         && qGray(darkest(b, QRect(label.right(), label.top(), 1, label.height()))) > 200,
                     qPrintable(b->text()));
        }
    }

    // Grey with the white pictures while nothing can be undone, dark with the black ones
    // after an edit; an event for another template changes nothing.
    void looksFollowTheStack()
    {
        ActionStack stack;
        int changed = 0;
        UndoWidget widget(&stack, 7, [&changed] { ++changed; });
        widget.resize(widget.sizeHint());
        widget.show();
        QAbstractButton *undo = widget.undoButton(), *redo = widget.redoButton();
        const QRgb grey = 0xFFB2B2B2, dark = 0xFF1A1A1A;
        QCOMPARE(darkest(undo, pictureBox(undo)), grey);
        QCOMPARE(darkest(undo, labelBox(undo)), grey);
        QCOMPARE(darkest(redo, pictureBox(redo)), grey);
        QCOMPARE(undo->toolTip(), QStringLiteral("Ctrl  Z"));
        QCOMPARE(redo->toolTip(), QStringLiteral("Ctrl  Y"));
        undo->click();
        QCOMPARE(changed, 0);

        stack.push(std::make_unique<Step>(true));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(8));
        QCoreApplication::processEvents();
        QVERIFY(!undo->isEnabled());
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(7));
        QCoreApplication::processEvents();
        QVERIFY(undo->isEnabled());
        QCOMPARE(darkest(undo, pictureBox(undo)), dark);
        QCOMPARE(darkest(undo, labelBox(undo)), dark);
        QCOMPARE(darkest(redo, pictureBox(redo)), grey);

        undo->click();
        QCOMPARE(changed, 1);
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        redo->click();
        QCOMPARE(changed, 2);
    }

    // A step whose action answers failure is not reported as done.
    void failedStepIsNoChange()
    {
        ActionStack stack;
        int changed = 0;
        UndoWidget widget(&stack, 7, [&changed] { ++changed; });
        stack.push(std::make_unique<Step>(false));
        widget.refresh();
        widget.undoButton()->click();
        QCOMPARE(changed, 0);
        widget.redoButton()->click();
        QCOMPARE(changed, 0);
    }
};

QTEST_MAIN(UndoWidgetTest)
#include "tst_undowidget.moc"
