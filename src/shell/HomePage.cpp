/*
 * Puts the home tab together from the left menu, the page area and an optional settings column,
 * and shows a QR code box over the menu. The menu's callback and the event bus change the state
 * through setState(), and rebuild() then brings the page area and the box in line with it. Opening
 * templates is passed to whoever is connected to the signals, with a dialog or a bus event as the
 * fallback. The installed functions are shared by all home pages.
 */
#include "HomePage.h"

#include "HomeLeftSide.h"
#include "HomeRightSide.h"

#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "barcode/LinkQRPainter.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/SoftShadow.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMaxOpenTemplates = 5;
constexpr int kQrPadding = 5;
constexpr int kQrGap = 10;
constexpr int kCaptionPx = 14;
constexpr QRgb kCaptionColor = 0xFF1A1A1A;
constexpr QRgb kColumnLine = 0xFFEDEEF1;

std::function<int()> &openTemplateCount()
{
    static std::function<int()> count;
    return count;
}

// Read once, in the HomePage constructor, so the factory has to be installed before the page is
// created. The open-template count is looked up at each use instead.
std::function<QWidget *(QWidget *)> &settingColumnFactory()
{
    static std::function<QWidget *(QWidget *)> factory;
    return factory;
}

std::function<void(QWidget *)> &noticeHook()
{
    static std::function<void(QWidget *)> hook;
    return hook;
}

QFont captionFont()
{
    QFont f;
    f.setPixelSize(kCaptionPx);
    return f;
}

} // namespace

DownloadAppBox::DownloadAppBox(QWidget *parent) : QWidget(parent)
{
    // The box lies over the menu, so mouse events have to pass through to the entries beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    SoftShadow::under(this, SoftShadow::Look{18, QPoint(0, 3), QColor(0, 0, 0, 40), 8});
}

QString DownloadAppBox::caption() const { return I18n::tr(QStringLiteral("down")) + QStringLiteral(" APP "); }

QString DownloadAppBox::codeText() const { return Application::configuration.appLink.value_or(QString()); }

QSize DownloadAppBox::sizeHint() const
{
    const int text = QFontMetrics(captionFont()).height();
    // Adds up the steps of paintEvent(), so the two must change together. With a 17 px caption the
    // height is 177: the caption starts at 15, the code at 42 and ends at 162, leaving 15 below.
    return {kWidth, 2 * kQrPadding + kQrGap + text + kQrGap + kQrSide + kQrGap};
}

void DownloadAppBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, Qt::white);
    const int textHeight = QFontMetrics(captionFont()).height();
    int y = kQrPadding + kQrGap;
    p.setFont(captionFont());
    p.setPen(QColor::fromRgba(kCaptionColor));
    p.drawText(QRect(kQrPadding, y, width() - 2 * kQrPadding, textHeight), Qt::AlignCenter, caption());
    y += textHeight + kQrGap;
    _code.paint(p, QRectF((width() - kQrSide) / 2.0, y, kQrSide, kQrSide), codeText());
}

HomePage::HomePage(QWidget *parent) : KState(parent), _currentRoute(Routes::list)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _left = new HomeLeftSide(
        [this](const QString &route) {
            setState([this, route] { _currentRoute = route; });
        },
        this);
    row->addWidget(_left);
    auto *edge = new QWidget(this);
    edge->setFixedWidth(1);
    edge->setAutoFillBackground(true);
    QPalette edgePal = edge->palette();
    edgePal.setColor(QPalette::Window, QColor::fromRgba(kColumnLine));
    edge->setPalette(edgePal);
    row->addWidget(edge);
    _right = new HomeRightSide(_currentRoute, this);
    row->addWidget(_right, 1);
    if (const auto &factory = settingColumnFactory()) {
        _settingColumn = factory(this);
        // The factory may return null, and the page then has no settings column.
        if (_settingColumn)
            row->addWidget(_settingColumn);
    }
    connect(_left, &HomeLeftSide::newTemplateRequested, this, &HomePage::newTemplate);

    // Listens for the base type and picks out the kinds it needs, so one subscription covers them
    // all. The flag is copied out of the event, so the state change does not refer to it later.
    _events = EventBusExt::getDefault().listen<EditEvent>(this, [r = ref()](const EditEvent &e) {
        auto *self = static_cast<HomePage *>(r.get());
        if (!self)
            return;
        if (const auto *qr = dynamic_cast<const DisplayDownloadAppQRCode *>(&e))
            r.setState([self, show = qr->show] { self->_qrBoxVisible = show; });
        else if (dynamic_cast<const LoginSucceedEvent *>(&e) || dynamic_cast<const ChangeLanguageEvent *>(&e))
            r.setState();
    });
}

HomePage::~HomePage() = default;

void HomePage::setOpenTemplateCount(std::function<int()> count) { openTemplateCount() = std::move(count); }

void HomePage::setSettingColumnFactory(std::function<QWidget *(QWidget *)> factory)
{
    settingColumnFactory() = std::move(factory);
}

void HomePage::setNoticeHook(std::function<void(QWidget *)> showNotice) { noticeHook() = std::move(showNotice); }

void HomePage::onFirstInit()
{
    if (noticeHook())
        noticeHook()(this);
}

void HomePage::rebuild()
{
    _right->setRoute(_currentRoute);
    // Acts only when the flag and the box disagree, so repeated rebuilds keep the same box. _qrBox
    // is a QPointer and turns null by itself on delete.
    if (_qrBoxVisible && !_qrBox) {
        _qrBox = new DownloadAppBox(this);
        _qrBox->show();
    } else if (!_qrBoxVisible && _qrBox) {
        delete _qrBox;
    }
    placeQrBox();
    update();
}

void HomePage::placeQrBox()
{
    if (!_qrBox)
        return;
    // The box is in no layout and is placed by hand: on an 800 px page a 177 px box sits at y =
    // 800 - 70 - 177 = 553. The 70 px clear the menu's button row, which takes 20 + 40 = 60.
    _qrBox->move(DownloadAppBox::kLeft, height() - DownloadAppBox::kBottom - _qrBox->height());
    _qrBox->raise();
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    placeQrBox();
}

void HomePage::newTemplate()
{
    // Without an installed counter the number is 0 and the limit does not apply. Four open
    // templates still allow a fifth.
    const int open = openTemplateCount() ? openTemplateCount()() : 0;
    if (open >= kMaxOpenTemplates) {
        toast(I18n::tr(QStringLiteral("windowLimitToast")), -1);
        return;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&HomePage::createTemplateRequested)))
        emit createTemplateRequested();
    else
        showCreateTemplateDialog(this);
}

// Walks up the parents to the nearest home page. A null widget, no such page, or a page with
// nothing connected all end at the bus event; a null set does nothing.
void HomePage::requestOpenTemplate(QWidget *from, SharedTemplateSet set)
{
    if (!set)
        return;
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *home = qobject_cast<HomePage *>(w)) {
            if (home->isSignalConnected(QMetaMethod::fromSignal(&HomePage::openTemplateSetRequested))) {
                emit home->openTemplateSetRequested(set);
                return;
            }
            break;
        }
    }
    EventBusExt::getDefault().fire(TemplateEditEvent(std::move(set)));
}
