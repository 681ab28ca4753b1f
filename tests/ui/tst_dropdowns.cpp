// Drop-down faces, entry lists and the font groups in both print modes.
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "model/ElQRCodeStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"

#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QTest>

namespace {
Font font(std::optional<int> id, const QString &name, const QString &family = {})
{
    Font f(id, name, QString(), QStringLiteral("en"), 0);
    if (!family.isEmpty())
        f.fontFamily = family;
    return f;
}

// What an entry list shows: a header or notice as "-" and its label, a font by name.
QStringList shown(const QList<DropDownEntry<Font>> &items)
{
    QStringList out;
    for (const DropDownEntry<Font> &e : items) {
        if (e.value) {
            out << e.value->name;
            continue;
        }
        std::unique_ptr<QWidget> view(e.view());
        QString text;
        if (auto *header = qobject_cast<FontGroupHeader *>(view.get()))
            text = header->title() + (header->manageButton() ? QStringLiteral(" +") : QString());
        else if (auto *label = view->findChild<QLabel *>())
            text = label->text();
        out << QStringLiteral("-") + text;
    }
    return out;
}

struct Window {
    QWidget w;
    Window()
    {
        w.resize(800, 600);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed");
    }
};
} // namespace

class TestDropDowns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        I18n::setTranslator([](const QString &key) { return QStringLiteral("<%1>").arg(key); });
    }

    // The caches live for the whole process, so the font cases run in this order.
    void fontGroups()
    {
        FontManager &fm = FontManager::instance();
        fm.setAppFonts({font(1, "Sans"), font(2, "Serif")});
        GlobalConfig::globalPrintMode = PrintMode::Picture;

        // No user fonts: a notice under the user header; no system fonts: no system group.
        const int reads = fm.userFontReads();
        QCOMPARE(shown(getFontDropdownItems()),
                 (QStringList{"-<fontM.userFont> +", "-<fontM.msgNoFonts>", "-<appFont> +", "Sans", "Serif"}));
        QCOMPARE(shown(getFontDropdownItems()).size(), 5);
        QCOMPARE(fm.userFontReads(), reads + 1); // the notice is cached

        fm.setSystemFonts({font(std::nullopt, "Arial", "Arial")});
        GlobalConfig::globalPrintMode = PrintMode::PDF;
        QCOMPARE(shown(getFontDropdownItems()).size(), 5);

        GlobalConfig::globalPrintMode = PrintMode::Picture;
        QCOMPARE(shown(getFontDropdownItems()),
                 (QStringList{"-<fontM.userFont> +", "-<fontM.msgNoFonts>", "-<appFont> +", "Sans", "Serif",
                              "-<localFont>", "Arial"}));

        // The font-management page empties the user cache; the next call reads the list again.
        fm.setUserFonts({font(std::nullopt, "My Hand", "MyHand")});
        QCOMPARE(shown(getFontDropdownItems()).at(1), QStringLiteral("-<fontM.msgNoFonts>"));
        userFontMenuItems.clear();
        QCOMPARE(shown(getFontDropdownItems()),
                 (QStringList{"-<fontM.userFont> +", "My Hand", "-<appFont> +", "Sans", "Serif", "-<localFont>",
                              "Arial"}));
        QCOMPARE(fm.userFontReads(), reads + 2);

        for (const DropDownEntry<Font> &e : getFontDropdownItems())
            QCOMPARE(e.enabled, e.value.has_value());
    }

    void fontEntriesShowTheirOwnFamily()
    {
        const QList<DropDownEntry<Font>> items = getFontDropdownItems();
        for (const DropDownEntry<Font> &e : items) {
            if (!e.value)
                continue;
            std::unique_ptr<QWidget> view(e.view());
            const QLabel *label = view->findChild<QLabel *>();
            QCOMPARE(label->font().families().first(), e.value->fontFamily);
        }
        QCOMPARE(items.at(3).value->fontFamily, QStringLiteral("Font#1"));
    }

    // A packaged font whose own face is not installed names the face that stands in.
    void packagedFontsNameTheirStandIn()
    {
        FontManager &fm = FontManager::instance();
        fm.setStandInLookup([](const QString &family) { return family == QLatin1String("Font#2") ? QStringLiteral("Stand Face") : QString(); });
        I18n::setTranslator([](const QString &key) { return key == QLatin1String("fontM.standIn") ? QStringLiteral("drawn in {}") : key; });
        QHash<QString, QString> notes;
        for (const DropDownEntry<Font> &e : getFontDropdownItems()) {
            if (!e.value)
                continue;
            std::unique_ptr<QWidget> view(e.view());
            const QLabel *note = view->findChild<QLabel *>(QStringLiteral("standInNote"));
            QVERIFY(note);
            notes.insert(e.value->name, note->isHidden() ? QString() : note->text());
        }
        QCOMPARE(notes.value(QStringLiteral("Serif")), QStringLiteral("drawn in Stand Face"));
        QCOMPARE(notes.value(QStringLiteral("Sans")), QString());
        // A system font of that family is its own face.
        QCOMPARE(notes.value(QStringLiteral("Arial")), QString());
        QCOMPARE(fm.standIn(font(std::nullopt, QStringLiteral("Other"), QStringLiteral("Font#2"))), QString());
        fm.setStandInLookup({});
        I18n::setTranslator([](const QString &key) { return QStringLiteral("<%1>").arg(key); });
    }

    void choosingReportsTheFontAndHeadersCannotBeChosen()
    {
        Window win;
        const QList<DropDownEntry<Font>> items = getFontDropdownItems();
        QList<QString> chosen;
        DropDownButton *button = buildDropDownButton<Font>(
            buildDropDownCustomButton(new QLabel("Sans"), {.height = 32, .width = 200}), 260, items,
            [&](const Font &f) { chosen << f.fontFamily; }, items.at(3).value);
        button->setParent(&win.w);
        button->setGeometry(20, 20, 200, 32);
        button->show();
        QCOMPARE(button->currentIndex(), 3);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isOpen());
        QCOMPARE(button->list()->panel()->width(), 260);
        QVERIFY(button->list()->panel()->y() > 52);
        QTest::mouseClick(button->list()->rows().at(0), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(button->isOpen());
        QCOMPARE(chosen, QList<QString>{});
        QTest::mouseClick(button->list()->rows().at(4), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!button->isOpen());
        QCOMPARE(chosen, QList<QString>{"Font#2"});
    }

    void fontManagementButton()
    {
        Window win;
        int pageAsked = -1;
        setFontManagementPageBuilder([&](int page) {
            pageAsked = page;
            return new QLabel("fonts");
        });
        QList<qint64> refreshed;
        EventSubscription sub = EventBusExt::getDefault().listen<RefreshTemplateEvent>(
            &win.w, [&](const RefreshTemplateEvent &e) { refreshed << e.templateId; });
        const QList<DropDownEntry<Font>> items = getFontDropdownItems();
        DropDownButton *button = buildDropDownButton<Font>(buildDropDownCustomButton(new QLabel("Font")), 260, items,
                                                           {}, std::nullopt);
        button->setParent(&win.w);
        button->setGeometry(20, 20, 200, 32);
        button->show();
        button->open();
        auto *header = button->list()->rows().at(2)->findChild<FontGroupHeader *>();
        QVERIFY(header && header->manageButton());
        QCOMPARE(header->height(), 48);
        header->manageButton()->press();
        QCOMPARE(pageAsked, 0);
        const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(&win.w);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->routeSettings().toInt(), 0);
        dialogs.first()->close();
        QTRY_COMPARE(refreshed, QList<qint64>{-1});
        QVERIFY(!button->isOpen());
    }

    void codeAndOptionEntries()
    {
        const QList<DropDownEntry<BarCodeType>> codes = getBarCodeTypeItems();
        QCOMPARE(codes.size(), 25);
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(codes[i].value->codeType, ElBarcodeStyle::barcodeTypes()[i].codeType);
        const QList<DropDownEntry<BarCodeType>> qr = getQRCodeTypeItems();
        QCOMPARE(qr.size(), 5);
        std::unique_ptr<QWidget> row(qr.first().view());
        QCOMPARE(row->findChild<QLabel *>()->text(), ElQRCodeStyle::barCodeTypes().first().codeName);
        QCOMPARE(row->layout()->contentsMargins().left(), 20);

        const QList<TextPair> options{{"203 dpi", "8"}, {"300 dpi", "12"}};
        const QList<DropDownEntry<TextPair>> pairs = getValuePairItems(options);
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs[1].value->value, QStringLiteral("12"));
        std::unique_ptr<QWidget> label(pairs[0].view());
        QCOMPARE(label->findChild<QLabel *>()->text(), QStringLiteral("203 dpi"));
    }

    void faceDefaults()
    {
        std::unique_ptr<QWidget> w(buildDropDownCustomButton(new QLabel("x")));
        auto *face = qobject_cast<DropDownFace *>(w.get());
        QVERIFY(face);
        QCOMPARE(face->decoration().borderWidth, 0.5);
        QCOMPARE(face->decoration().border.rgba(), 0xFFD5D5D5u);
        QCOMPARE(face->childAlign(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(qobject_cast<ChevronIcon *>(face->icon()));
        QCOMPARE(face->icon()->size(), QSize(18, 18));
        QCOMPARE(face->layout()->contentsMargins().right(), 8);
    }

    void listWorksInsideADialog()
    {
        Window win;
        const QList<TextPair> modes{{"Picture", "0"}, {"PDF", "1"}};
        QList<QString> chosen;
        DropDownButton *button = buildDropDownButton<TextPair>(
            buildDropDownCustomButton(new QLabel("Picture"), {.height = 32, .width = 200}), 200,
            getValuePairItems(modes), [&](const TextPair &p) { chosen << p.value; }, modes.first());
        button->setFixedSize(200, 32);
        showAlertDialog(&win.w, "Print mode", button);
        QTRY_VERIFY(button->isVisible());
        QTest::qWait(50);
        // Clicks go where a user's would: to whatever the window shows at that point.
        auto clickAt = [&](QWidget *target) {
            const QPoint at = target->mapTo(&win.w, target->rect().center());
            QWidget *hit = win.w.childAt(at);
            QVERIFY(hit);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&win.w, at));
        };
        clickAt(button);
        QVERIFY(button->isOpen());
        clickAt(button->list()->rows().at(1));
        QCOMPARE(chosen, QList<QString>{"1"});
        for (DialogLayer *d : DialogLayer::openDialogs(&win.w))
            d->close();
    }

    void listNeverTallerThanTheWindow()
    {
        Window win;
        QList<TextPair> many;
        for (int i = 0; i < 60; ++i)
            many << TextPair{QString::number(i), QString::number(i)};
        DropDownButton *button = buildDropDownButton<TextPair>(buildDropDownCustomButton(new QLabel("n")), 200,
                                                               getValuePairItems(many), {}, many.at(10));
        button->setParent(&win.w);
        button->setGeometry(20, 500, 200, 32);
        button->show();
        button->open();
        const QRect panel = button->list()->panel()->geometry();
        QVERIFY(panel.top() >= 0);
        QVERIFY(panel.bottom() < win.w.height());
        QVERIFY(panel.bottom() < 500); // no room below: it opens above the face
        QTest::keyClick(button->list(), Qt::Key_Escape);
        QVERIFY(!button->isOpen());
    }
};

QTEST_MAIN(TestDropDowns)
#include "tst_dropdowns.moc"
