#include "FileDialogEnter.h"
#include "ui/ClipboardUtil.h"
#include "ui/CommonWidgets.h"
#include "ui/KeyboardState.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/PlainTextBox.h"
#include "ui/ThemeModelColors.h"

#include <QClipboard>
#include <QDirIterator>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

class TestControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeyboardState::instance(); }

    // The picture cache is made first here, under a file mask that keeps nothing back: its
    // folder and every folder Qt makes in it are the user's alone, as the application's are.
    void pictureCacheIsTheUsersAlone()
    {
        QVERIFY(_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", _cacheHome.path().toUtf8());
        const mode_t before = ::umask(0);
        CacheWebImage::cache();
        ::umask(before);
        const QString folder = CacheWebImage::cacheFolder();
        QVERIFY2(folder.startsWith(_cacheHome.path()), qPrintable(folder));
        QStringList folders{folder, QFileInfo(folder).path()};
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        QVERIFY(folders.size() > 2); // Qt's own folders are there
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        for (const QString &f : folders) {
            const QFile::Permissions p = QFile::permissions(f);
            QVERIFY2(!(p & others) && (p & QFile::ExeOwner), qPrintable(f + QStringLiteral(": %1").arg(int(p), 0, 16)));
        }
    }

    // Shift+2 pressed reports "@"; released after Shift it reports "2". The hold must end
    // all the same, or every later left click would count as one with a key held.
    void shiftedKeyReleaseEndsTheHold()
    {
        QLineEdit field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const quint32 scan = 11; // the physical key of "2"
        QKeyEvent press(QEvent::KeyPress, Qt::Key_At, Qt::ShiftModifier, scan, 0, 0, QStringLiteral("@"));
        QApplication::sendEvent(&field, &press);
        QVERIFY(KeyboardState::instance().isHeld(Qt::Key_At));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, scan, 0, 0, QStringLiteral("2"));
        QApplication::sendEvent(&field, &release);
        QVERIFY(KeyboardState::instance().heldKeys().isEmpty());
    }

    // What copying elements puts on the clipboard stands for the elements: a paste into a
    // text box or a field inserts nothing, and any other text is pasted as it is.
    void copyMarkerIsNoTextToPaste_data()
    {
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("text box, marker") << true << ClipboardUtil::kElementCopyMarker << "abc";
        QTest::newRow("text box, text") << true << "42" << "abc42";
        QTest::newRow("field, marker") << false << ClipboardUtil::kElementCopyMarker << "abc";
        QTest::newRow("field, text") << false << "42" << "abc42";
    }
    void copyMarkerIsNoTextToPaste()
    {
        QFETCH(bool, box);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *text = new PlainTextBox;
        auto *field = new QLineEdit;
        layout->addWidget(text);
        layout->addWidget(field);
        ClipboardUtil::keepFieldsOnEmptyPaste(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::clipboard()->setText(clipboard);
        QWidget *target = box ? static_cast<QWidget *>(text) : field;
        box ? text->setPlainText(QStringLiteral("abc")) : field->setText(QStringLiteral("abc"));
        if (box)
            text->moveCursor(QTextCursor::End);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keySequence(target, QKeySequence::Paste);
        QCOMPARE(box ? text->toPlainText() : field->text(), after);
    }

    void listenerFollowsTheFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *outside = new QLineEdit;
        auto *inside = new QLineEdit;
        int calls = 0;
        auto *listener = new ListenerKeyboardKey([&] { ++calls; }, Qt::Key_Escape, inside);
        layout->addWidget(listener);
        layout->addWidget(outside);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        outside->setFocus();
        QVERIFY(!listener->isListening());
        // The wrapped view takes the focus itself 300 ms after it was made.
        QTRY_VERIFY_WITH_TIMEOUT(listener->hasFocus(), 1000);
        QVERIFY(listener->isListening());
        QTest::keyClick(listener, Qt::Key_Escape);
        QCOMPARE(calls, 1);
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        QCOMPARE(calls, 2);
        // Only the press of the key itself counts: not its release, nor another key pressed
        // while it is held (a held Escape whose release went to a window that closed would
        // turn every key into Escape).
        QTest::keyPress(inside, Qt::Key_Escape);
        QTest::keyClick(inside, Qt::Key_A);
        QTest::keyRelease(inside, Qt::Key_Escape);
        QCOMPARE(calls, 3);
        QTest::keyClick(inside, Qt::Key_B);
        QCOMPARE(calls, 3);
        outside->setFocus();
        QVERIFY(!listener->isListening());
        QTest::keyClick(outside, Qt::Key_Escape);
        QCOMPARE(calls, 3);
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        QCOMPARE(calls, 4);
    }

    // A file dialog that closes may leave no window of the application active; the keys
    // still come to the window, which gives them to the view it last focused.
    void listenerHearsItsKeyWhileNoWindowIsActive()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *inside = new QLineEdit;
        int calls = 0;
        layout->addWidget(new ListenerKeyboardKey([&] { ++calls; }, Qt::Key_Escape, inside));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        inside->setFocus();
        {
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QTRY_VERIFY(!QApplication::activeWindow());
        QCOMPARE(window.focusWidget(), inside);
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(calls, 1);
    }

    // A key whose release the application never hears is held no longer once the window
    // that had the keyboard gave it back.
    void heldKeysEndWithTheirWindow_data()
    {
        QTest::addColumn<bool>("fileDialog");
        QTest::newRow("file dialog accepted with Enter") << true;
        QTest::newRow("another window activated") << false;
    }
    void heldKeysEndWithTheirWindow()
    {
        QFETCH(bool, fileDialog);
        QLineEdit first, second;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&first));
        if (fileDialog) {
            QTemporaryDir folder;
            QVERIFY(pickAFileWithEnter(folder.path()));
        } else {
            QTest::keyPress(&first, Qt::Key_Return);
            QVERIFY(KeyboardState::instance().isHeld(Qt::Key_Return));
            second.show();
            QVERIFY(QTest::qWaitForWindowExposed(&second));
            second.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&second));
        }
        QVERIFY(KeyboardState::instance().heldKeys().isEmpty());
    }

    // Deleting the focused listener moves the focus while the view is half gone: the
    // listener must not answer that change, nor keep a handler that calls into it.
    void deletedListenerAnswersNothing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *outside = new QLineEdit;
        int calls = 0;
        auto *listener = new ListenerKeyboardKey([&] { ++calls; }, Qt::Key_Escape, new QLineEdit);
        layout->addWidget(listener);
        layout->addWidget(outside);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        listener->setFocus();
        QTRY_VERIFY(listener->isListening());
        delete listener;
        QTest::keyClick(outside, Qt::Key_Escape);
        QCOMPARE(calls, 0);
    }

    void checkBoxes_data()
    {
        QTest::addColumn<bool>("round");
        QTest::addColumn<bool>("selected");
        QTest::newRow("square selected") << false << true;
        QTest::newRow("square unselected: light grey, tick invisible") << false << false;
        QTest::newRow("round selected") << true << true;
        QTest::newRow("round unselected") << true << false;
    }
    void checkBoxes()
    {
        QFETCH(bool, round);
        QFETCH(bool, selected);
        int taps = 0;
        std::unique_ptr<CheckBocks> box;
        if (round)
            box = std::make_unique<CheckBocks_template>(selected);
        else
            box = std::make_unique<CheckBocks>(selected, [&] { ++taps; });
        const int tick = round ? 14 : 16;
        QCOMPARE(box->sizeHint(), QSize(tick + 2 + (round ? 10 : 5), tick + 2));
        box->resize(box->sizeHint());
        const QImage drawn = box->grab().toImage();
        const QColor fill = selected ? ThemeModelColors::primary_blue_black : QColor::fromRgba(0xFFF5F5F5);
        // Away from the tick, the box shows its fill; on the tick's stroke, white or nothing.
        QCOMPARE(drawn.pixelColor(tick / 2 + 1, 3).rgb(), fill.rgb());
        const QColor onTick = drawn.pixelColor(int(1 + tick * 9.5 / 24), int(1 + tick * 17.0 / 24));
        QCOMPARE(onTick.rgb(), selected ? QColor(Qt::white).rgb() : fill.rgb());
        QTest::mouseClick(box.get(), Qt::LeftButton);
        QCOMPARE(taps, round ? 0 : 1);
    }

    void countBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no badge at 0") << 0;
        QTest::newRow("badge reads 12") << 12;
    }
    void countBadge()
    {
        QFETCH(int, count);
        SerialNumberImage image(QStringLiteral("ic_feedback"), 20, 14, 40, count, 40);
        image.resize(image.sizeHint());
        QCOMPARE(image.size(), QSize(40, 40));
        QImage drawn(40, 40, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        image.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor badge = drawn.pixelColor(30, 3);
        if (count > 0) {
            QVERIFY(badge.red() > 200 && badge.green() < 120);
            // The digits are white inside the red disc.
            bool white = false;
            for (int x = 24; x < 37; ++x)
                white |= drawn.pixelColor(x, 10).lightness() > 200 && drawn.pixelColor(x, 10).saturation() < 80;
            QVERIFY(white);
        } else {
            QCOMPARE(badge.rgb(), QColor(Qt::white).rgb());
        }
    }

    void selectAllOfAField()
    {
        QLineEdit field;
        field.setText(QStringLiteral("12.5"));
        field.setCursorPosition(1);
        selectAll(&field);
        QCOMPARE(field.selectionStart(), 0);
        QCOMPARE(field.selectedText(), QStringLiteral("12.5"));
        QLineEdit empty;
        empty.setCursorPosition(0);
        selectAllCallback(&empty)();
        QVERIFY(!empty.hasSelectedText());
        QCOMPARE(empty.cursorPosition(), 0);
    }

    void decorations()
    {
        const BoxDecoration grey = roundedBorderDecoration(QColor(0xF5, 0xF5, 0xF5));
        QCOMPARE(grey.border.rgba(), QRgb(0xFFE4E4E4));
        QCOMPARE(grey.radius, 4.0);
        QCOMPARE(grey.borderWidth, 1.0);
        const BoxDecoration &white = whiteRoundedBorderDecoration();
        QCOMPARE(&white, &whiteRoundedBorderDecoration());
        QCOMPARE(white.fill.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(white.border.rgba(), QRgb(0xFFD5D5D5));
        QImage drawn(40, 20, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        grey.paint(p, QRectF(0, 0, 40, 20));
        p.end();
        QCOMPARE(drawn.pixelColor(20, 10).rgb(), QColor(0xF5, 0xF5, 0xF5).rgb());
        QCOMPARE(drawn.pixelColor(20, 0).rgb(), QColor::fromRgba(0xFFE4E4E4).rgb());
    }

    void networkPictureError()
    {
        // Nothing listens on port 1: the load fails at once and the error picture shows.
        CacheWebImage image(QStringLiteral("http://127.0.0.1:1/logo.png"), CacheWebImage::Fit::cover, 60);
        QCOMPARE(image.status(), CacheWebImage::Status::loading);
        QSignalSpy changed(&image, &CacheWebImage::statusChanged);
        QVERIFY(changed.wait(5000));
        QCOMPARE(image.status(), CacheWebImage::Status::failed);
        image.resize(image.sizeHint());
        QCOMPARE(image.height(), 60);
        const QImage drawn = image.grab().toImage();
        bool drawnSomething = false;
        for (int x = 0; x < drawn.width(); ++x)
            drawnSomething |= drawn.pixelColor(x, drawn.height() / 2).alpha() > 0;
        QVERIFY(drawnSomething);
    }

private:
    QTemporaryDir _cacheHome;
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
