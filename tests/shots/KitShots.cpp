// Draws the pickers, selectors, drop-downs, menus, slider and toolbar controls in their
// states and saves a picture of each scene for a person to look at (set VELLOMAR_SHOTS
// to a folder). Without it the scenes are still built and grabbed.
#include "ui/ContextMenu.h"
#include "ui/CustomPopupMenu.h"
#include "ui/CustomSlider.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/HintBubble.h"
#include "ui/KitPlatform.h"
#include "ui/SingleItemSelector.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"
#include "model/ElQRCodeStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "storage/FontManager.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

namespace {
// fromRgba takes alpha from the top byte, so the leading FF makes the ink opaque; QColor's
// constructor from a QRgb would ignore that byte.
const QColor kInk = QColor::fromRgba(0xFF4C4C4C);

// Toolbar pictures drawn for the scenes, saved where the controls look for "images/...".
void savePicture(const QString &dir, const QString &name, const std::function<void(QPainter &, QRectF)> &draw,
                 QSize size = QSize(64, 64))
{
    // A new QImage holds uninitialised pixels, so it is cleared to transparent before drawing;
    // what the callback leaves untouched then lets the control's own background through.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The callback runs exactly once per call, before savePicture returns, so callers may capture
    // locals by reference and may count calls inside it.
    draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter has to let go of the image before it is written out.
    p.end();
    // QImage::save creates no folders, so "images" must already exist under dir; makePictures
    // creates it before its first picture.
    img.save(QDir(dir).filePath(QStringLiteral("images/") + name));
}

// Fills dir/images with every picture the scenes name themselves, plus one for each code type
// under the name its table entry gives. A scene that uses a new picture needs a matching
// savePicture call here.
void makePictures(const QString &dir)
{
    QDir().mkpath(QDir(dir).filePath("images"));
    // Round caps and joins let shapes built from separate lines, such as the page arrows, meet
    // without a notch at the corner.
    auto stroke = [](QColor c, qreal w = 5) {
        QPen pen(c, w);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    savePicture(dir, "save.png", [&](QPainter &p, QRectF r) {
        p.setPen(stroke(kInk));
        p.drawRoundedRect(r.adjusted(10, 10, -10, -10), 5, 5);
        p.drawRect(QRectF(20, 10, 24, 14));
        p.drawRect(QRectF(20, 36, 24, 18));
    });
    savePicture(dir, "print.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawRect(QRectF(20, 8, 24, 14));
        p.drawRoundedRect(QRectF(8, 22, 48, 22), 4, 4);
        p.drawRect(QRectF(20, 38, 24, 18));
    });
    savePicture(dir, "undo.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        QPainterPath path;
        path.moveTo(18, 28);
        path.cubicTo(30, 14, 54, 18, 52, 40);
        p.drawPath(path);
        p.drawLine(QPointF(18, 28), QPointF(18, 14));
        p.drawLine(QPointF(18, 28), QPointF(32, 30));
    });
    for (int kind = 0; kind < 3; ++kind) {
        for (bool on : {false, true}) {
            // The second argument adds "_on" for the selected look or nothing at all, giving
            // align_0.png and align_0_on.png. selectors() builds the same names, so both places
            // must change together.
            const QString name = QStringLiteral("align_%1%2.png").arg(kind).arg(on ? "_on" : "");
            savePicture(dir, name, [&](QPainter &p, QRectF) {
                p.setPen(stroke(on ? Qt::white : kInk, 5));
                const qreal widths[4] = {44, 30, 44, 24};
                for (int i = 0; i < 4; ++i) {
                    const qreal w = widths[i];
                    // Kind 0 fixes the left edge at 10, kind 1 centres on 32 and kind 2 fixes the
                    // right edge at 54. The 30-wide line thus starts at 10, 17 or 24, while the
                    // 44-wide ones span 10 to 54 in all three cases.
                    const qreal x = kind == 0 ? 10 : kind == 1 ? 32 - w / 2 : 54 - w;
                    p.drawLine(QPointF(x, 14 + i * 12), QPointF(x + w, 14 + i * 12));
                }
            });
        }
    }
    for (int pos = 0; pos < 3; ++pos) {
        for (bool on : {false, true}) {
            const QString name = QStringLiteral("textpos_%1%2.png").arg(pos).arg(on ? "_on" : "");
            savePicture(
                dir, name,
                [&](QPainter &p, QRectF) {
                    const QColor c = on ? Qt::white : kInk;
                    // Position 0 has bars from 6 to 58 and no digits. Position 1 puts the digits
                    // in 2 to 20 with bars from 22 to 58, and position 2 has bars from 6 to 42
                    // with the digits in 44 to 62, so bars and text boxes do not overlap.
                    const qreal barsTop = pos == 1 ? 22 : 6;
                    const qreal barsH = pos == 0 ? 52 : 36;
                    // Every third bar is 5 wide and the others 3. The last one starts at 8 + 10 *
                    // 8 = 88 and ends at 91, inside the 96-pixel picture.
                    for (int i = 0; i < 11; ++i)
                        p.fillRect(QRectF(8 + i * 8, barsTop, i % 3 == 0 ? 5 : 3, barsH), c);
                    if (pos > 0) {
                        p.setPen(c);
                        QFont f;
                        // A pixel size keeps the digits within their 18-pixel box whatever the
                        // screen's dpi is; a point size would scale with it.
                        f.setPixelSize(14);
                        f.setBold(true);
                        p.setFont(f);
                        p.drawText(QRectF(0, pos == 1 ? 2 : 44, 96, 18), Qt::AlignCenter, "1234");
                    }
                },
                QSize(96, 64));
        }
    }
    // Draws a repeatable stripe pattern with no meaning as a code: the same seed gives the same
    // bars on each run, so pictures can be compared between runs.
    auto bars = [](QPainter &p, QRectF r, int seed) {
        int x = 2;
        int v = seed * 7 + 3;
        while (x < r.width() - 4) {
            // With seed 1, v starts at 10 and becomes (10 * 37 + 11) % 97 = 90, which gives a bar
            // 1 wide at x = 2. The next start is 2 + 1 + 1 + 0 = 4, where v = 43 gives a bar 2
            // wide.
            v = (v * 37 + 11) % 97;
            const int w = 1 + v % 3;
            p.fillRect(QRectF(x, 4, w, r.height() - 8), kInk);
            // The step is the bar's width plus a gap of 1 to 3, so x always grows and the loop
            // ends. In a 120-pixel picture the last bar starts at 115 at the latest and ends by
            // 118.
            x += w + 1 + (v / 3) % 3;
        }
    };
    int seed = 0;
    // The seed goes up inside the callback, once per picture, so each type in the list gets its
    // own stripes, starting from seed 1.
    for (const BarCodeType &t : ElBarcodeStyle::barcodeTypes())
        savePicture(dir, t.codeImage, [&](QPainter &p, QRectF r) { bars(p, r, ++seed); }, QSize(120, 40));
    for (const BarCodeType &t : ElQRCodeStyle::barCodeTypes())
        savePicture(dir, t.codeImage, [&](QPainter &p, QRectF) {
            // An 8 by 8 grid of 4-pixel cells covers 4 to 36 and leaves a 4-pixel margin in the
            // 40-pixel picture. Cell (1, 1) gives 9 and is filled, cell (1, 0) gives 5 and stays
            // empty. The pattern is the same for every type in this list.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if ((x * 5 + y * 3 + x * y) % 3 == 0)
                        p.fillRect(QRectF(4 + x * 4, 4 + y * 4, 4, 4), kInk);
        }, QSize(40, 40));
    savePicture(dir, "zoom_in.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawEllipse(QRectF(10, 10, 34, 34));
        p.drawLine(QPointF(40, 40), QPointF(54, 54));
        p.drawLine(QPointF(19, 27), QPointF(35, 27));
        p.drawLine(QPointF(27, 19), QPointF(27, 35));
    });
    // Same lens and handle as zoom_in.png, without the upright stroke of the plus.
    savePicture(dir, "zoom_out.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawEllipse(QRectF(10, 10, 34, 34));
        p.drawLine(QPointF(40, 40), QPointF(54, 54));
        p.drawLine(QPointF(19, 27), QPointF(35, 27));
    });
    savePicture(dir, "ic_first_page.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawLine(QPointF(16, 14), QPointF(16, 50));
        p.drawLine(QPointF(46, 14), QPointF(26, 32));
        p.drawLine(QPointF(26, 32), QPointF(46, 50));
    });
    savePicture(dir, "ic_next_page.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawLine(QPointF(24, 14), QPointF(42, 32));
        p.drawLine(QPointF(42, 32), QPointF(24, 50));
    });
    savePicture(dir, "ic_clear.png", [&](QPainter &p, QRectF) {
        p.setPen(stroke(kInk));
        p.drawLine(QPointF(18, 18), QPointF(46, 46));
        p.drawLine(QPointF(46, 18), QPointF(18, 46));
    });
}

// Returns a label without a parent. The caller must put it in a layout, which hands it to the
// widget that layout belongs to, and that widget then deletes it.
QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(13);
    l->setFont(f);
    // The palette is changed on a copy and then set back, since palette() gives no way to edit the
    // label's own one.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFF666666));
    l->setPalette(pal);
    return l;
}

QLabel *heading(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(16);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Sends an enter event straight to the widget, without moving the real pointer. No leave event
// follows, so several widgets can look hovered in one picture. Call it after present(), once the
// layout has placed the widget, because the event carries a global position.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    // sendEvent delivers before it returns, which is why the event may live on the stack;
    // postEvent would need one on the heap.
    QCoreApplication::sendEvent(w, &enter);
}

// A thumb drawn on its own, as the arc-angle slider uses it.
class ArcSliderSample : public QWidget {
public:
    // t is the thumb's place along the track, from 0 at the left end to 1 at the right.
    explicit ArcSliderSample(double t) : _t(t) { setFixedSize(240, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal y = 30;
        // The track is inset by 5 pixels at both ends. At width 240 and t = 0.75 the thumb sits at
        // 5 + 230 * 0.75 = 177.5, leaving 172.5 pixels of active track on its left and 57.5 of
        // inactive track on its right.
        const qreal x = 5 + (width() - 10) * _t;
        p.fillRect(QRectF(5, y - 0.5, x - 5, 1), QColor::fromRgba(CustomSliderSupport::kActiveTrack));
        p.fillRect(QRectF(x, y - 0.5, width() - 5 - x, 1), QColor::fromRgba(CustomSliderSupport::kInactiveTrack));
        CustomSliderThumbCircle{5, -360, 360, true}.paint(p, QPointF(x, y), _t);
    }

private:
    double _t;
};
} // namespace

// Each scene is a private slot that Qt Test calls by itself: it takes a new window, fills it,
// calls present(), sets the states that need a visible window and then calls shot(). What scenes
// share is the current window, the working folder and the fonts and translator set up in
// initTestCase().
class KitShots : public QObject {
    Q_OBJECT

private:
    // Empty means that no pictures are saved.
    QString _dir;
    // Holds the drawn pictures for the whole run and deletes the folder when the test object is
    // destroyed.
    QTemporaryDir _assets;
    QString _oldCwd;
    // Owns the current scene; its cards and controls are children and go with it.
    std::unique_ptr<QWidget> _window;

    // Replaces the scene's window. The returned pointer stays owned by _window and is valid until
    // the next call, so no scene may keep widgets of an earlier one.
    QWidget *freshWindow(QSize size = QSize(1100, 700))
    {
        // Hints and menus still open from the last scene are closed while their window exists,
        // since the assignment below deletes it. contextMenus(), for one, ends with two menus
        // open.
        HintBubble::hideAll();
        for (ContextMenuOverlay *m : ContextMenuOverlay::openMenus())
            m->close();
        _window = std::make_unique<QWidget>();
        _window->setObjectName("kitWindow");
        _window->setAttribute(Qt::WA_StyledBackground);
        // The rule names the window by its id; a bare background rule would pass down to every
        // control inside and change its look.
        _window->setStyleSheet("#kitWindow { background: #F5F6F8; }");
        _window->resize(size);
        return _window.get();
    }
    // Call it after the scene is built: child widgets made later would not be shown by themselves.
    // Focus, hover and menus come after it, as they need an active, laid-out window.
    void present()
    {
        _window->show();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTest::qWait(150);
    }
    // Saves the scene as name.png, so each name must be unique within the run. QVERIFY returns
    // from the function it stands in, so a failure ends shot() and marks the test failed, but the
    // calling scene goes on.
    void shot(const QString &name)
    {
        // Runs the event loop for a moment so that repaints and short animations can proceed
        // before the grab.
        QTest::qWait(200);
        // grab() renders the window and its child widgets, not the screen, so a hint or menu in a
        // top-level window of its own would not appear. It also runs without an output folder, so
        // the painting code is still exercised.
        const QPixmap picture = _window->grab();
        QVERIFY(!picture.isNull());
        if (!_dir.isEmpty())
            QVERIFY(picture.save(QDir(_dir).filePath(name + ".png")));
    }
    QWidget *panel(QWidget *parent, const QRect &geometry)
    {
        auto *p = new QWidget(parent);
        p->setObjectName("card");
        p->setAttribute(Qt::WA_StyledBackground);
        p->setStyleSheet("#card { background: #FFFFFF; border: 1px solid #E4E4E4; border-radius: 8px; }");
        // The window has no layout, so the card's place is given by hand in window coordinates and
        // must fit the size passed to freshWindow().
        p->setGeometry(geometry);
        return p;
    }

private slots:
    // Runs once before the scenes. The order matters: pictures are drawn first, then the working
    // folder moves to them, and the fonts are in place before dropDowns() asks for its list.
    void initTestCase()
    {
        _dir = qEnvironmentVariable("VELLOMAR_SHOTS");
        if (!_dir.isEmpty())
            QDir().mkpath(_dir);
        QVERIFY(_assets.isValid());
        makePictures(_assets.path());
        I18n::setTranslator([](const QString &key) {
            static const QHash<QString, QString> texts{
                {"code_set_mode_tips_0", "Chooses the shortest code set for the content."},
                {"code_set_mode_tips_1", "Upper-case letters, digits and control characters."},
                {"code_set_mode_tips_2", "Letters of both cases, digits and punctuation."},
                {"code_set_mode_tips_3", "Pairs of digits; the densest for numbers."},
                {"fontM.userFont", "My fonts"},
                {"appFont", "Application fonts"},
                {"localFont", "System fonts"},
                {"fontM.msgNoFonts", "No fonts imported yet"}};
            // An unknown key comes back as itself, so a text missing from the table shows up in
            // the picture as its key.
            return texts.value(key, key);
        });
        _oldCwd = QDir::currentPath();
        // The controls open "images/..." relative to the working folder, so it has to be the
        // folder that makePictures filled.
        QDir::setCurrent(_assets.path());
        FontManager::instance().setAppFonts({Font(1, "Noto Sans", "fonts/a.ttf", "en", 0),
                                             Font(2, "DejaVu Serif", "fonts/b.ttf", "en", 0)});
        QList<Font> system;
        for (const char *fam : {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans CJK SC"}) {
            // System fonts here carry neither an id nor a path, so the family name is what
            // identifies them.
            Font f(std::nullopt, fam, QString(), "en", 0);
            f.fontFamily = QString::fromUtf8(fam);
            system << f;
        }
        FontManager::instance().setSystemFonts(system);
        // The name and the family differ on purpose for this entry, unlike in the system fonts
        // above, where both are the same.
        Font user(std::nullopt, "DejaVu Serif Condensed", "/tmp/user.ttf", "en", 0);
        user.fontFamily = "DejaVu Serif";
        FontManager::instance().setUserFonts({user});
    }

    void cleanupTestCase()
    {
        _window.reset();
        // Leaves the temporary folder before _assets deletes it; some systems refuse to remove a
        // folder that is a process's working one.
        QDir::setCurrent(_oldCwd);
    }

    void pickers()
    {
        QWidget *w = freshWindow(QSize(1000, 420));
        QWidget *card = panel(w, QRect(20, 20, 960, 380));
        auto *grid = new QGridLayout(card);
        grid->setContentsMargins(24, 20, 24, 20);
        grid->setHorizontalSpacing(28);
        grid->setVerticalSpacing(10);
        grid->addWidget(heading("Number pickers"), 0, 0, 1, 3);
        auto add = [&](int row, int col, const QString &text, QWidget *picker) {
            auto *box = new QVBoxLayout;
            box->setSpacing(6);
            box->addWidget(caption(text));
            box->addWidget(picker);
            // Adding the box to the grid also gives the caption and the picker to the card, which
            // owns them from then on.
            grid->addLayout(box, row, col);
        };
        auto *idle = new DesktopNumberPicker({.maxValue = 100, .minValue = 1, .value = 12, .width = 120});
        auto *focused = new DesktopNumberPicker({.maxValue = 100, .minValue = 1, .value = 45, .width = 120});
        // The value equals the maximum, so the up arrow must be inactive; the check at the end of
        // the scene relies on it.
        auto *atMax = new DesktopNumberPicker({.maxValue = 100, .minValue = 1, .value = 100, .width = 120});
        // Starts at its minimum of -10, which shows the sign and must leave the down arrow
        // inactive.
        auto *negative = new DesktopNumberPicker({.maxValue = 10, .minValue = -10, .value = -10, .width = 120});
        auto *hovered = new DesktopNumberPicker({.maxValue = 100, .minValue = 1, .value = 7, .width = 120});
        auto *pressed = new DesktopNumberPicker({.maxValue = 100, .minValue = 1, .value = 8, .width = 120});
        auto *serial = new DesktopNumberPicker(
            {.maxValue = 999, .minValue = 1, .value = 3, .height = 27, .width = 90, .arrowWidth = 12});
        add(1, 0, "Letter spacing (idle)", idle);
        add(1, 1, "Columns (focused)", focused);
        add(1, 2, "Copies at the maximum", atMax);
        add(2, 0, "Offset at a negative minimum", negative);
        add(2, 1, "Up arrow under the pointer", hovered);
        add(2, 2, "Down arrow pressed", pressed);
        add(3, 0, "Serial step (27 px)", serial);
        auto *width = new DesktopDoubleNumberPicker({.minValue = 0.1, .value = 1.5});
        auto *fixed = new DesktopDoubleNumberPicker({.minValue = 3, .value = 40.0, .readOnly = true});
        add(3, 1, "Line width (mm)", width);
        add(3, 2, "Size fixed by the code (read-only)", fixed);
        // The empty row 4 takes the spare height, so the pickers stay together at the top.
        grid->setRowStretch(4, 1);
        present();
        // Keyboard focus needs the active window, hence after present().
        focused->controller()->setFocus();
        hover(hovered->upButton());
        // setDown changes the look without a click, so the value stays at 8.
        pressed->downButton()->setDown(true);
        shot("kit_pickers");
        // Checked after the shot, so the picture is there to look at even if an arrow is in the
        // wrong state.
        QVERIFY(!atMax->upButton()->isActive());
        QVERIFY(!negative->downButton()->isActive());
    }

    void selectors()
    {
        QWidget *w = freshWindow(QSize(1000, 460));
        QWidget *card = panel(w, QRect(20, 20, 520, 420));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(8);
        column->addWidget(heading("Selectors and toggle buttons"));
        column->addWidget(caption("Code set (text selector)"));
        auto *text = new TextSingleItemSelector({{"Auto", 0}, {"Code A", 1}, {"Code B", 2}, {"Code C", 3}}, {}, 1,
                                                ThemeModelColors::primary_blue_black);
        auto rowOf = [&](QWidget *sel) {
            auto *row = new QHBoxLayout;
            row->addWidget(sel);
            column->addLayout(row);
        };
        rowOf(text);
        column->addSpacing(8);
        column->addWidget(caption("Text alignment (image selector, second one hovered)"));
        // The two lists run in parallel: entry i of both has the value i, one with the normal
        // picture and one with the selected picture.
        QList<SelectorItem> align, alignOn;
        for (int i = 0; i < 3; ++i) {
            align << SelectorItem{QStringLiteral("images/align_%1.png").arg(i), i};
            alignOn << SelectorItem{QStringLiteral("images/align_%1_on.png").arg(i), i};
        }
        auto *image = new ImageSingleItemSelector(align, alignOn, {}, 0, ThemeModelColors::primary_blue_black);
        rowOf(image);
        column->addSpacing(8);
        column->addWidget(caption("Text position of a code (tall image selector)"));
        QList<SelectorItem> pos, posOn;
        for (int i = 0; i < 3; ++i) {
            pos << SelectorItem{QStringLiteral("images/textpos_%1.png").arg(i), i};
            posOn << SelectorItem{QStringLiteral("images/textpos_%1_on.png").arg(i), i};
        }
        auto *tall = new ImageSingleItemSelector3(pos, posOn, {}, 2, ThemeModelColors::primary_blue_black);
        rowOf(tall);
        column->addStretch(1);
        present();
        hover(image->buttons()->button(1));
        // Marks the button as under the mouse as well, for painting code that asks underMouse();
        // the update then redraws the group in that state before the grab.
        image->buttons()->button(1)->setAttribute(Qt::WA_UnderMouse);
        image->buttons()->update();
        // Shows the hint at once instead of waiting for the hover delay. The button must have a
        // HintHover among its children, as findChild returns null otherwise.
        text->buttons()->button(2)->findChild<HintHover *>()->showNow();
        shot("kit_selectors");
    }

    void dropDowns()
    {
        // This setting is shared by the whole process, so the scene sets PrintMode::PDF again at
        // its end and the scenes after it run with that.
        GlobalConfig::globalPrintMode = PrintMode::Picture;
        QWidget *w = freshWindow(QSize(1000, 700));
        QWidget *card = panel(w, QRect(20, 20, 960, 120));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(24, 20, 24, 20);
        row->setSpacing(24);
        // The list comes from the fonts set in initTestCase() and must have at least four entries,
        // because entry 3 is passed as the button's value below.
        const QList<DropDownEntry<Font>> fonts = getFontDropdownItems();
        auto *fontLabel = new QLabel("Noto Sans");
        fontLabel->setContentsMargins(10, 0, 0, 0);
        DropDownButton *font = buildDropDownButton<Font>(
            buildDropDownCustomButton(fontLabel, {.childAlign = Qt::AlignLeft | Qt::AlignVCenter,
                                                  .decoration = whiteRoundedBorderDecoration(),
                                                  .height = 32,
                                                  .width = 260}),
            260, fonts, {}, fonts.at(3).value);
        DropDownButton *code = buildDropDownButton<BarCodeType>(
            buildDropDownCustomButton(new QLabel("Code_128"), {.decoration = whiteRoundedBorderDecoration(),
                                                               .height = 32,
                                                               .width = 240}),
            300, getBarCodeTypeItems(), {}, ElBarcodeStyle::barcodeTypes().first());
        // The second text is the resolution in dots per millimetre, rounded: 203 / 25.4 is about
        // 8, 300 / 25.4 about 12 and 600 / 25.4 about 24.
        const QList<TextPair> dpi{{"203 dpi (8 dots/mm)", "8"}, {"300 dpi (12 dots/mm)", "12"}, {"600 dpi (24 dots/mm)", "24"}};
        // No decoration is passed here, unlike for the two buttons above, so this one shows the
        // default face.
        DropDownButton *option = buildDropDownButton<TextPair>(
            buildDropDownCustomButton(new QLabel("300 dpi (12 dots/mm)"), {.height = 32, .width = 240}), 240,
            getValuePairItems(dpi), {}, dpi.at(1));
        auto col = [&](const QString &text, QWidget *wdg) {
            auto *box = new QVBoxLayout;
            box->addWidget(caption(text));
            box->addWidget(wdg);
            row->addLayout(box);
        };
        col("Font", font);
        col("Code type", code);
        col("Resolution (plain face)", option);
        row->addStretch(1);
        present();
        font->open();
        shot("kit_dropdown_fonts");
        // Closed before the next list opens, so each picture shows a single list.
        font->close();
        code->open();
        shot("kit_dropdown_codes");
        code->close();
        GlobalConfig::globalPrintMode = PrintMode::PDF;
    }

    void contextMenus()
    {
        QWidget *w = freshWindow(QSize(1000, 800));
        QWidget *card = panel(w, QRect(20, 20, 960, 760));
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(24, 20, 24, 20);
        l->addWidget(heading("Context menus (right click on a template)"));
        l->addStretch(1);
        present();
        // A function rather than one list, so each menu gets entries of its own.
        auto entries = [] {
            return QList<ContextMenuEntry>{ContextMenuEntry::item("Open"), ContextMenuEntry::divider(),
                                           ContextMenuEntry::item("Move"), ContextMenuEntry::divider(),
                                           ContextMenuEntry::item("Rename"), ContextMenuEntry::divider(),
                                           ContextMenuEntry::item("Delete")};
        };
        showCommonContextMenu(w, entries(), QPoint(100, 300));
        // This point is 100 pixels from the right edge and 20 from the bottom of the 1000 by 800
        // window, so the picture shows how a menu is placed where there is little room.
        showCommonContextMenu(w, entries(), QPoint(900, 780));
        const QList<ContextMenuOverlay *> menus = ContextMenuOverlay::openMenus(w);
        // Both menus must be open together; the scene fails here if opening the second closes the
        // first.
        QCOMPARE(menus.size(), 2);
        // mouseMove takes a point relative to w, so the spot inside the menu item is first mapped
        // to window coordinates.
        QTest::mouseMove(w, menus.last()->items().at(2)->mapTo(w, QPoint(60, 20)));
        QTest::qWait(50);
        shot("kit_context_menu");
    }

    void popupMenus()
    {
        QWidget *w = freshWindow(QSize(1000, 640));
        auto *sortController = new CustomPopupMenuController(w);
        // Builds the menu's content anew on each call and returns it without a parent.
        auto sortMenu = [] {
            auto *box = new QWidget;
            box->setObjectName("sortPanel");
            box->setAttribute(Qt::WA_StyledBackground);
            box->setStyleSheet("#sortPanel { background: white; border-radius: 8px; }"
                               "QLabel { color: #1A1A1A; font-size: 14px; padding: 8px 16px; border-radius: 4px; }"
                               "QLabel#current { color: %1; }");
            // Puts the theme colour in place of %1 as a name of the form #rrggbb, which style
            // sheets accept.
            box->setStyleSheet(box->styleSheet().arg(ThemeModelColors::primary_blue_black.name()));
            auto *v = new QVBoxLayout(box);
            v->setContentsMargins(6, 6, 6, 6);
            v->setSpacing(0);
            for (const char *t : {"By creation time", "By name", "By update time"}) {
                auto *l = new QLabel(QString::fromUtf8(t));
                // The count is read before the label is added, so it is 0 for the first text
                // alone. That label gets the id that the QLabel#current rule colours, matching the
                // order named on the button's face.
                if (v->count() == 0)
                    l->setObjectName("current");
                v->addWidget(l);
            }
            return box;
        };
        auto *sortFace = new QLabel("Sort by creation time  ▾");
        sortFace->setStyleSheet("color: #1A1A1A; font-size: 14px;");
        CustomPopupMenu::Options arrowWhite;
        arrowWhite.arrowColor = Qt::white;
        arrowWhite.arrowSize = 20;
        auto *sort = new CustomPopupMenu(sortFace, sortController, sortMenu, 0, arrowWhite, w);
        sort->setGeometry(60, 40, 180, 28);

        // Each menu has its own controller, so both can be opened for the same picture.
        auto *accountController = new CustomPopupMenuController(w);
        auto *accountFace = new QLabel("Mira Lenz  ▾");
        accountFace->setStyleSheet("color: #1A1A1A; font-size: 14px;");
        CustomPopupMenu::Options noArrow;
        noArrow.showArrow = false;
        auto *account = new CustomPopupMenu(
            accountFace, accountController,
            [] {
                auto *box = new QWidget;
                box->setObjectName("acct");
                box->setAttribute(Qt::WA_StyledBackground);
                box->setStyleSheet("#acct { background: white; border-radius: 8px; }");
                auto *v = new QVBoxLayout(box);
                v->setContentsMargins(14, 10, 14, 10);
                v->addWidget(new QLabel("Signed in as mira@example.com"));
                v->addWidget(new RaisedButton({}, ThemeModelColors::primary_blue_black, Qt::white, 4, "Sign out"));
                return box;
            },
            12, noArrow, w);
        // Placed near the bottom right corner: the face ends 30 pixels from the right edge and 52
        // from the bottom, leaving little room below it for the menu.
        account->setGeometry(860, 560, 110, 28);
        present();
        sortController->showMenu();
        accountController->showMenu();
        shot("kit_popup_menus");
    }

    void sliderAndToolbar()
    {
        // Fixes the platform choice before the buttons are built, so the picture does not depend
        // on the machine. The nullopt at the end removes the override again for whatever runs
        // later.
        KitPlatform::setMacOverride(false);
        QWidget *w = freshWindow(QSize(1000, 520));
        QWidget *card = panel(w, QRect(20, 20, 960, 480));
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(24, 20, 24, 20);
        v->setSpacing(12);
        v->addWidget(heading("Toolbar buttons, slider, hints"));
        auto *toolbar = new QHBoxLayout;
        toolbar->setSpacing(6);
        TextIcon *save = TextIcon::editButton("save.png", "Save", QColor::fromRgba(0xFF1A1A1A), [] {}, "Ctrl+S", "⌘+S");
        TextIcon *print = TextIcon::editButton("print.png", "Print", QColor::fromRgba(0xFF1A1A1A), [] {}, "Ctrl+P", "⌘+P");
        TextIcon *undo = TextIcon::editButton2("undo.png", "Undo", [] {});
        TextIcon *alignL = TextIcon::editButton2("align_0.png", "Align left", [] {});
        TextIcon *hidden = TextIcon::editButton2("align_1.png", "", [] {}, 2, true);
        for (QWidget *b : {static_cast<QWidget *>(save), static_cast<QWidget *>(print), static_cast<QWidget *>(undo),
                           static_cast<QWidget *>(alignL), static_cast<QWidget *>(hidden)})
            toolbar->addWidget(b);
        toolbar->addStretch(1);
        v->addLayout(toolbar);

        auto *zoom = new QHBoxLayout;
        zoom->setSpacing(8);
        zoom->addWidget(caption("Zoom"));
        TextIcon *minus = TextIcon::editButton3("zoom_out.png", [] {}, 20, 20, "Ctrl  －", "⌘  －");
        auto *slider = new CustomSliderSupport(0.25, 20, 6, {});
        slider->setFixedWidth(180);
        TextIcon *plus = TextIcon::editButton3("zoom_in.png", [] {}, 20, 20, "Ctrl  ＋", "⌘  ＋");
        zoom->addWidget(minus);
        zoom->addWidget(slider);
        zoom->addWidget(plus);
        zoom->addSpacing(30);
        zoom->addWidget(caption("Arc angle"));
        zoom->addWidget(new ArcSliderSample(0.75));
        zoom->addStretch(1);
        v->addLayout(zoom);

        auto *pages = new QHBoxLayout;
        pages->setSpacing(8);
        pages->addWidget(caption("Pages"));
        TooltipImage::Options disabled;
        // Shows the greyed case next to an enabled button, as on the first page of a list.
        disabled.enable = false;
        pages->addWidget(new TooltipImage("ic_first_page.png", "First page", "First page", [] {}, disabled));
        auto *next = new TooltipImage("ic_next_page.png", "Next page", "Next page", [] {});
        pages->addWidget(next);
        pages->addSpacing(30);
        pages->addWidget(caption("Print as picture"));
        auto *hint = new TooltipWidget("Each label is rendered as a bitmap at the printer's resolution.");
        pages->addWidget(hint);
        pages->addSpacing(30);
        pages->addWidget(new CircleHoverIconButton("ic_clear.png", [] {}));
        auto *hoveredCircle = new CircleHoverIconButton("ic_clear.png", [] {});
        pages->addWidget(hoveredCircle);
        pages->addSpacing(30);
        pages->addWidget(new RaisedButton({}, ThemeModelColors::primary_blue_black, Qt::white, 4, "Print"));
        auto *pressedRaised = new RaisedButton({}, ThemeModelColors::primary_blue_black, Qt::white, 4, "Pressed");
        pages->addWidget(pressedRaised);
        pages->addStretch(1);
        v->addLayout(pages);
        v->addSpacing(60);
        v->addWidget(new HelpTipText("Select an element to edit it. [Ctrl+A] selects all, [Ctrl+C] copies and "
                                     "[Ctrl+V] pastes; arrow keys move the selection."));
        v->addStretch(1);
        present();
        // These states could not occur together with one real pointer; sent by hand, they fit in a
        // single picture.
        hover(print);
        hover(next);
        hover(hoveredCircle);
        hover(slider);
        pressedRaised->setDown(true);
        save->hint()->showNow();
        shot("kit_toolbar");
        QTest::qWait(HintHover::kShowDelayMs); // let the hover timers of the scene run out first
        // Uses the same scene for a second picture, with the longer hint text open.
        hint->hint()->showNow();
        shot("kit_toolbar_hint");
        KitPlatform::setMacOverride(std::nullopt);
    }
};

// Creates the QApplication that widgets need, then runs initTestCase(), the scenes in the order
// they are declared and cleanupTestCase(). The moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(KitShots)
#include "KitShots.moc"
