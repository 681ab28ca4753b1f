#include "AccountTestKit.h"

#include "account/AboutPage.h"
#include "account/ContactUsPage.h"
#include "account/Privacy.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <ZXing/ReadBarcode.h>

namespace {

// The widget of that name the page shows now (a rebuild leaves the old ones hidden).
QWidget *shown(QWidget *page, const QString &name)
{
    for (QWidget *w : page->findChildren<QWidget *>(name))
        if (w->isVisibleTo(page))
            return w;
    return nullptr;
}

QString shownText(QWidget *page, const QString &name)
{
    auto *label = qobject_cast<QLabel *>(shown(page, name + QStringLiteral("Value")));
    return label ? label->text() : QStringLiteral("<none>");
}

// The entry of the built-in vendor list at index, read from the asset file itself.
QJsonObject builtInEntry(int index)
{
    QFile file(testSourcePath(QStringLiteral("/assets/raw/customization.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array().at(index).toObject();
}

std::string decode(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? result.text() : std::string();
}

} // namespace

// The contact page's vendor record and download code, and the document pages by language.
class TestInformationPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        _f.setUp();
        _configuration = Application::configuration;
    }
    void init()
    {
        _f.service.received.clear();
        ContactUsPage::cachedVendor().reset();
        Application::configuration = _configuration;
        Application::configuration.vendorId = QStringLiteral("KSTVLDSK");
        Application::configuration.appLink.reset();
    }
    void cleanup()
    {
        for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
            layer->close();
        QTest::qWait(1);
        _f.service.clearReplies();
        QCOMPARE(_f.service.loadRoutes(testSourcePath(QStringLiteral("/tests/standin/routes"))), QString());
        Application::configuration = _configuration;
    }
    void contactRecord_data();
    void contactRecord();
    void appLinkCodeReadsBack();
    void vendorTextsShowAsTheyCame();
    void appLinkPastAQrCodeShowsTheMark();
    void documentByLanguage_data();
    void documentByLanguage();
    void aboutLinksOpenTheirDocuments();

private:
    ContactUsPage *openContact()
    {
        auto *page = new ContactUsPage;
        showPageDialog(_f.window.get(), QStringLiteral("contactUs"), page);
        return page;
    }

    AccountFixture _f;
    VendorPConfig _configuration;
};

void TestInformationPages::contactRecord_data()
{
    QTest::addColumn<QByteArray>("reply");   // the envelope's data, or "" for a refused request
    QTest::addColumn<QString>("phone");      // "<none>" when the item is left out
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("vendorAfter"); // the configuration's vendor id afterwards
    const QByteArray common = R"("name":"Print shop","logo":"","region":"","featureLabels":[],"isActive":true,"isLock":false,"admin":"")";
    QTest::newRow("service record of the configured vendor")
        << QByteArray(R"({"vendorId":"KSTVLDSK","hotline":"+49 30 1234","website":"https://shop.test","email":"help@shop.test",)" + common + "}")
        << "+49 30 1234" << "<a href=\"https://shop.test\">https://shop.test</a>" << "help@shop.test" << "KSTVLDSK";
    QTest::newRow("empty phone and website leave only the e-mail")
        << QByteArray(R"({"vendorId":"KSTVLDSK","hotline":"","website":"","email":"help@shop.test",)" + common + "}")
        << "<none>" << "<none>" << "help@shop.test" << "KSTVLDSK";
    QTest::newRow("another vendor's record switches the configuration")
        << QByteArray(R"({"vendorId":"OTHERVEN","hotline":"+1 555","email":"o@v.test",)" + common + "}")
        << "+1 555" << "<none>" << "o@v.test" << "OTHERVEN";
    const QJsonObject builtIn = builtInEntry(1);
    QTest::newRow("refused request falls back to the built-in record")
        << QByteArray() << (builtIn.value(QStringLiteral("hotline")).toString().isEmpty() ? QStringLiteral("<none>") : builtIn.value(QStringLiteral("hotline")).toString())
        << "<none>" << builtIn.value(QStringLiteral("email")).toString() << "KSTVLDSK";
}

void TestInformationPages::contactRecord()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, phone);
    QFETCH(QString, website);
    QFETCH(QString, email);
    QFETCH(QString, vendorAfter);
    const QString detail = QStringLiteral("/label/vendor/detail");
    const QString config = QStringLiteral("/label/vendor/getPConfig");
    if (reply.isEmpty())
        _f.service.setEnvelope(detail, "null", 500, "busy");
    else
        _f.service.setEnvelope(detail, reply);
    // The configuration the service answers names the vendor it was asked about.
    _f.service.setEnvelope(config, R"({"vendorId":"OTHERVEN","hideMenus":[],"disableLogin":false})");
    int configChanges = 0;
    EventSubscription sub = EventBusExt::getDefault().listen<ConfigChangeEvent>(
        nullptr, [&configChanges](const ConfigChangeEvent &) { ++configChanges; });
    ContactUsPage *page = openContact();
    QVERIFY(_f.waitFor(detail));
    QTRY_VERIFY(ContactUsPage::cachedVendor().has_value());
    QTRY_COMPARE(shownText(page, QStringLiteral("email")), email);
    QCOMPARE(shownText(page, QStringLiteral("phone")), phone);
    QCOMPARE(shownText(page, QStringLiteral("website")), website);
    if (reply.isEmpty())
        QCOMPARE(page->vendor().name, builtInEntry(1).value(QStringLiteral("name")).toString());
    const bool reloads = vendorAfter != QLatin1String("KSTVLDSK");
    if (reloads)
        QVERIFY(_f.waitFor(config));
    QTRY_COMPARE(Application::configuration.vendorId, std::optional<QString>(vendorAfter));
    QCOMPARE(_f.service.receivedAt(config).size(), reloads ? 1 : 0);
    // The reloaded configuration is the one in force.
    if (reloads)
        QTRY_COMPARE(configChanges, 1);
    sub.cancel();

    // Opened again in the run: the same record at once, without asking.
    for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
        layer->close();
    ContactUsPage *again = openContact();
    QTRY_COMPARE(shownText(again, QStringLiteral("email")), email);
    QCOMPARE(_f.service.receivedAt(detail).size(), 1);
}

// The download code of the vendor's app link, read back by an independent reader; none
// without a link.
void TestInformationPages::appLinkCodeReadsBack()
{
    VendorModel vendor;
    vendor.vendorId = QStringLiteral("KSTVLDSK");
    vendor.email = QStringLiteral("help@shop.test");
    ContactUsPage::cachedVendor() = vendor;
    ContactUsPage *page = openContact();
    QTRY_VERIFY(shown(page, QStringLiteral("email")));
    QVERIFY(!shown(page, QStringLiteral("appLinkCode")));
    for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
        layer->close();

    Application::configuration.appLink = QStringLiteral("https://app.vellomar.test/download?v=3");
    page = openContact();
    QWidget *code = nullptr;
    QTRY_VERIFY((code = shown(page, QStringLiteral("appLinkCode"))) != nullptr);
    QCOMPARE(code->size(), QSize(120, 120));
    // On a white margin, as it stands on the page.
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(20, 20, code->grab().toImage());
    p.end();
    QCOMPARE(QString::fromStdString(decode(image)), *Application::configuration.appLink);
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/vendor/detail")).isEmpty());
}

// The vendor's contact data is the service's text: markup in it is shown, not obeyed, so a
// picture it names never reaches the screen.
void TestInformationPages::vendorTextsShowAsTheyCame()
{
    QTemporaryDir local;
    const QString picture = local.filePath(QStringLiteral("local.png"));
    QImage own(40, 40, QImage::Format_RGB32);
    own.fill(QColor(0x13, 0x57, 0x9B));
    QVERIFY(own.save(picture));
    const QString img = QStringLiteral("<img src=\"%1\" width=\"40\" height=\"40\">").arg(QUrl::fromLocalFile(picture).toString());
    VendorModel vendor;
    vendor.vendorId = QStringLiteral("KSTVLDSK");
    vendor.hotline = QStringLiteral("<b>0800</b>") + img;
    vendor.email = QStringLiteral("<i>help</i>@shop.test") + img;
    ContactUsPage::cachedVendor() = vendor;
    ContactUsPage *page = openContact();
    QTRY_VERIFY(shown(page, QStringLiteral("email")));
    QCOMPARE(shownText(page, QStringLiteral("phone")), *vendor.hotline);
    QCOMPARE(shownText(page, QStringLiteral("email")), *vendor.email);
    const QImage screen = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ownPixels = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            ownPixels += screen.pixel(x, y) == own.pixel(0, 0);
    QCOMPARE(ownPixels, 0);
}

// A vendor's link longer than a QR code holds: the code's square carries the error mark
// alone, painted again and again without a toast or an error leaving the page.
void TestInformationPages::appLinkPastAQrCodeShowsTheMark()
{
    VendorModel vendor;
    vendor.vendorId = QStringLiteral("KSTVLDSK");
    vendor.email = QStringLiteral("help@shop.test");
    ContactUsPage::cachedVendor() = vendor;
    const QString prefix = QStringLiteral("https://vendor.example/app?ref=");
    Application::configuration.appLink = prefix + QString(3000 - prefix.size(), u'x');
    clearToasts(_f.window.get());
    ContactUsPage *page = openContact();
    QWidget *code = nullptr;
    QTRY_VERIFY((code = shown(page, QStringLiteral("appLinkCode"))) != nullptr);
    for (int i = 0; i < 5; ++i) {
        code->update();
        QTest::qWait(20);
    }
    const QImage image = code->grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 2 + 6, image.height() / 2);
    QVERIFY2(centre.red() > 200 && centre.green() < 120 && centre.blue() < 120, qPrintable(centre.name()));
    // No bars: the finder pattern's corner stays white.
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::white));
    QCOMPARE(toastsShown(_f.window.get()), QStringList());
}

void TestInformationPages::documentByLanguage_data()
{
    QTest::addColumn<QString>("language"); // the stored language choice
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("asset");
    QTest::newRow("Simplified Chinese: privacy statement") << "zh_CN" << int(PrivacyType::privacy) << "privacy.txt";
    QTest::newRow("Traditional Chinese: user agreement") << "zh_TW" << int(PrivacyType::protocol) << "protocol.txt";
    QTest::newRow("Japanese: the English agreement") << "ja" << int(PrivacyType::protocol) << "protocol_en.txt";
    QTest::newRow("German: the English font disclaimer")
        << "de" << int(PrivacyType::externalFontDisclaimer) << "external_font_disclaimer_en.txt";
    QTest::newRow("English: the English privacy statement") << "en" << int(PrivacyType::privacy) << "privacy_en.txt";
}

void TestInformationPages::documentByLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, type);
    QFETCH(QString, asset);
    const QString before = LangUtil::currentLang;
    LangUtil::currentLang = language;
    auto *page = new Privacy(PrivacyType(type));
    showPageDialog(_f.window.get(), QStringLiteral("aboutMsgTwo"), page);
    QFile file(testSourcePath(QStringLiteral("/assets/raw/") + asset));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(file.readAll());
    QVERIFY(!expected.isEmpty());
    QTRY_COMPARE(page->loadedText(), expected);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("privacyText"))->text(), expected);
    LangUtil::currentLang = before;
}

// The about page's version and its two links, each opening its own document.
void TestInformationPages::aboutLinksOpenTheirDocuments()
{
    const QString before = LangUtil::currentLang;
    LangUtil::currentLang = QStringLiteral("en");
    auto *about = new AboutPage(QStringLiteral("2.4.1"));
    showSecondaryPageDialog(_f.window.get(), QStringLiteral("mineInfoAbout"), about);
    QCOMPARE(about->findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 2.4.1"));
    for (const auto &[link, asset, title] :
         {std::tuple{"protocolLink", "protocol_en.txt", "aboutMsgOne"}, std::tuple{"privacyLink", "privacy_en.txt", "aboutMsgTwo"}}) {
        auto *button = about->findChild<QAbstractButton *>(QString::fromLatin1(link));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        DialogLayer *top = DialogLayer::openDialogs(_f.window.get()).last();
        auto *page = qobject_cast<Privacy *>(top->page());
        QVERIFY2(page, link);
        QCOMPARE(top->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), I18n::tr(QString::fromLatin1(title)));
        QFile file(testSourcePath(QStringLiteral("/assets/raw/") + QString::fromLatin1(asset)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(file.readAll());
        QVERIFY(!expected.isEmpty());
        QTRY_COMPARE(page->loadedText(), expected);
        top->close();
    }
    LangUtil::currentLang = before;
}

QTEST_MAIN(TestInformationPages)
#include "tst_information_pages.moc"
