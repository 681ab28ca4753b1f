/*
 * Shows cloud templates as cards and downloads the one that is opened. setTemplates stores the
 * list and builds a card per entry in the same order, so a card's index finds its entry. The
 * hovered index lives in the grid, and the cards set it and paint by it. Opening and the menu's
 * first item both end in handleDownload, which shows a wait, fetches the template and fires an
 * edit event with the result. The remaining menu items call the host's actions with a copy of the
 * entry.
 */
#include "PrivateTemplateListPage.h"

#include "PrivateCloudFolders.h"

#include "TemplateTransfer.h"

#include "model/I18n.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/KitText.h"
#include "ui/Toast.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr QRgb kThumbGround = 0xFFF2F3F5;
constexpr QRgb kThumbGroundHovered = 0xFFE1E3E8;
constexpr QRgb kNameColor = 0xFF1A1A1A;
constexpr QRgb kSizeColor = 0xFF86909C;
constexpr int kInfoHeight = 56;
constexpr int kPadding = 10;

// One template: its thumbnail in a square over the name, the columns and the size.
class TemplateCard : public QWidget {
public:
    TemplateCard(PrivateTemplateListPage *grid, int index, const PrivateCloudTemplate &entry)
        : QWidget(grid), _grid(grid), _index(index), _entry(entry)
    {
        setObjectName(QStringLiteral("privateTemplateCard"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(plainToolTip(StringUtils::shownName(entry.name)));
        _thumb = new CacheWebImage(entry.thumbnail, CacheWebImage::Fit::contain, -1, this);
        // The thumbnail lets pointer events through, so that clicks on it reach the card beneath.
        _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A single column gives an empty text, and paintEvent then leaves the full line to the name.
    QString columnsText() const
    {
        return _entry.colNum > 1 ? I18n::tr(QStringLiteral("columnNum")) + QLatin1Char(' ') + QString::number(_entry.colNum)
                                 : QString();
    }
    QString sizeText() const
    {
        return QString::number(_entry.widthInMM()) + QLatin1Char('x') + QString::number(_entry.heightInMM()) +
               QStringLiteral("mm");
    }

protected:
    // Uses the same square side as paintEvent, so the thumbnail lies within the painted ground: a
    // card of 200 by 256 has a side of min(200, 256 - 56) = 200 and a thumbnail of 180 by 180 at
    // (10, 10).
    void resizeEvent(QResizeEvent *) override
    {
        const int side = qMax(10, qMin(width(), height() - kInfoHeight));
        _thumb->setGeometry(kPadding, kPadding, side - 2 * kPadding, side - 2 * kPadding);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int side = qMin(width(), height() - kInfoHeight);
        const bool hovered = _grid && _grid->hovered() == _index;
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip rounds the outer corners of both fills below, while the edge where they meet
        // stays straight.
        p.setClipPath(card);
        p.fillRect(QRect(0, 0, width(), side), QColor::fromRgba(hovered ? kThumbGroundHovered : kThumbGround));
        p.fillRect(QRect(0, side, width(), height() - side), Qt::white);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const QFontMetrics fm(f);
        const QString columns = columnsText();
        // The columns text is reserved first and the name is cut to what is left: on a line of 180
        // px, a text of 54 px plus the gap of 6 leaves 120 px for the name.
        const int columnsWidth = columns.isEmpty() ? 0 : fm.horizontalAdvance(columns) + 6;
        const QRect line1(kPadding, side + 6, width() - 2 * kPadding, fm.height());
        p.setPen(QColor::fromRgba(kNameColor));
        p.drawText(line1.adjusted(0, 0, -columnsWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(StringUtils::shownName(_entry.name), Qt::ElideRight, line1.width() - columnsWidth));
        p.setPen(QColor::fromRgba(kSizeColor));
        if (!columns.isEmpty())
            p.drawText(line1, Qt::AlignRight | Qt::AlignVCenter, columns);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(QRect(kPadding, line1.bottom() + 4, line1.width(), QFontMetrics(f).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sizeText());
    }
    void enterEvent(QEnterEvent *) override
    {
        if (_grid)
            _grid->setHovered(_index);
    }
    void leaveEvent(QEvent *) override
    {
        // Clears the index only while it is this card's, so a hover another card has set is kept.
        if (_grid && _grid->hovered() == _index)
            _grid->setHovered(-1);
    }

private:
    QPointer<PrivateTemplateListPage> _grid;
    int _index;
    // The card's own copy, so painting does not reach into the grid's list.
    PrivateCloudTemplate _entry;
    CacheWebImage *_thumb;
};

CloudTileGrid::Geometry cardGeometry()
{
    CloudTileGrid::Geometry g;
    g.maxTileWidth = 240;
    g.aspect = 0.6;
    g.spacingX = 18;
    g.spacingY = 18;
    g.right = 15;
    g.bottom = 20;
    return g;
}

} // namespace

PrivateTemplateListPage::PrivateTemplateListPage(QList<PrivateCloudTemplate> templates, Action onDelete, Action onShare,
                                                 Action onRename, Action onMove, QWidget *parent)
    : CloudTileGrid(cardGeometry(), parent), _onDelete(std::move(onDelete)), _onShare(std::move(onShare)),
      _onRename(std::move(onRename)), _onMove(std::move(onMove))
{
    setObjectName(QStringLiteral("PrivateTemplateListPage"));
    setTemplates(std::move(templates));
}

void PrivateTemplateListPage::setTemplates(QList<PrivateCloudTemplate> templates)
{
    // The list is stored before the tiles are handed over, so that a lookup by index from then on
    // finds the entry its card was built from.
    _templates = std::move(templates);
    QList<QWidget *> tiles;
    for (int i = 0; i < _templates.size(); ++i)
        tiles << new TemplateCard(this, i, _templates[i]);
    setTiles(tiles);
}

// Needs no page, being static: the callback captures only the wait, so the download can finish
// after the grid has been rebuilt or closed.
void PrivateTemplateListPage::handleDownload(const PrivateCloudTemplate &entry)
{
    const auto wait = LoadingWait::show(QStringLiteral("Downloading..."));
    // A named guard lives until the function returns and so spans the start of the request below.
    const RequestGroup::Enter within(wait->requests());
    TemplateUtils::downloadNetTemplate(entry.url, TimeUtils::currentTimeMillis(), [wait](const Result<TemplateSet> &set) {
        // After a stop the answer is dropped whole: no message appears and no editor event is
        // fired.
        if (wait->stopped())
            return;
        wait->end();
        if (!set) {
            toast(I18n::withReason(I18n::tr(QStringLiteral("downloadFailed")), set.error()), -1);
            return;
        }
        // The callback gets the set by reference, so it is copied into a shared, constant object
        // that the event can carry beyond this call.
        EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(*set)));
    });
}

void PrivateTemplateListPage::openItem(int index) { handleDownload(_templates[index]); }

QList<ContextMenuEntry> PrivateTemplateListPage::menuFor(int index)
{
    using PrivateCloudFolders::bindEntry;
    // The menu actions hold this copy and no index, so a list replaced while the menu is open does
    // not change what they act on.
    const PrivateCloudTemplate entry = _templates[index];
    return PrivateCloudFolders::dividedMenu({{QStringLiteral("down"), [entry] { handleDownload(entry); }},
                                             {QStringLiteral("share"), bindEntry(_onShare, entry)},
                                             {QStringLiteral("move"), bindEntry(_onMove, entry)},
                                             {QStringLiteral("localTemplates.rename"), bindEntry(_onRename, entry)},
                                             {QStringLiteral("delete"), bindEntry(_onDelete, entry)}});
}
