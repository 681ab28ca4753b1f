/*
 * Paints one template card and opens its template on a double click. The texts and the picture are
 * derived from _set at each paint, so changing the set and repainting is enough to refresh the
 * card. Pictures come from the shared ThumbnailCache, whose ready signal triggers another paint.
 * What opening means depends on _source: own templates go straight to the editor, others are
 * copied first. A card that is not interactive ignores hovering and opening but paints the same.
 */
#include "LocalTemplateItemV1.h"

#include "LibraryActions.h"
#include "TemplateCopy.h"
#include "ThumbnailCache.h"

#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/TemplateSet.h"
#include "model/WebAddress.h"
#include "model/WhileAlive.h"
#include "model/events/EventBus.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/ListIcons.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr QRgb kNameColor = 0xFF1A1A1A;
constexpr QRgb kGrey = 0xFF999999;
constexpr QRgb kThumbGround = 0xFFF5F5F5;
constexpr QRgb kThumbFrame = 0xFFE0E0E0;

QFont pixelFont(const QFont &base, int px)
{
    QFont f = base;
    f.setPixelSize(px);
    return f;
}


} // namespace

LocalTemplateItemV1::LocalTemplateItemV1(std::shared_ptr<TemplateSet> templateSet, LocalTemplateDisplayType displayType,
                                         std::optional<bool> isHover, TemplateSource source, bool interactive,
                                         QWidget *parent)
    : KState(parent), _set(std::move(templateSet)), _displayType(displayType), _source(source),
      _interactive(interactive), _hover(isHover.value_or(false))
{
    setCursor(Qt::PointingHandCursor);
    // Enter and leave events arrive without this attribute; it would only add repaints of its own
    // to those setHover asks for.
    setAttribute(Qt::WA_Hover, false);
    // The cache is shared by the cards, so each compares the announced name with its own thumbnail
    // and repaints only on a match.
    connect(&ThumbnailCache::instance(), &ThumbnailCache::ready, this, [this](const QString &thumbnail) {
        if (_set && _set->thumbnail.value_or(QString()) == thumbnail)
            update();
    });
}

void LocalTemplateItemV1::setTemplateSet(std::shared_ptr<TemplateSet> templateSet, std::optional<bool> isHover)
{
    // Lets an existing card show another set. A hover state that is not given counts as false, so
    // the old set's highlight does not carry over.
    _set = std::move(templateSet);
    _hover = isHover.value_or(false);
    update();
}

QString LocalTemplateItemV1::printCountText(std::optional<int> count)
{
    if (!count)
        return QStringLiteral("0");
    // From 1000 on the count is shown in thousands with one decimal: 999 stays "999", 1000 becomes
    // "1.0k" and 12345 becomes "12.3k".
    if (*count >= 1000)
        return QString::number(*count / 1000.0, 'f', 1) + QLatin1Char('k');
    return QString::number(*count);
}

QString LocalTemplateItemV1::sizeText(const TemplateSet &set)
{
    return QStringLiteral("%1x%2mm").arg(set.getWidthInMM()).arg(set.getHeightInMM());
}

QString LocalTemplateItemV1::columnText() const
{
    // Only the first template is asked, and a single column is not worth a text. The empty result
    // also tells paintEvent to give the name the whole row.
    if (!_set || _set->templates.empty() || _set->templates.front().colNum <= 1)
        return {};
    return I18n::tr(QStringLiteral("columnNum")) + QLatin1Char(' ') + QString::number(_set->templates.front().colNum);
}

QString LocalTemplateItemV1::printText() const
{
    // Other display types get an empty text, which leaves the whole detail row to the size.
    if (_displayType != LocalTemplateDisplayType::local || !_set)
        return {};
    return I18n::tr(QStringLiteral("printHaveTo"), {QStringLiteral(": ") + printCountText(_set->tmCount)});
}

bool LocalTemplateItemV1::showsNewTag() const
{
    return _set && !_set->templates.empty() && _set->templates.front().isNew.value_or(0) == 1;
}

QString LocalTemplateItemV1::pictureSource() const
{
    const QString thumbnail = _set ? _set->thumbnail.value_or(QString()) : QString();
    // The order matters: a file of the library's own is preferred, and only then is the thumbnail
    // tried as a web address. What is neither counts as "error", and paintThumbnail does not ask
    // the cache for it.
    if (FileUtils::ownFile(thumbnail))
        return QStringLiteral("file");
    if (WebAddress::isFetchable(thumbnail))
        return QStringLiteral("network");
    return QStringLiteral("error");
}

QRect LocalTemplateItemV1::bodyRect() const
{
    // The margins make room for the hover shadow, since painting is clipped to the widget. The
    // widest ring is grown by 8 px and moved down by 6, so it reaches 8 px past the body at the
    // sides, 2 above and 14 below.
    return rect().adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);
}

void LocalTemplateItemV1::paintThumbnail(QPainter &p, const QRectF &square)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kThumbGround));
    p.drawRoundedRect(square, 4, 4);
    // Reads _set without a test; paintEvent returns early when there is no set.
    const QString thumbnail = _set->thumbnail.value_or(QString());
    const QString source = pictureSource();
    QImage image;
    if (source != QStringLiteral("error"))
        image = ThumbnailCache::instance().picture(thumbnail);
    if (!image.isNull()) {
        // Fits the picture inside the frame with its proportions kept: in a square of 100, an
        // image of 200 x 100 is drawn at 98 x 49, centred.
        const QSizeF fitted = QSizeF(image.size()).scaled(square.size() - QSizeF(2, 2), Qt::KeepAspectRatio);
        const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
    } else if (source == QStringLiteral("error") || ThumbnailCache::instance().failed(thumbnail)) {
        // The error icon appears only for an unusable source or a failed load. A picture still on
        // its way leaves the plain ground until the cache reports it.
        const qreal edge = square.width() * 0.6;
        ListIcons::paint(p, QRectF(square.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)),
                         QStringLiteral("ic_error"));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kThumbFrame), 1));
    // The half pixel inset puts the 1 px pen on whole pixels, which keeps the frame sharp and
    // inside the square.
    p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void LocalTemplateItemV1::paintEvent(QPaintEvent *)
{
    if (!_set)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    if (_hover) {
        // A soft shadow 6 px down: rings of falling opacity stand in for the blur.
        p.setPen(Qt::NoPen);
        // The weights 9 - i add up to 36, so where all rings overlap they come to about 12 percent
        // black. Truncated to whole alpha values, the ring at i = 7 gets 30.6 * 2 / 36 = 1 and the
        // innermost gets 6.
        for (int i = 8; i >= 1; --i) {
            QColor shade(0, 0, 0, int(0.12 * 255 * (9 - i) / 36.0));
            p.setBrush(shade);
            p.drawRoundedRect(body.translated(0, 6).adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
        }
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, kRadius, kRadius);

    const QFont nameFont = pixelFont(font(), kNamePx);
    const QFont detailFont = pixelFont(font(), kDetailPx);
    const int nameH = QFontMetrics(nameFont).height();
    const int detailH = QFontMetrics(detailFont).height();
    const qreal textBlock = kNameTop + nameH + kRowGap + detailH + kBottom;
    const qreal free = body.height() - textBlock;
    // The text block is reserved first and the picture takes what is left: a body 160 wide with
    // 120 free gives a side of 120 - 2 * kPad. The floor of 0 keeps a very small card from getting
    // a negative square.
    const qreal side = qMax(0.0, qMin(body.width(), free) - 2 * kPad);
    const QRectF square(body.left() + (body.width() - side) / 2, body.top() + (free - side) / 2, side, side);
    paintThumbnail(p, square);

    const qreal left = body.left() + kPad;
    const qreal width = body.width() - 2 * kPad;
    qreal y = body.top() + free + kNameTop;
    const QString columns = columnText();
    qreal columnsW = 0;
    p.setFont(detailFont);
    if (!columns.isEmpty())
        columnsW = QFontMetrics(detailFont).horizontalAdvance(columns) + 4;
    p.setPen(QColor::fromRgba(kGrey));
    if (!columns.isEmpty())
        p.drawText(QRectF(left + width - columnsW, y, columnsW, nameH), Qt::AlignRight | Qt::AlignVCenter, columns);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(kNameColor));
    // The column text keeps its full width at the right, and the name is cut to what remains
    // beside it.
    const qreal nameW = width - columnsW;
    p.drawText(QRectF(left, y, nameW, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(StringUtils::shownName(_set->name), Qt::ElideRight, int(nameW)));
    y += nameH + kRowGap;
    p.setFont(detailFont);
    p.setPen(QColor::fromRgba(kGrey));
    // Size and print count share the row; each gets its whole text while both fit, and a
    // share of the row in proportion to its length when they do not.
    const QFontMetrics dm(detailFont);
    const QString size = sizeText(*_set);
    const QString printed = printText();
    qreal sizeW = dm.horizontalAdvance(size) + 2;
    qreal printW = printed.isEmpty() ? 0 : dm.horizontalAdvance(printed) + 2;
    // The 8 px is the gap between both texts. With a width of 100 and texts of 80 and 60, the
    // scale is 92 / 140, giving about 52.6 and 39.4, which together with the gap fill the row.
    if (sizeW + printW + 8 > width) {
        const qreal scale = (width - 8) / (sizeW + printW);
        sizeW *= scale;
        printW *= scale;
    }
    p.drawText(QRectF(left, y, sizeW, detailH), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(size, Qt::ElideRight, int(sizeW)));
    if (!printed.isEmpty())
        p.drawText(QRectF(left + width - printW, y, printW, detailH), Qt::AlignRight | Qt::AlignVCenter,
                   dm.elidedText(printed, Qt::ElideRight, int(printW)));

    if (showsNewTag())
        ListIcons::paint(p, QRectF(body.left(), body.top(), 2.2 * kTagHeight, kTagHeight), QStringLiteral("new_template_tag"));
}

void LocalTemplateItemV1::setHover(bool hover)
{
    if (!_interactive)
        return;
    setState([this, hover] { _hover = hover; });
    // Only a set that really is a TemplateFile is announced, and as a copy, so listeners do not
    // share the card's object. For other sets, or none, the cast gives null and just the card
    // changes.
    if (auto file = std::dynamic_pointer_cast<TemplateFile>(_set))
        EventBusExt::getDefault().fire(TemplateListSelectEvent(std::make_shared<const TemplateFile>(*file), hover, 0));
}

void LocalTemplateItemV1::enterEvent(QEnterEvent *event)
{
    setHover(true);
    KState::enterEvent(event);
}

void LocalTemplateItemV1::leaveEvent(QEvent *event)
{
    setHover(false);
    KState::leaveEvent(event);
}

void LocalTemplateItemV1::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        open();
    KState::mouseDoubleClickEvent(event);
}

void LocalTemplateItemV1::open()
{
    if (!_interactive || !_set)
        return;
    // An own template needs neither a copy nor an opened mark, so the editor gets it directly.
    if (_source == TemplateSource::create) {
        LibraryActions::edit(*_set);
        return;
    }
    // A shared template is opened as an own copy; the shared row is then marked opened.
    const TemplateSet shown = *_set;
    // The continuation runs on the application's thread. The editor is given the copy, so edits do
    // not touch the shared template; a failed copy shows its reason in a toast.
    TemplateUtils::copeTemplateSet(shown).then(qApp, whileAlive(this, [](const Result<TemplateSet> &copy) {
        if (copy)
            EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(*copy)));
        else
            toast(I18n::withReason(I18n::tr(QStringLiteral("shareOpenFail")), copy.reason()), -1);
    }));
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance().updateByIsOpened(shown.id).then(qApp, whileAlive(this, [this, self](const Result<int> &changed) {
        // A failure leaves only the card's mark of a set not opened yet.
        if (!changed)
            kLog(QStringLiteral("opened mark not stored: ") + changed.error() + QStringLiteral(" ") + changed.reason());
        // Exactly one changed row confirms the mark; with any other count the card stays as it
        // was.
        if (!self.mounted() || !changed || *changed != 1 || !_set)
            return;
        setState([this] {
            // Brings the card's own set in line with the stored mark, without reading it again.
            // With isNew cleared, showsNewTag answers false and the tag is left out at the next
            // paint.
            _set->tmIsOpened = true;
            for (Template &t : _set->templates)
                t.isNew.reset();
        });
    }));
}
