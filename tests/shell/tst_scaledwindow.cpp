// On a display 768 pixels high the page is laid out in design pixels and drawn scaled down
// into a window 0.72 of the display high; clicks in the window reach the page.
#include "shell/InnerWidgetsBinding.h"
#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "shell/ScaledWindow.h"
#include "shell/StartupSequence.h"

#include "account/LoginManager.h"
#include "account/MinePopMenu.h"
#include "ui/CustomPopupMenu.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"
#include "model/GlobalConfig.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the release only, as the home page's entries do: a window gives the release to
// the widget pressed, whether it took the press or not.
class ReleaseOnly : public QWidget {
public:
    using QWidget::QWidget;
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            ++taps;
    }
};

// The share of pixels that are not near-white: what a page draws beside its white ground.
double inkShare(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(line[x]) < 200)
                ++ink;
    }
    return double(ink) / double(qint64(rgb.width()) * rgb.height());
}

// The mean difference of grey levels between two pictures of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qGray(p[col]) - qGray(q[col]));
    }
    return sum / double(qint64(x.width()) * x.height());
}

} // namespace

class TestScaledWindow : public QObject {
    Q_OBJECT

private slots:
    void pageInDesignPixelsDrawnScaled()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->size(), QSize(1366, 768));

        MainPage *page = StartupSequence::run();
        QWidget *host = ScaledWindow::hostOf(page);
        QVERIFY(host != page);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QCOMPARE(InterfaceRatio::ratio(), 768.0 / 1080.0);
        // The page keeps the 1166 by 778 design pixels of every display; the window is 0.72
        // of the display's 768 pixels high, centred on it.
        QCOMPARE(page->size(), QSize(1166, 778));
        QCOMPARE(GlobalConfig::windowSize(), QSize(1166, 778));
        QCOMPARE(host->size(), QSize(829, 553));
        QCOMPARE(host->geometry().center().x(), screen->availableGeometry().center().x());

        // The window shows the whole page, scaled: the page's own picture at the window's
        // size, not a blank or a cut one.
        QTest::qWait(50);
        const QImage shown = host->grab().toImage();
        const QImage design = page->grab().toImage().scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double ink = inkShare(design);
        QVERIFY2(ink > 0.003, qPrintable(QString::number(ink)));
        QVERIFY2(std::abs(inkShare(shown) - ink) < ink / 4, qPrintable(QString::number(inkShare(shown))));
        const double difference = meanDifference(shown, design);
        QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
        if (qEnvironmentVariableIsSet("SCALED_SHOTS")) {
            shown.save(qEnvironmentVariable("SCALED_SHOTS") + QStringLiteral("/shown.png"));
            design.save(qEnvironmentVariable("SCALED_SHOTS") + QStringLiteral("/design.png"));
        }

        // The title bar's maximise button, clicked where the window shows it, maximises the
        // window; the page then fills it in design pixels.
        WindowButton *maximise = nullptr;
        for (WindowButton *b : page->findChildren<WindowButton *>())
            if (b->kind() == WindowButton::Kind::maximise)
                maximise = b;
        QVERIFY(maximise);
        const QPointF centre = maximise->mapTo(page, QPointF(maximise->rect().center()));
        auto *view = qobject_cast<ScaledWindow *>(host);
        QVERIFY(view);
        const QPoint inWindow = view->mapFromScene(centre);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inWindow);
        QTRY_VERIFY(host->isMaximized());
        QTRY_COMPARE(page->size(), QSize(qRound(host->width() * 1080.0 / 768.0), qRound(host->height() * 1080.0 / 768.0)));
    }

    // Any page: a press and release in window pixels is a click in the page's design pixels,
    // and a page's window operations go to the scaled window.
    void clicksMapToDesignPixels()
    {
        auto *page = new QWidget;
        page->resize(400, 200);
        auto *button = new QPushButton(QStringLiteral("Go"), page);
        button->setGeometry(300, 150, 80, 30);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        auto *entry = new ReleaseOnly(page);
        entry->setGeometry(20, 20, 100, 40);
        ScaledWindow host(page, 0.5);
        host.resize(host.windowSizeFor(page->size()));
        QCOMPARE(host.size(), QSize(200, 100));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(ScaledWindow::hostOf(button), &host);
        // The button's scaled place clicks it; a point beside it does not.
        QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, QPoint(170, 82));
        QCOMPARE(clicks, 1);
        QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, QPoint(120, 60));
        QCOMPARE(clicks, 1);
        QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, QPoint(35, 20));
        QCOMPARE(entry->taps, 1);
        // A larger window gives the page more design pixels.
        host.resize(300, 150);
        QTRY_COMPARE(page->size(), QSize(600, 300));
        delete page;
    }

    // The account card opened on a scaled window is drawn, with its shadow below it: white
    // over the page's grey ground, and the ground just under the card darker than further down.
    void accountCardIsDrawnWithItsShadow()
    {
        LoginManager login;
        UserModel user;
        user.username = QStringLiteral("demo");
        user.token = QStringLiteral("tok");
        login.login(user);
        auto *page = new QWidget;
        page->resize(600, 400);
        page->setAutoFillBackground(true);
        QPalette grey = page->palette();
        grey.setColor(QPalette::Window, QColor(200, 200, 200));
        page->setPalette(grey);
        auto *menu = new MinePopMenu(page);
        menu->setGeometry(300, 30, 200, 80);
        ScaledWindow host(page, 0.72);
        host.resize(host.windowSizeFor(page->size()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        menu->controller()->showMenu();
        QTRY_VERIFY(menu->menuOpen());
        auto *card = page->findChild<QWidget *>(QStringLiteral("mineMenu"));
        QVERIFY(card && card->isVisible());
        QTest::qWait(50);
        const QImage shown = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inPage(card->mapTo(page, QPoint(0, 0)), card->size());
        const QRect inWindow = host.mapFromScene(QRectF(inPage)).boundingRect().intersected(shown.rect());
        QVERIFY(!inWindow.isEmpty());
        int white = 0;
        for (int y = inWindow.top() + 2; y < inWindow.bottom() - 2; ++y)
            for (int x = inWindow.left() + 2; x < inWindow.right() - 2; ++x)
                white += qGray(shown.pixel(x, y)) > 245 ? 1 : 0;
        const int area = (inWindow.width() - 4) * (inWindow.height() - 4);
        QVERIFY2(white > area / 2, qPrintable(QStringLiteral("%1 of %2 white").arg(white).arg(area)));
        const int x = inWindow.center().x();
        const int under = qGray(shown.pixel(x, inWindow.bottom() + 2));
        const int ground = qGray(shown.pixel(x, inWindow.bottom() + 12));
        QVERIFY2(under < ground - 3, qPrintable(QStringLiteral("under %1, ground %2").arg(under).arg(ground)));
        if (qEnvironmentVariableIsSet("SCALED_SHOTS"))
            shown.save(qEnvironmentVariable("SCALED_SHOTS") + QStringLiteral("/account-card.png"));
        menu->controller()->hideMenu();
        login.logout();
        delete page;
    }

    // A page dialog on a scaled window is drawn whole: its title bar and its page reach the
    // panel's left edge, wherever the panel lies.
    void dialogPanelIsDrawnWhole()
    {
        auto *page = new QWidget;
        page->resize(900, 600);
        ScaledWindow host(page, 0.72);
        host.resize(host.windowSizeFor(page->size()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *content = new QWidget;
        content->setFixedSize(300, 200);
        showPageDialog(page, QStringLiteral("Backups"), content);
        DialogLayer *layer = DialogLayer::openDialogs(page).value(0);
        QVERIFY(layer && layer->panel());
        QWidget *panel = layer->panel();
        QTRY_VERIFY2(panel->isVisible() && panel->mapTo(page, QPoint(0, 0)).x() > 20,
                     qPrintable(QStringLiteral("%1 %2").arg(panel->isVisible()).arg(panel->mapTo(page, QPoint(0, 0)).x())));
        QTest::qWait(50);
        const QImage shown = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inWindow = host.mapFromScene(QRectF(QRect(panel->mapTo(page, QPoint(0, 0)), panel->size()))).boundingRect();
        const QColor bar = ThemeModelColors::primary_blue_black;
        // Just inside the left edge, below the rounded corner: the title bar, then the page.
        const int x = inWindow.left() + 4;
        const QColor title = shown.pixelColor(x, inWindow.top() + 18);
        QVERIFY2(std::abs(title.blue() - bar.blue()) < 40 && std::abs(title.red() - bar.red()) < 40,
                 qPrintable(title.name()));
        const QColor body = shown.pixelColor(x, inWindow.top() + inWindow.height() / 2);
        QVERIFY2(qGray(body.rgb()) > 245, qPrintable(body.name()));
        if (qEnvironmentVariableIsSet("SCALED_SHOTS"))
            shown.save(qEnvironmentVariable("SCALED_SHOTS") + QStringLiteral("/dialog.png"));
        layer->close();
        delete page;
    }

    // The keys pressed in the window reach the page's dialogs: Escape closes a page dialog,
    // as it opens, and after the field that had the focus went in a rebuild of the page.
    void escapeClosesAPageDialog()
    {
        auto *page = new QWidget;
        page->resize(900, 600);
        ScaledWindow host(page, 0.72);
        host.resize(host.windowSizeFor(page->size()));
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        for (int round = 0; round < 2; ++round) {
            auto *content = new QWidget;
            content->setFixedSize(300, 200);
            showPageDialog(page, QStringLiteral("Settings"), content);
            QPointer<DialogLayer> layer = DialogLayer::openDialogs(page).value(0);
            QVERIFY(layer);
            QTest::qWait(400);
            if (round == 1) {
                auto *field = new QLineEdit(content);
                field->show();
                field->setFocus();
                QTRY_VERIFY(page->focusWidget() == field);
                delete field;
            }
            QTest::keyClick(&host, Qt::Key_Escape);
            QTRY_VERIFY2(DialogLayer::openDialogs(page).isEmpty(),
                         qPrintable(QStringLiteral("round %1, focus %2").arg(round).arg(
                             QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")));
        }
        // The window's scene owns the page and deletes it with the window.
    }

    // A toast on a scaled window is drawn at the window's scale: its message is centred in
    // its box, as the box lies in the page.
    void toastIsDrawnScaled()
    {
        auto *page = new QWidget;
        page->resize(900, 600);
        page->setAutoFillBackground(true);
        QPalette dark = page->palette();
        dark.setColor(QPalette::Window, QColor(60, 60, 60));
        page->setPalette(dark);
        ScaledWindow host(page, 0.72);
        host.resize(host.windowSizeFor(page->size()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWidget *before = toastContext();
        setToastContext(page);
        toast(QStringLiteral("Sorted"), 1);
        ToastBox *box = ToastBox::live().value(0);
        QVERIFY(box);
        // Past the fade in.
        QTest::qWait(600);
        const QImage shown = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inWindow = host.mapFromScene(QRectF(QRect(box->mapTo(page, QPoint(0, 0)), box->size()))).boundingRect();
        // The message's white ink, left and right, inside the box.
        int left = shown.width(), right = -1;
        for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
            for (int x = inWindow.left(); x <= inWindow.right(); ++x)
                if (shown.rect().contains(x, y) && qGray(shown.pixel(x, y)) > 230) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right > left, "no message drawn");
        const int off = (left + right) / 2 - inWindow.center().x();
        QVERIFY2(std::abs(off) < 6, qPrintable(QStringLiteral("message off its box's centre by %1 px").arg(off)));
        if (qEnvironmentVariableIsSet("SCALED_SHOTS"))
            shown.save(qEnvironmentVariable("SCALED_SHOTS") + QStringLiteral("/toast.png"));
        // It goes as it came: dismissed, it is gone.
        QPointer<ToastBox> shownBox(box);
        ToastBox::dismissAll();
        QTRY_VERIFY(!shownBox);
        setToastContext(before);
        delete page;
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")).toUtf8());
    QFile config(home.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    StartupSequence::applyDesignScale(argc, argv);
    VellomarApplication app(argc, argv);
    TestScaledWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledwindow.moc"
