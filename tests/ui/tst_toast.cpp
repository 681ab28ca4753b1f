#include "ui/ModalLayer.h"
#include "ui/Toast.h"
#include "ui/ThemeModelColors.h"
#include "model/I18n.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Names the shortcuts a widget is given, as a user writes them.
class KeyRecorder : public QObject {
public:
    KeyRecorder(QWidget *watched, QStringList &heard) : _heard(heard) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() & Qt::ControlModifier)
                _heard << QKeySequence(key->keyCombination()).toString();
        }
        return false;
    }

private:
    QStringList &_heard;
};

class TestToast : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QMainWindow> _window;
    QPushButton *_button = nullptr;
    QLineEdit *_field = nullptr;

    static QLabel *link(ToastBox *box, const QString &text)
    {
        for (QLabel *l : box->findChildren<QLabel *>()) {
            if (l->text() == text)
                return l;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        I18n::setTranslator([](const QString &key) {
            return key == QStringLiteral("msgNet") ? QStringLiteral("Loading from the network") : QString();
        });
        _window = std::make_unique<QMainWindow>();
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        column->setContentsMargins(0, 0, 0, 0);
        _button = new QPushButton(QStringLiteral("below"));
        _button->setFixedHeight(80);
        column->addWidget(_button);
        _field = new QLineEdit;
        column->addWidget(_field);
        column->addStretch(1);
        _window->setCentralWidget(central);
        _window->resize(900, 600);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        ToastBox::dismissAll();
        hideLoading();
        QTRY_VERIFY(_window->findChildren<ToastBox *>().isEmpty());
    }

    void nothingWithoutContextOrMessage()
    {
        setToastContext(nullptr);
        toast(QStringLiteral("before the main window"), 0);
        QVERIFY(ToastBox::live().isEmpty());
        setToastContext(_window.get());
        toast(QString(), -1);
        toastWithAction(_window.get(), QString(), QStringLiteral("check"), [] {});
        QVERIFY(ToastBox::live().isEmpty());
    }

    void colourByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<uint>("argb");
        QTest::newRow("neutral") << 0 << 0x99000000u;
        QTest::newRow("any negative is an error") << -5 << 0xFFF56C6Cu;
        QTest::newRow("any positive is a success") << 7 << 0xFF4CAF50u;
    }
    void colourByKind()
    {
        QFETCH(int, kind);
        QFETCH(uint, argb);
        setToastContext(_window.get());
        toast(QStringLiteral("message"), kind);
        QCOMPARE(ToastBox::live().size(), 1);
        ToastBox *box = ToastBox::live().first();
        QCOMPARE(box->color().rgba(), QRgb(argb));
        QCOMPARE(box->durationMs(), 3000);
        // Top centre, 10 px down, the window width less 50 px.
        QTRY_COMPARE(box->geometry().top(), 10);
        QCOMPARE(box->width(), _window->width() - 50);
        QCOMPARE(box->geometry().center().x(), _window->rect().center().x());
        // Sampled once the fade-in is over, however long a loaded machine takes for it.
        auto drawn = [&] {
            const QImage picture = _window->grab().toImage();
            return picture.pixelColor(box->geometry().left() + 3, box->geometry().center().y());
        };
        if (QColor::fromRgba(argb).alpha() == 255)
            QTRY_COMPARE_WITH_TIMEOUT(drawn().rgb(), QColor::fromRgba(argb).rgb(), 2000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(drawn().lightness() < 200, 2000); // translucent black over a light window
    }

    void plainToastReplacesAndLetsClicksThrough()
    {
        setToastContext(_window.get());
        toast(QStringLiteral("first"), 0);
        toast(QStringLiteral("second"), 0);
        QCOMPARE(ToastBox::live().size(), 1);
        QCOMPARE(ToastBox::live().first()->message(), QStringLiteral("second"));
        ToastBox *box = ToastBox::live().first();
        QTRY_COMPARE(box->geometry().top(), 10);
        QSignalSpy clicked(_button, &QPushButton::clicked);
        const QPoint onToast = box->geometry().center();
        QVERIFY(_button->geometry().contains(onToast));
        QTest::mouseClick(_window->childAt(onToast), Qt::LeftButton, {},
                          _window->childAt(onToast)->mapFrom(_window.get(), onToast));
        QCOMPARE(clicked.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(ToastBox::live().isEmpty(), 4000);
    }

    void actionToastDurations_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("hover stays 120 s") << 0 << 120000;
        QTest::newRow("with action stays 5 s by default") << 1 << 5000;
        QTest::newRow("with action for 30 s") << 2 << 30000;
        QTest::newRow("with actions stays 60 s") << 3 << 60000;
    }
    void actionToastDurations()
    {
        QFETCH(int, which);
        QFETCH(int, durationMs);
        _field->setFocus();
        QTRY_VERIFY(_field->hasFocus());
        switch (which) {
        case 0: toastHover(_field, QStringLiteral("m"), QStringLiteral("cancel"), -1, [] {}, QStringLiteral("check")); break;
        case 1: toastWithAction(_field, QStringLiteral("m"), QStringLiteral("check"), [] {}); break;
        case 2: toastWithAction(_field, QStringLiteral("m"), QStringLiteral("check"), [] {}, 30); break;
        default: toastWithActions(_field, QStringLiteral("m"), QStringLiteral("cancel"), [] {}, QStringLiteral("ok")); break;
        }
        QCOMPARE(ToastBox::live().size(), 1);
        QCOMPARE(ToastBox::live().first()->durationMs(), durationMs);
        QCOMPARE(ToastBox::live().first()->color().rgba(),
                 which == 0 ? QRgb(0xFFF56C6C) : QRgb(0xFF4CAF50));
        // Showing an action toast takes the focus from the field.
        QVERIFY(!_field->hasFocus());
    }

    void actionLinkClosesAllBeforeTheCallback()
    {
        setToastContext(_window.get());
        bool ran = false;
        toastWithAction(_window.get(), QStringLiteral("saved"), QStringLiteral("check"), [&ran] {
            ran = true;
            QVERIFY(ToastBox::live().isEmpty());
            toast(QStringLiteral("shown by the callback"), 1);
        });
        ToastBox *box = ToastBox::live().first();
        QTRY_COMPARE(box->geometry().top(), 10);
        QLabel *action = link(box, QStringLiteral("check"));
        QVERIFY(action);
        QCOMPARE(action->palette().color(QPalette::WindowText).rgba(), ThemeModelColors::primary_blue_black.rgba());
        QVERIFY(action->font().underline());
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(ran);
        QCOMPARE(ToastBox::live().size(), 1);
        QCOMPARE(ToastBox::live().first()->message(), QStringLiteral("shown by the callback"));
    }

    void dismissLinkClosesEveryToast()
    {
        bool ran = false;
        toastWithActions(_window.get(), QStringLiteral("pdf?"), QStringLiteral("cancel"),
                         [&ran] { ran = true; }, QStringLiteral("ok"));
        ToastBox *box = ToastBox::live().first();
        QTRY_COMPARE(box->geometry().top(), 10);
        QLabel *dismiss = link(box, QStringLiteral("cancel"));
        QCOMPARE(dismiss->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF666666));
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QVERIFY(!ran);
        QVERIFY(ToastBox::live().isEmpty());
    }

    void loadingBlocksTheWindow()
    {
        setToastContext(_window.get());
        showLoading();
        ModalLayer *layer = currentLoadingLayer();
        QVERIFY(layer && layer->isVisible());
        QCOMPARE(layer->geometry(), _window->rect());
        QSignalSpy clicked(_button, &QPushButton::clicked);
        QTest::mouseClick(_window->childAt(_button->mapTo(_window.get(), QPoint(10, 10))), Qt::LeftButton);
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 0);
        QTest::keyClicks(_field, QStringLiteral("abc"));
        QCOMPARE(_field->text(), QString());
        hideLoading();
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QTest::keyClicks(_field, QStringLiteral("abc"));
        QCOMPARE(_field->text(), QStringLiteral("abc"));
        // Without a layer on screen, nothing happens.
        hideLoading();
    }

    // A shortcut pressed while the work runs (Ctrl+W right after Ctrl+S) is not lost: once
    // the layer goes it reaches what has the keys again, after the work's own answer. Typing
    // is not kept: it would land in a field the user no longer looks at.
    void loadingKeepsTheShortcutsPressedMeanwhile()
    {
        setToastContext(_window.get());
        _field->clear();
        _field->setFocus();
        QTRY_VERIFY(_field->hasFocus());
        QStringList heard;
        KeyRecorder recorder(_field, heard);
        showLoading();
        QWidget *layer = currentLoadingLayer();
        QVERIFY(layer);
        QTRY_VERIFY(layer->hasFocus());
        QTest::keyClick(layer, Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(layer, Qt::Key_X);
        QTest::keyClick(layer, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(heard, QStringList{});
        QTimer::singleShot(0, _window.get(), [&heard] { heard << QStringLiteral("the work's answer"); });
        hideLoading();
        QTRY_COMPARE(heard, QStringList({QStringLiteral("the work's answer"), QStringLiteral("Ctrl+W"),
                                         QStringLiteral("Ctrl+W")}));
        QCOMPARE(_field->text(), QString());
    }

    void loadingDefaultMessage()
    {
        setToastContext(_window.get());
        showLoading();
        QCOMPARE(currentLoadingMessage(), QStringLiteral("Loading from the network"));
        showLoading(QStringLiteral("Saving"));
        QCOMPARE(currentLoadingMessage(), QStringLiteral("Saving"));
        hideLoading();
        QCOMPARE(currentLoadingMessage(), std::nullopt);
    }

    void toastsStayAboveTheLoadingLayer()
    {
        setToastContext(_window.get());
        showLoading();
        toast(QStringLiteral("failed"), -1);
        ToastBox *box = ToastBox::live().first();
        QTRY_COMPARE(box->geometry().top(), 10);
        // The toast fades in; once it is opaque its own colour shows, not the overlay's.
        auto shown = [&] {
            const QImage picture = _window->grab().toImage();
            return picture.pixelColor(box->geometry().left() + 4, box->geometry().center().y()).rgb();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QColor::fromRgba(0xFFF56C6C).rgb(), 3000);
    }
};

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
