/*
 * Checks how share codes are written into a text, read back from pasted text, refused when they
 * are the user's own, and created by the service for a cloud template. The tests on text call
 * ShareCodeManager directly; the last one runs against the service of CloudFixture and follows one
 * share from request to clipboard, dialog, event and database. One window serves them all. The
 * toast checks compare the whole list of texts, so init() empties it before every test function
 * and every data row.
 */
#include "CloudTestKit.h"

#include "cloud/ShareCodeManager.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QRawFont>
#include <QWidget>

namespace {
// 32 characters, the length a code must have. Digits and letters of both cases are mixed, so a
// change of case on the way would show.
const QString kCode = QStringLiteral("0123456789abcdefABCDEF0123456789");
// This character lies outside the Basic Multilingual Plane, so a QString holds it as two UTF-16
// units and offsets have to count it as 2.
const QString kMark = QStringLiteral("\U0001F5A8");

void clearToasts(QWidget *window) { qDeleteAll(window->findChildren<ToastBox *>()); }
} // namespace

class TestShareCodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { clearToasts(_window.get()); }
    void shareTextCarriesCodeAndDate();
    void codesFromPastedText_data();
    void codesFromPastedText();
    void ownCodesAreRefusedAcrossRuns();
    void previewLinks_data();
    void previewLinks();
    void sharingACloudTemplate();

private:
    CloudFixture _f;
    std::unique_ptr<QWidget> _window;
};

void TestShareCodes::initTestCase()
{
    _f.setUp();
    _window = std::make_unique<QWidget>();
    _window->resize(1200, 800);
    _window->show();
    // getSharedTemplateCode() takes only a text and no widget, so this context is what ties its
    // toasts to the window that toastTexts() searches.
    setToastContext(_window.get());
}

void TestShareCodes::shareTextCarriesCodeAndDate()
{
    // The text names the day one week after the date passed in: 2026-12-25 plus 7 days is
    // 2027-01-01, so month and year both have to roll over.
    const QString text = ShareCodeManager::shareText(QStringLiteral("Box"), kCode, QDate(2026, 12, 25));
    QVERIFY2(text.startsWith(QStringLiteral("【Box】,") + I18n::tr(QStringLiteral("msgCopyMsg")) + QLatin1Char('\n')), qPrintable(text));
    QVERIFY(text.contains(kMark + kCode + kMark + QStringLiteral("，")));
    QVERIFY(text.contains(QStringLiteral("：2027-01-01\n ")));
    // Measured from the start of one mark to the start of the next: 2 units for the mark plus 32
    // for the code make 34, so nothing else can stand between them.
    QCOMPARE(text.indexOf(kMark, text.indexOf(kMark) + 1) - text.indexOf(kMark), 34);
    // Pasted back unchanged it gives its code.
    QCOMPARE(ShareCodeManager::getSharedTemplateCode(text), std::optional<QString>(kCode));
}

void TestShareCodes::codesFromPastedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code"); // empty: none, with the "inputCodeTip" toast
    const QString good = ShareCodeManager::shareText(QStringLiteral("Box"), kCode, QDate(2026, 12, 1));
    QTest::newRow("unchanged") << good << kCode;
    // Without the line break and the full-width comma around it, even a complete code is not
    // recognised.
    QTest::newRow("only the code") << kCode << "";
    // Each mark becomes one character, so the piece is "?" + 32 + "?", 34 characters. The last 32
    // of them are expected, which drops the first "?" and the code's first character and keeps the
    // closing "?".
    QTest::newRow("marks replaced by ?") << QString(good).replace(kMark, QStringLiteral("?")) << kCode.right(31) + QLatin1Char('?');
    QTest::newRow("marks dropped") << QString(good).remove(kMark) << kCode;
    // The only full-width comma stands before the line break, so nothing ends the piece after it
    // and no code is found.
    QTest::newRow("full-width comma before the new line")
        << QStringLiteral("【Box】,copy，") + kCode + QStringLiteral("\nmore") << "";
    // Both delimiters are in place here, but the 20 characters between them are fewer than 32.
    QTest::newRow("piece too short") << QStringLiteral("【Box】,copy\n") + kCode.left(20) + QStringLiteral("，x") << "";
    QTest::newRow("empty") << "" << "";
}

void TestShareCodes::codesFromPastedText()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    const std::optional<QString> got = ShareCodeManager::getSharedTemplateCode(text);
    if (code.isEmpty()) {
        QVERIFY(!got);
        QCOMPARE(toastTexts(_window.get()), QStringList{I18n::tr(QStringLiteral("inputCodeTip"))});
    } else {
        QCOMPARE(got, std::optional<QString>(code));
        QVERIFY(toastTexts(_window.get()).isEmpty());
    }
}

void TestShareCodes::ownCodesAreRefusedAcrossRuns()
{
    const QString own = QStringLiteral("ffffffffffffffffffffffffffffff01");
    ShareCodeManager::_setSherCode(own);
    // Registering the same code again must not add a second entry; the count below stays 1.
    ShareCodeManager::_setSherCode(own);
    QCOMPARE(SpUtils::getShareList()->count(own), 1);
    // The next run reads the stored list.
    SpUtils::saveShareList({QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeee02"), own});
    // The code ending in 02 was only written to storage and never passed to _setSherCode(), so it
    // can be refused below only if init() reads the stored list.
    ShareCodeManager::init();
    const QString earlier = ShareCodeManager::shareText(QStringLiteral("Mine"), QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeee02"),
                                                        QDate::currentDate());
    QVERIFY(!ShareCodeManager::getSharedTemplateCode(earlier));
    QCOMPARE(toastTexts(_window.get()), QStringList{I18n::tr(QStringLiteral("shareFromMeToast"))});
}

void TestShareCodes::previewLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("action");
    // The id has eight characters, and an underscore is allowed among them. The words before and
    // after the link must not end up in the id or the action.
    QTest::newRow("on, inside text") << "see label://preview?previewId=Ab12_x9Z&action=1 now" << "Ab12_x9Z" << "1";
    QTest::newRow("off") << "label://preview?previewId=AAAAAAAA&action=0" << "AAAAAAAA" << "0";
    QTest::newRow("seven characters") << "label://preview?previewId=AAAAAAA&action=1" << "" << "";
    QTest::newRow("action 2") << "label://preview?previewId=AAAAAAAA&action=2" << "" << "";
}

void TestShareCodes::previewLinks()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    const auto link = ShareCodeManager::previewLink(text);
    // An empty id in the row means that no link is expected; the action is compared only when
    // there is one.
    QCOMPARE(link.has_value(), !id.isEmpty());
    if (link) {
        QCOMPARE(link->first, id);
        QTEST(link->second, "action");
    }
}

void TestShareCodes::sharingACloudTemplate()
{
    const QByteArray setJson = dumpJson(setWith(21, QStringLiteral("Cloud box"), {textElement(1, QStringLiteral("hi"))}).toJson());
    _f.cloud->objects.insert(QStringLiteral("c.ktemplate"), setJson);
    const QString id = _f.cloud->addPrivateTemplate(QStringLiteral("Cloud box"), _f.cloud->resourceBase() + QStringLiteral("c.ktemplate"));
    int shared = 0;
    auto subscription = EventBusExt::getDefault().listen<ShareTemplateEvent>(_window.get(), [&](const ShareTemplateEvent &) { ++shared; });
    ShareCodeManager::netTemplateShare(_window.get(), id, QStringLiteral("Cloud box"),
                                       _f.cloud->resourceBase() + QStringLiteral("c.ktemplate"), 1);
    QVERIFY(_f.waitFor(QStringLiteral("/label/shareCode/createShareCode")));
    const auto request = _f.service.receivedAt(QStringLiteral("/label/shareCode/createShareCode")).front();
    QCOMPARE(request.param(QStringLiteral("cloudTemplateId")), std::optional<QString>(id));
    QCOMPARE(request.param(QStringLiteral("type")), std::optional<QString>(QStringLiteral("1")));
    // The request having arrived does not yet mean that the code is recorded, and front() below
    // needs a non-empty list.
    QTRY_COMPARE(_f.cloud->shares.size(), 1);
    const QString code = _f.cloud->shares.keys().front();
    // The share text is on the clipboard, marks and all, and reads back as the code.
    QLabel *text = nullptr;
    // The lookup is repeated until the dialog exists, and the label it finds is kept for the
    // checks that follow.
    QTRY_VERIFY((text = _window->findChild<QLabel *>(QStringLiteral("shareText"))) != nullptr);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, ShareCodeManager::shareText(QStringLiteral("Cloud box"), code, QDate::currentDate()));
    QVERIFY(copied.contains(kMark + code + kMark));
    // The dialog shows it with no character that no installed font can draw (no box
    // around the code where the marks have no glyph), the code and the name whole.
    QVERIFY(text->text().contains(code));
    QVERIFY(text->text().contains(QStringLiteral("Cloud box")));
    const QStringList families = QFontDatabase::families();
    for (char32_t c : text->text().toUcs4()) {
        // Control characters such as line breaks are not drawn, so no font needs a glyph for them.
        if (c < 0x20)
            continue;
        bool found = false;
        for (const QString &family : families)
            found = found || QRawFont::fromFont(QFont(family)).supportsCharacter(uint(c));
        QVERIFY2(found, qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
    }
    QVERIFY(ShareCodeManager::history().contains(code));
    // The user's own copy is listed under "shared by me".
    QTRY_COMPARE(shared, 1);
    const auto sets = TemplateDbHelper::getInstance().getAllSetsByOffset(TemplateSource::shareFromMe);
    // QTRY_VERIFY keeps the event loop running while the query works; calling result() on an
    // unfinished future would block this thread instead.
    QTRY_VERIFY(sets.isFinished());
    QVERIFY(sets.result().ok());
    QCOMPARE(sets.result()->size(), 1);
    QCOMPARE(sets.result()->front().name, QStringLiteral("Cloud box"));

    // A refused request shows the service's message and no dialog.
    closeDialogOf(text);
    _f.service.setEnvelope(QStringLiteral("/label/shareCode/createShareCode"), "null", 500, "Share limit reached");
    ShareCodeManager::netTemplateShare(_window.get(), id, QStringLiteral("Cloud box"), QString(), 1);
    QTRY_COMPARE(toastTexts(_window.get()), QStringList{QStringLiteral("Share limit reached")});
}

QTEST_MAIN(TestShareCodes)
#include "tst_share_codes.moc"
