// A start-up whose data folder cannot be made still shows the window and tells why.
#include "FreshHome.h"

#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "shell/ScaledWindow.h"
#include "shell/StartupSequence.h"

#include "ui/Toast.h"

#include <QFile>

#include <stdexcept>
#include <QTemporaryDir>
#include <QTest>

namespace {
QTemporaryDir *gHome = nullptr;

// A handler that fails while it handles an event.
class Throwing : public QObject {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed: bad label size");
        return QObject::event(e);
    }
};
} // namespace

class TestStartupFailure : public QObject {
    Q_OBJECT

private slots:
    void failedStepStillShowsWindow()
    {
        QStringList steps;
        StartupSequence::setStepObserver([&steps](const QString &step) { steps << step; });
        MainPage *window = StartupSequence::run();
        QVERIFY(window && window->isVisible());
        // Every later step still ran.
        QCOMPARE(steps.last(), QStringLiteral("windowReady"));
        QVERIFY(steps.contains(QStringLiteral("TemplateDbHelper.getInstance")));
        QCOMPARE(StartupSequence::startProblems.size(), 1);
        // The offscreen display is 600 pixels high: the page shows in its scaled window.
        QVERIFY(QTest::qWaitForWindowExposed(ScaledWindow::hostOf(window)));
        // Told once the window shows, as an error toast over it.
        QTRY_COMPARE(ToastBox::live().size(), 1);
        ToastBox *shown = ToastBox::live().first();
        QCOMPARE(shown->message(), StartupSequence::startProblems.first());
        QCOMPARE(shown->window(), window);
        QCOMPARE(shown->color(), ToastColors::forKind(-1));
        // The rest of the application works: the tabs answer.
        QCOMPARE(window->tabCount(), 1);
        QVERIFY(!window->titleBar() || window->titleBar()->isVisible());
        ToastBox::dismissAll();
    }

    void eventHandlerErrorBecomesToast()
    {
        QTRY_VERIFY(ToastBox::live().isEmpty());
        Throwing target;
        QEvent event(QEvent::User);
        // The application keeps running; the user is told.
        QCoreApplication::sendEvent(&target, &event);
        QCOMPARE(ToastBox::live().size(), 1);
        QCOMPARE(ToastBox::live().first()->message(), QStringLiteral("handler failed: bad label size"));
        QVERIFY(MainPage::instance()->isVisible());
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    gHome = &home;
    useFreshHome(home);
    // A plain file where the documents folder should be: no data folder can be made.
    QFile blocker(home.filePath(QStringLiteral("Documents")));
    if (!blocker.open(QIODevice::WriteOnly))
        return 2;
    blocker.close();
    VellomarApplication app(argc, argv);
    TestStartupFailure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_failure.moc"
