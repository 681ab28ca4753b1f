#include "CommonWidgets.h"

#include "Assets.h"
#include "HttpExchange.h"
#include "ThemeModelColors.h"

#include "model/FileUtils.h"
#include "model/PictureReader.h"
#include "model/WebAddress.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QNetworkDiskCache>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimer>

void BoxDecoration::paint(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = borderWidth / 2;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    painter.setBrush(fill);
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

QString BoxDecoration::styleSheet() const
{
    return QStringLiteral("background-color: %1; border: %2px solid %3; border-radius: %4px;")
        .arg(fill.name(QColor::HexArgb))
        .arg(borderWidth)
        .arg(border.name(QColor::HexArgb))
        .arg(radius);
}

BoxDecoration roundedBorderDecoration(const QColor &color)
{
    return {color, QColor::fromRgba(0xFFE4E4E4), 1, 4};
}

const BoxDecoration &whiteRoundedBorderDecoration()
{
    static const BoxDecoration decoration{Qt::white, QColor::fromRgba(0xFFD5D5D5), 1, 4};
    return decoration;
}

void selectAll(QLineEdit *field)
{
    if (!field || field->text().isEmpty())
        return;
    field->setSelection(0, field->text().size());
}

void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

std::function<void()> selectAllCallback(QLineEdit *field)
{
    QPointer<QLineEdit> guard(field);
    return [guard] { selectAll(guard); };
}

namespace {
constexpr QRgb kUnselected = 0xFFF5F5F5;

void drawTick(QPainter &p, const QRectF &box, qreal size, const QColor &color)
{
    // A material-style check mark inside a size x size square centred in box.
    const QPointF o(box.center().x() - size / 2, box.center().y() - size / 2);
    const qreal u = size / 24.0;
    QPainterPath path;
    path.moveTo(o + QPointF(4.5 * u, 12.5 * u));
    path.lineTo(o + QPointF(9.5 * u, 17.5 * u));
    path.lineTo(o + QPointF(19.5 * u, 7 * u));
    QPen pen(color, 2.4 * u);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
} // namespace

CheckBocks::CheckBocks(bool selected, std::function<void()> onTap, QWidget *parent)
    : CheckBocks(selected, 2, 16, 5, parent)
{
    _onTap = std::move(onTap);
    setCursor(Qt::PointingHandCursor);
}

CheckBocks::CheckBocks(bool selected, qreal radius, int tick, int rightMargin, QWidget *parent)
    : QWidget(parent), _selected(selected), _radius(radius), _tick(tick), _rightMargin(rightMargin)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CheckBocks::setSelected(bool selected)
{
    _selected = selected;
    update();
}

QSize CheckBocks::sizeHint() const
{
    // The tick and a 1 px border on each side, then the margin on the right.
    return {_tick + 2 + _rightMargin, _tick + 2};
}

void CheckBocks::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, _tick + 1, _tick + 1);
    const QColor fill = _selected ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kUnselected);
    p.setBrush(fill);
    p.setPen(QPen(QColor(0, 0, 0, qRound(255 * 0.54)), 1));
    p.drawRoundedRect(box, _radius, _radius);
    drawTick(p, box, _tick, _selected ? QColor(Qt::white) : QColor::fromRgba(kUnselected));
    if (_pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x1F));
        p.drawRoundedRect(box, _radius, _radius);
    }
}

void CheckBocks::mousePressEvent(QMouseEvent *event)
{
    if (!_onTap) {
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void CheckBocks::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_onTap) {
        event->ignore();
        return;
    }
    _pressed = false;
    update();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const auto onTap = _onTap;
        onTap();
    }
}

CheckBocks_template::CheckBocks_template(bool selected, QWidget *parent)
    : CheckBocks(selected, 10, 14, 10, parent)
{
}

namespace {

// The cache is the user's alone, as every folder of the application, whatever the file
// mask: Qt makes its folders as the mask says.
void keepPrivateTree(const QString &folder)
{
    if (const Status kept = FileUtils::keepPrivateFolder(folder); !kept)
        qWarning("%s", qPrintable(kept.error()));
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const Status kept = FileUtils::keepPrivateFolder(it.next()); !kept)
            qWarning("%s", qPrintable(kept.error()));
}

} // namespace

QString CacheWebImage::cacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("pictures"));
}

namespace {

// A picture is kept for later when its reply says it may be: it names when it was made or
// until when it holds, and does not forbid keeping it.
bool mayKeep(const HttpReplyParser::Head &head)
{
    const QByteArray control = head.header("Cache-Control").value_or(QByteArray()).toLower();
    if (control.contains("no-store") || control.contains("no-cache") || control.contains("private")
        || head.header("Pragma").value_or(QByteArray()).toLower().contains("no-cache"))
        return false;
    return control.contains("max-age") || head.header("Expires") || head.header("Last-Modified") || head.header("ETag");
}

} // namespace

QNetworkDiskCache *CacheWebImage::cache()
{
    static QNetworkDiskCache *store = [] {
        auto *c = new QNetworkDiskCache(QCoreApplication::instance());
        // Made private before Qt fills it with its folders, and those after.
        const QString folder = cacheFolder();
        (void)FileUtils::keepPrivateFolder(QFileInfo(folder).path());
        (void)FileUtils::keepPrivateFolder(folder);
        c->setCacheDirectory(folder);
        keepPrivateTree(folder);
        return c;
    }();
    return store;
}

CacheWebImage::CacheWebImage(const QString &url, Fit fit, qreal height, QWidget *parent)
    : QWidget(parent), _url(url), _fit(fit), _height(height)
{
    // A picture address from the service is fetched from the web only, never read from a
    // local file or a resource; anything else shows the error picture, as a failed load does.
    const QUrl address(url);
    if (!WebAddress::isFetchable(address)) {
        QTimer::singleShot(0, this, [this] { settle({}); });
        return;
    }
    // A picture once fetched is shown from the cache, however old.
    if (std::unique_ptr<QIODevice> cached{cache()->data(address)}) {
        QByteArray bytes = cached->size() <= pictureBound().maxBytes ? cached->readAll() : QByteArray();
        QTimer::singleShot(0, this, [this, bytes = std::move(bytes)] { settle(bytes); });
        return;
    }
    _exchange = HttpExchange::fetch(address, pictureBound(), kStallMs, this,
                                    [this, address](std::optional<QByteArray> bytes, const HttpReplyParser::Head &head) {
        if (bytes && mayKeep(head)) {
            QNetworkCacheMetaData meta;
            meta.setUrl(address);
            meta.setSaveToDisk(true);
            if (QIODevice *entry = cache()->prepare(meta)) {
                entry->write(*bytes);
                cache()->insert(entry);
                // Qt makes the folders of its entries as the file mask says.
                keepPrivateTree(cacheFolder());
            }
        }
        settle(bytes.value_or(QByteArray()));
    });
}

CacheWebImage::~CacheWebImage()
{
    if (_exchange)
        _exchange->abandon();
}

void CacheWebImage::settle(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const Result<QImage> picture = PictureReader::decode(&buffer);
    if (picture) {
        _pixmap = QPixmap::fromImage(*picture);
        _status = Status::loaded;
    } else {
        _pixmap = assetPixmap(QStringLiteral("images/ic_error.png"));
        _status = Status::failed;
    }
    updateGeometry();
    update();
    emit statusChanged();
}

QSize CacheWebImage::sizeHint() const
{
    const int h = _height > 0 ? qRound(_height) : (_pixmap.isNull() ? 0 : _pixmap.height());
    if (_pixmap.isNull() || _pixmap.height() == 0)
        return {h, h};
    return {qRound(h * qreal(_pixmap.width()) / _pixmap.height()), h};
}

void CacheWebImage::paintEvent(QPaintEvent *)
{
    if (_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF source = _pixmap.deviceIndependentSize();
    QSizeF target = source;
    Qt::AspectRatioMode mode = Qt::KeepAspectRatio;
    // The error picture is always shown whole.
    const Fit fit = _status == Status::failed ? Fit::contain : _fit;
    if (fit == Fit::cover)
        mode = Qt::KeepAspectRatioByExpanding;
    else if (fit == Fit::fill)
        mode = Qt::IgnoreAspectRatio;
    target.scale(size(), mode);
    QRectF r(QPointF(0, 0), target);
    r.moveCenter(QRectF(rect()).center());
    p.setClipRect(rect());
    p.drawPixmap(r, _pixmap, QRectF(QPointF(0, 0), _pixmap.size()));
}

SerialNumberImage::SerialNumberImage(const QString &name, qreal badgeSize, qreal fontSize,
                                     qreal height, int count, qreal width, QWidget *parent)
    : QWidget(parent), _name(name), _badgeSize(badgeSize), _fontSize(fontSize), _height(height),
      _count(count), _width(width)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SerialNumberImage::setCount(int count)
{
    _count = count;
    update();
}

void SerialNumberImage::setPictureDrawer(PictureDrawer drawer)
{
    _drawer = std::move(drawer);
    update();
}

QSize SerialNumberImage::sizeHint() const { return {qCeil(_width), qCeil(_height)}; }

void SerialNumberImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, _width, _height);
    const QPixmap picture = assetPixmap(QStringLiteral("images/") + _name + QStringLiteral(".png"));
    if (!picture.isNull()) {
        // Tint: the primary colour over the picture's own shape.
        QImage tinted(picture.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter t(&tinted);
        t.drawPixmap(0, 0, picture);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), ThemeModelColors::primary_blue_black);
        t.end();
        p.drawImage(area, tinted);
    } else if (_drawer) {
        p.save();
        _drawer(p, area, ThemeModelColors::primary_blue_black);
        p.restore();
    }
    if (_count <= 0)
        return;
    const QRectF badge(_width - _badgeSize, 0, _badgeSize, _badgeSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFF5252)); // the red accent
    p.drawEllipse(badge);
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(_fontSize)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QString::number(_count));
}
