/*
 * Drives the undo history with small actions that only log their runs, so its order and
 * bookkeeping are tested without a canvas. Entries sit newest first, and a cursor with an applied
 * flag marks where the history stands. The tests push actions, step back and forth, and compare
 * the list, cursor, flags and log with worked values. The stacks are local to their tests except
 * in the registry test, which goes through the shared ActionManager.
 */
#include "canvas/ActionStack.h"

#include <QTest>

namespace {

// An action that records what ran, in order.
class TraceAction : public IAction {
public:
    TraceAction(QString name, QStringList &trace, bool succeeds = true, bool changes = true)
        : _name(std::move(name)), _trace(trace), _succeeds(succeeds), _changes(changes) {}
    ActionResult doAction() override
    {
        // The run is logged whatever _succeeds says, so a step set to fail still shows in the
        // trace.
        _trace << _name + QStringLiteral("+");
        return {_succeeds, this};
    }
    ActionResult undoAction() override
    {
        _trace << _name + QStringLiteral("-");
        return {_succeeds, this};
    }
    QString description() const override { return _name; }
    bool rebind(const ElementLookup &) override { return true; }
    bool changesTemplate() const override { return _changes; }

private:
    QString _name;
    // Refers to the test's own list, which has to be alive whenever the action runs.
    QStringList &_trace;
    bool _succeeds, _changes;
};

// Index 0 is the newest entry, so pushing A and then B reads "B,A".
QString names(const ActionStack &stack)
{
    QStringList list;
    for (int i = 0; i < stack.size(); ++i)
        list << stack.at(i)->description();
    return list.join(QLatin1Char(','));
}

} // namespace

class ActionStackTest : public QObject {
    Q_OBJECT

private slots:
    void newStackHasNothing()
    {
        ActionStack stack;
        QVERIFY(!stack.canUndo());
        QVERIFY(!stack.canDo());
        QVERIFY(!stack.undoAction());
        QVERIFY(!stack.doAction());
        // With no entry the cursor is -1, as 0 would already name the newest one.
        QCOMPARE(stack.cursor(), -1);
    }

    // The worked sequence: each step's list, cursor, flags and the entry that ran.
    void workedSequence()
    {
        QStringList trace;
        ActionStack stack;
        // The applied flag tells whether the entry at the cursor is in effect. Two undos on "B,A"
        // go from 0 applied to 0 not applied, then to 1 not applied: the first only clears the
        // flag, the second moves on to A.
        struct Step {
            const char *op;
            const char *list;
            int cursor;
            bool applied, canUndo, canDo;
            const char *ran;
        };
        // Pushing C drops B alone, because B is still undone while A has been redone. Pushing D
        // replaces the undone C in the same way.
        const Step steps[] = {
            {"push A", "A", 0, true, true, false, ""},
            {"push B", "B,A", 0, true, true, false, ""},
            {"undo", "B,A", 0, false, true, true, "B-"},
            {"undo", "B,A", 1, false, false, true, "A-"},
            {"redo", "B,A", 1, true, true, true, "A+"},
            {"push C", "C,A", 0, true, true, false, ""},
            {"undo", "C,A", 0, false, true, true, "C-"},
            {"push D", "D,A", 0, true, true, false, ""},
        };
        for (const Step &s : steps) {
            // Cleared so that the log holds just what this step ran.
            trace.clear();
            const QString op = QString::fromLatin1(s.op);
            // The name starts after the five characters of "push ", so "push A" makes an action
            // called A. An op that is neither a push nor "undo" is taken as a redo.
            if (op.startsWith(QStringLiteral("push")))
                stack.push(std::make_unique<TraceAction>(op.mid(5), trace));
            else if (op == QStringLiteral("undo"))
                QVERIFY(stack.undoAction());
            else
                QVERIFY(stack.doAction());
            QCOMPARE(names(stack), QString::fromLatin1(s.list));
            QCOMPARE(stack.cursor(), s.cursor);
            QCOMPARE(stack.cursorApplied(), s.applied);
            QCOMPARE(stack.canUndo(), s.canUndo);
            QCOMPARE(stack.canDo(), s.canDo);
            QCOMPARE(trace.join(QLatin1Char(',')), QString::fromLatin1(s.ran));
        }
    }

    // Both entries are undone when C comes, so neither survives as something to redo.
    void pushAfterUndoingEverythingKeepsOnlyTheNew()
    {
        QStringList trace;
        ActionStack stack;
        stack.push(std::make_unique<TraceAction>(QStringLiteral("A"), trace));
        stack.push(std::make_unique<TraceAction>(QStringLiteral("B"), trace));
        QVERIFY(stack.undoAction());
        QVERIFY(stack.undoAction());
        stack.push(std::make_unique<TraceAction>(QStringLiteral("C"), trace));
        QCOMPARE(names(stack), QStringLiteral("C"));
    }

    // The stack tells its owner of each push, undo and redo that changed the template: not of
    // a step that failed, nor of a move between data pages.
    void changesAreTold_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<int>("told");
        QTest::newRow("an edit: pushed, undone, redone") << true << true << 3;
        QTest::newRow("a step that fails: only its push") << false << true << 1;
        QTest::newRow("a data page move: never") << true << false << 0;
    }
    void changesAreTold()
    {
        QFETCH(bool, succeeds);
        QFETCH(bool, changes);
        QFETCH(int, told);
        QStringList trace;
        ActionStack stack;
        int calls = 0;
        // Set before the push, or that first call would be missed.
        stack.setOnChange([&calls] { ++calls; });
        stack.push(std::make_unique<TraceAction>(QStringLiteral("a"), trace, succeeds, changes));
        // True means that an entry ran, not that it succeeded, so this holds for the failing row
        // too. The failed undo still moves the history; otherwise the redo after it would find
        // nothing.
        QVERIFY(stack.undoAction());
        QVERIFY(stack.doAction());
        QCOMPARE(calls, told);
    }

    // Of 51 pushes the first falls off the old end: index 0 holds "51" and index 49 holds "2". The
    // literals 49 and 50 go with kUndoLimit and have to change with it.
    void limitOfFifty()
    {
        QStringList trace;
        ActionStack stack;
        for (int i = 1; i <= 51; ++i)
            stack.push(std::make_unique<TraceAction>(QString::number(i), trace));
        QCOMPARE(stack.size(), ActionStack::kUndoLimit);
        QCOMPARE(stack.at(0)->description(), QStringLiteral("51"));
        QCOMPARE(stack.at(49)->description(), QStringLiteral("2"));
        for (int i = 0; i < 50; ++i)
            QVERIFY(stack.undoAction());
        QVERIFY(!stack.undoAction());
        QVERIFY(!stack.canUndo());
        QVERIFY(stack.canDo());
        for (int i = 0; i < 50; ++i)
            QVERIFY(stack.doAction());
        QCOMPARE(stack.cursor(), 0);
        QVERIFY(stack.cursorApplied());
        QVERIFY(!stack.doAction());
    }

    // Creating a stack for an id in use gives an empty one, so first is not used after the second
    // create. Removal reports whether there was a stack, and leaves the shared manager without id
    // 7 when the test ends.
    void registry()
    {
        ActionManager &m = ActionManager::instance();
        QVERIFY(!m.getActionStack(7));
        ActionStack *first = m.createActionStack(7);
        QCOMPARE(m.getActionStack(7), first);
        QStringList trace;
        first->push(std::make_unique<TraceAction>(QStringLiteral("A"), trace));
        ActionStack *second = m.createActionStack(7);
        QCOMPARE(second->size(), 0);
        QVERIFY(m.removeActionStack(7));
        QVERIFY(!m.removeActionStack(7));
        QVERIFY(!m.getActionStack(7));
    }
};

QTEST_MAIN(ActionStackTest)
#include "tst_actionstack.moc"
