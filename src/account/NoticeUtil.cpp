#include "NoticeUtil.h"

#include "AccountIcons.h"

#include "appservices/LangUtil.h"
#include "appservices/LaunchLink.h"
#include "cloud/VendorRequest.h"
#include "model/I18n.h"
#include "storage/SpUtils.h"
#include "ui/CommonWidgets.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/ModalLayer.h"
#include "ui/ThemeModelColors.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double kRatio = 1.8;

QString textOf(const Json &entry, const char *key)
{
    return entry.is_object() && entry.contains(key) && entry[key].is_string() ? fromStd(entry[key].get<std::string>())
                                                                             : QString();
}

// The notice over its window: a transparent ground that closes on a tap beside the box or
// on Escape, as its close button does, unless the notice must be acknowledged.
class NoticeLayer : public ModalLayer {
public:
    NoticeLayer(QWidget *window, NoticeEntity notice, Json entry)
        : ModalLayer(window), _notice(std::move(notice)), _entry(std::move(entry)), _choice(_notice.noLongerShow)
    {
        setObjectName(QStringLiteral("noticeLayer"));
        _box = new QWidget(this);
        _box->setObjectName(QStringLiteral("noticeBox"));
        _box->setAttribute(Qt::WA_StyledBackground);
        _box->setStyleSheet(QStringLiteral("#noticeBox { background: white; border-radius: 5px; }"));
        place();
        auto *content = new QWidget;
        std::function<void()> onEscape;
        if (!_notice.forceCheck)
            onEscape = [this] { finish(); };
        _keys = new ListenerKeyboardKey(onEscape, Qt::Key_Escape, content, _box);
        auto *frame = new QVBoxLayout(_box);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(_keys);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(40, 10, 10, 10);
        auto *top = new QHBoxLayout;
        top->addStretch(1);
        if (_notice.forceCheck) {
            top->addSpacing(20);
        } else {
            auto *close = new AccountPicture(QStringLiteral("ic_close"), QSize(20, 20), Qt::black, content);
            close->setObjectName(QStringLiteral("noticeClose"));
            close->setCursor(Qt::PointingHandCursor);
            QObject::connect(close, &AccountPicture::clicked, this, [this] { finish(); });
            top->addWidget(close);
        }
        column->addLayout(top);
        const QString link = textOf(_entry, "link");
        if (_notice.contentType == 0) {
            // The service's texts are shown as they came: markup in them would show local
            // pictures and links.
            auto *title = new QLabel(textOf(_entry, "title"), content);
            title->setObjectName(QStringLiteral("noticeTitle"));
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            title->setStyleSheet(QStringLiteral("QLabel { font-size: 23pt; font-weight: bold; color: black; }"));
            title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() * 2);
            column->addWidget(title);
            column->addSpacing(15);
            auto *scroll = new QScrollArea(_box);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            auto *body = new QLabel(textOf(_entry, "content"));
            body->setObjectName(QStringLiteral("noticeContent"));
            body->setTextFormat(Qt::PlainText);
            body->setWordWrap(true);
            body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            body->setContentsMargins(0, 0, 20, 0);
            body->setStyleSheet(QStringLiteral("QLabel { font-size: 15pt; color: #6B7A99; line-height: 160%; }"));
            scroll->setWidget(body);
            column->addWidget(scroll, 1);
        } else {
            _picture = new CacheWebImage(textOf(_entry, "content"), CacheWebImage::Fit::fill, -1, content);
            column->addWidget(_picture, 1);
        }
        auto *bottom = new QHBoxLayout;
        auto *check = new QCheckBox(I18n::tr(QStringLiteral("noPrompt")), content);
        check->setObjectName(QStringLiteral("noPrompt"));
        check->setChecked(_choice);
        check->setStyleSheet(QStringLiteral("QCheckBox { font-size: 14pt; color: #6B7A99; }"));
        QObject::connect(check, &QCheckBox::toggled, this, [this](bool on) { _choice = on; });
        bottom->addWidget(check);
        bottom->addStretch(1);
        if (link.startsWith(QLatin1String("http"))) {
            auto *details = new QPushButton(I18n::tr(QStringLiteral("noticeCheckDetails")), content);
            details->setObjectName(QStringLiteral("noticeDetails"));
            details->setFixedSize(140, 40);
            details->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 14pt; "
                                                  "border: none; border-radius: 4px; }")
                                       .arg(ThemeModelColors::primary_blue_black.name()));
            QObject::connect(details, &QPushButton::clicked, this, [this, link] {
                if (!_notice.repeat)
                    _choice = true;
                QPointer<QWidget> context = parentWidget();
                finish();
                LaunchLink::launcher(context, link);
            });
            bottom->addWidget(details);
            bottom->addSpacing(20);
        }
        column->addLayout(bottom);
        if (!_picture) {
            appear();
            return;
        }
        // A picture notice opens once its picture is here; one that never arrives shows nothing.
        QObject::connect(_picture, &CacheWebImage::statusChanged, this, [this] { pictureSettled(); });
        pictureSettled();
    }

    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        if (_choice) {
            _notice.noLongerShow = true;
            NoticeUtil::saveNoticeToLocal(_notice, true);
        }
        hide();
        deleteLater();
    }

    QWidget *focusTarget() override { return _keys; }

protected:
    // The home page may ask before the window has its final size.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return ModalLayer::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (!_notice.forceCheck && !_box->geometry().contains(e->position().toPoint()))
            finish();
    }

private:
    void appear()
    {
        present();
        // Escape is heard where the keyboard is; it goes back to the home page on closing.
        _keys->setFocus(Qt::OtherFocusReason);
    }

    void pictureSettled()
    {
        if (_picture->status() == CacheWebImage::Status::loaded)
            appear();
        else if (_picture->status() == CacheWebImage::Status::failed)
            finish();
    }

    void place()
    {
        setGeometry(parentWidget()->rect());
        const int w = int(width() * 0.8);
        _box->setFixedSize(w, int(w / kRatio));
        _box->move((width() - _box->width()) / 2, (height() - _box->height()) / 2);
        raise();
    }

    NoticeEntity _notice;
    Json _entry;
    bool _choice;
    bool _finished = false;
    QWidget *_box;
    ListenerKeyboardKey *_keys;
    CacheWebImage *_picture = nullptr;
};

} // namespace

void NoticeUtil::requestNotice()
{
    if (fetched)
        return;
    VendorRequest::getAppNotice([](const Json &data) {
        fetched = true;
        if (data.is_null()) {
            SpUtils::saveAppHomeNotice(std::nullopt);
            return;
        }
        Result<NoticeEntity> notice = NoticeEntity::fromMap(data);
        if (notice)
            saveNoticeToLocal(*notice);
    });
}

void NoticeUtil::saveNoticeToLocal(NoticeEntity notice, bool isUpdate)
{
    if (!isUpdate)
        if (const std::optional<NoticeEntity> stored = getNoticeFromLocal(); stored && stored->id == notice.id)
            notice.noLongerShow = stored->noLongerShow;
    SpUtils::saveAppHomeNotice(notice);
}

std::optional<NoticeEntity> NoticeUtil::getNoticeFromLocal()
{
    Result<std::optional<NoticeEntity>> stored = SpUtils::getAppHomeNotice();
    return stored ? *stored : std::nullopt;
}

std::optional<Json> NoticeUtil::entryFor(const NoticeEntity &notice, const QString &langCode, bool mainland)
{
    if (!notice.notices || !notice.notices->is_array())
        return std::nullopt;
    std::optional<Json> english;
    for (const Json &entry : *notice.notices) {
        if (!entry.is_object())
            continue;
        const QString lang = textOf(entry, "lang");
        if (lang == langCode)
            return entry;
        if (lang == QLatin1String("en"))
            english = entry;
    }
    return mainland ? std::nullopt : english;
}

bool NoticeUtil::canShowNotice(const NoticeEntity &notice, const QString &langCode, bool mainland, qint64 nowMs,
                               std::optional<Json> *entry)
{
    if (notice.type != 1 || notice.noLongerShow || !notice.notices || notice.notices->empty())
        return false;
    std::optional<Json> chosen = entryFor(notice, langCode, mainland);
    if (!chosen)
        return false;
    if (notice.startTime && nowMs < *notice.startTime)
        return false;
    if (notice.endTime && nowMs > *notice.endTime)
        return false;
    if (entry)
        *entry = chosen;
    return true;
}

void NoticeUtil::showNotice(QWidget *context)
{
    requestNotice();
    const std::optional<NoticeEntity> stored = getNoticeFromLocal();
    std::optional<Json> entry;
    if (shown || !stored ||
        !canShowNotice(*stored, LangUtil::getCurrentLanguageCode(), LangUtil::isMainland(),
                       QDateTime::currentMSecsSinceEpoch(), &entry))
        return;
    shown = true;
    if (stored->contentType != 0 && stored->contentType != 1)
        return;
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    new NoticeLayer(window, *stored, *entry);
}

QString NoticeUtil::toString(const NoticeEntity &n)
{
    const auto opt = [](const auto &v) { return v ? QVariant(*v).toString() : QStringLiteral("null"); };
    return QStringLiteral("NoticeEntity(id: ") + n.id + QStringLiteral(", name: ") + opt(n.name) +
           QStringLiteral(", type: ") + QString::number(n.type) + QStringLiteral(", contentType: ") +
           QString::number(n.contentType) + QStringLiteral(", startTime: ") + opt(n.startTime) +
           QStringLiteral(", endTime: ") + opt(n.endTime) + QStringLiteral(", forceCheck: ") +
           (n.forceCheck ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", repeat: ") +
           (n.repeat ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", notices: ") +
           (n.notices ? fromStd(n.notices->dump()) : QStringLiteral("null")) + QLatin1Char(')');
}
