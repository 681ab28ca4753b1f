/*
 * Shows how to reach the vendor: logo, phone, website, e-mail and a code to scan for the
 * application. The constructor draws the page once with an empty record; onFirstInit() then brings
 * the real one from the run's cache, the service or the built-in list, and rebuild() draws it
 * again. The cache is shared by the pages of one run, and the service's answer also updates the
 * application's configuration when it names another vendor.
 */
#include "ContactUsPage.h"

#include "AccountIcons.h"

#include "appservices/AppAssets.h"
#include "appservices/Application.h"
#include "appservices/LaunchLink.h"
#include "barcode/LinkQRPainter.h"
#include "cloud/VendorRequest.h"
#include "model/I18n.h"
#include "ui/CommonWidgets.h"
#include "ui/ThemeModelColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kQrSide = 120;

// The download code of the vendor's app link.
class AppLinkCode : public QWidget {
public:
    AppLinkCode(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
    {
        setObjectName(QStringLiteral("appLinkCode"));
        setFixedSize(kQrSide, kQrSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A scanner needs a light ground behind the dark modules, and the page's own colour is
        // grey.
        p.fillRect(rect(), Qt::white);
        _code.paint(p, QRectF(rect()), _text);
    }

private:
    QString _text;
    LinkQRPainter _code;
};

QLabel *greyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The vendor's contact data comes from the service: shown as it came.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 18px; background: transparent; }"));
    return label;
}

// icon, 10 px, the label with ": " and the value.
QWidget *item(const QString &icon, const QString &labelKey, const QString &value, bool link, QWidget *parent,
              const QString &name)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new AccountPicture(icon, QSize(18, 18), QColor(0x33, 0x33, 0x33), box));
    QLabel *label = greyText(I18n::tr(labelKey) + QStringLiteral(": "), box);
    line->addWidget(label);
    QLabel *text = greyText(value, box);
    text->setObjectName(name + QStringLiteral("Value"));
    if (link) {
        // The escaped value serves as both target and shown text, so a quote or an angle bracket
        // in it cannot break out of the link.
        text->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(value.toHtmlEscaped()));
        // Has to replace the plain format set by greyText(), or the label would show the link's
        // source as text.
        text->setTextFormat(Qt::RichText);
        QObject::connect(text, &QLabel::linkActivated, box, [](const QString &url) { LaunchLink::openWebLink(url); });
    } else {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    line->addWidget(text);
    return box;
}

} // namespace

std::optional<VendorModel> &ContactUsPage::cachedVendor()
{
    // Created on the first call and kept until the program ends. Callers get a reference, so
    // assigning to the result fills the cache.
    static std::optional<VendorModel> cached;
    return cached;
}

std::optional<VendorModel> ContactUsPage::builtInVendor()
{
    const std::optional<QByteArray> bytes = AppAssets::read(QStringLiteral("raw/customization.json"));
    if (!bytes)
        return std::nullopt;
    Result<Json> list = parseJson(*bytes);
    // Entry 1 is read below, so a list with one entry counts as having no built-in vendor.
    if (!list || !list->is_array() || list->size() < 2)
        return std::nullopt;
    Result<VendorModel> vendor = VendorModel::fromJson((*list)[1]);
    return vendor ? std::optional<VendorModel>(*vendor) : std::nullopt;
}

ContactUsPage::ContactUsPage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("contactUsPage"));
    setMinimumSize(560, 420);
    setAttribute(Qt::WA_StyledBackground);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(40, 30, 40, 30);
    // Needs _column, which it fills. Inside the constructor this call runs ContactUsPage's own
    // version.
    rebuild();
    // Last: the style change starts the first set-up, which shows the run's record at once.
    setStyleSheet(QStringLiteral("#contactUsPage { background: #F5F6F8; }"));
}

// Also puts the record into the run's cache, so a page opened later takes it from there, whether
// it came from the service or from the built-in list.
void ContactUsPage::show(const VendorModel &vendor)
{
    _vendor = vendor;
    cachedVendor() = vendor;
    setState();
}

void ContactUsPage::onFirstInit()
{
    if (cachedVendor()) {
        setState([this] { _vendor = *cachedVendor(); });
        return;
    }
    VendorRequest::getDetail(
        [r = ref()](const Json &data) {
            auto *self = static_cast<ContactUsPage *>(r.get());
            Result<VendorModel> vendor = VendorModel::fromJson(data);
            // An answer that cannot be read is treated like a failed request: the built-in record
            // steps in if there is one.
            if (!vendor) {
                if (self) {
                    if (auto fallback = builtInVendor())
                        self->show(*fallback);
                }
                return;
            }
            // Stored before the page is tested, so the answer serves the next page even when this
            // one was closed while waiting.
            cachedVendor() = *vendor;
            // getConfig() runs just when the vendor differs from the configured one, and after the
            // new id is in place.
            if (vendor->vendorId != Application::configuration.vendorId) {
                Application::configuration.vendorId = vendor->vendorId;
                Application::getConfig();
            }
            if (self)
                self->show(*vendor);
        },
        [r = ref()](int, const QString &) {
            auto *self = static_cast<ContactUsPage *>(r.get());
            if (!self)
                return;
            if (auto fallback = builtInVendor())
                self->show(*fallback);
            else
                self->setState();
        });
}

void ContactUsPage::rebuild()
{
    // The old content may be the sender of the event now being handled, so its deletion waits for
    // the event loop. Hiding it at once keeps it from showing beside the new content until then.
    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setSpacing(24);
    const std::optional<QString> &logo = Application::configuration.homeLogo;
    if (logo && !logo->isEmpty())
        column->addWidget(new CacheWebImage(*logo, CacheWebImage::Fit::contain, 80, _content), 0, Qt::AlignHCenter);
    else
        column->addWidget(new AccountPicture(QStringLiteral("ic_logo_blue"), QSize(80, 80),
                                             ThemeModelColors::primary_blue_black, _content),
                          0, Qt::AlignHCenter);
    auto *both = new QHBoxLayout;
    if (_vendor.hotline && !_vendor.hotline->isEmpty())
        both->addWidget(item(QStringLiteral("about_black_phone"), QStringLiteral("contactUS.phone"), *_vendor.hotline,
                             false, _content, QStringLiteral("phone")));
    // The stretch keeps the website at the right edge, with or without a phone number before it.
    both->addStretch(1);
    if (_vendor.website && !_vendor.website->isEmpty())
        both->addWidget(item(QStringLiteral("about_url"), QStringLiteral("contactUS.url"), *_vendor.website, true,
                             _content, QStringLiteral("website")));
    column->addLayout(both);
    // Unlike phone and website, the e-mail line stays when the record has none and then shows an
    // empty value.
    column->addWidget(item(QStringLiteral("about_email"), QStringLiteral("contactUS.email"),
                           _vendor.email.value_or(QString()), false, _content, QStringLiteral("email")),
                      0, Qt::AlignLeft);
    const std::optional<QString> &appLink = Application::configuration.appLink;
    if (appLink && !appLink->isEmpty()) {
        column->addWidget(new AppLinkCode(*appLink, _content), 0, Qt::AlignHCenter);
        auto *caption = greyText(I18n::tr(QStringLiteral("down")) + QStringLiteral(" APP "), _content);
        column->addWidget(caption, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    _column->addWidget(_content);
}
