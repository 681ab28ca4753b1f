#include "QuotePage.h"

#include "CanvasUnits.h"

#include "dataimport/TemplateUtils.h"
#include "elements/EditorFlags.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

bool isPlaceholder(const ElData &element)
{
    const Content *c = element.content.current.get();
    if (!c)
        return false;
    auto placeholder = [](const QString &text) {
        return text == QString::fromUtf8(Content::kPlaceholderZh) || text == QLatin1String(Content::kPlaceholderEn);
    };
    if (c->content && placeholder(*c->content))
        return true;
    return c->list && c->list->size() == 1 && c->list->front().from == CustomData::kTyped
        && placeholder(c->list->front().content);
}

} // namespace

// The label as the picker shows it: the offered elements scaled to fit, a click chooses.
class QuoteCanvas : public QWidget {
public:
    explicit QuoteCanvas(QuotePage &page) : QWidget(&page), _page(page)
    {
        setObjectName(QStringLiteral("quoteCanvas"));
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(200, 120);
    }

    // The label's box in this widget and the zoom from canvas units to it.
    QRectF labelBox(double *zoom = nullptr) const
    {
        const ElSize size = _page._labelSize;
        if (size.width <= 0 || size.height <= 0)
            return {};
        const double k = std::min(width() / size.width, height() / size.height);
        if (zoom)
            *zoom = k;
        const QSizeF box(size.width * k, size.height * k);
        return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    }
    QRectF rectOf(const ElData &element) const
    {
        double k = 1;
        const QRectF box = labelBox(&k);
        const ElFrame &f = element.frame;
        return QRectF(box.left() + (f.x - _page._origin.x()) * k, box.top() + (f.y - _page._origin.y()) * k,
                      f.width * k, f.height * k);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        double k = 1;
        const QRectF box = labelBox(&k);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(box, Qt::white);
        p.setClipRect(box);
        CanvasUnits units;
        p.save();
        p.translate(box.topLeft());
        p.scale(k, k);
        p.translate(-_page._origin);
        std::vector<const ElementView *> views;
        for (const auto &v : _page._views)
            views.push_back(v.get());
        Palette::paint(p, views, QSizeF(_page._origin.x() + _page._labelSize.width,
                                        _page._origin.y() + _page._labelSize.height),
                       false);
        p.restore();
        // The order badges: each chosen element shows its place.
        QFont font = p.font();
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        for (size_t i = 0; i < _page._quoteChildren.size(); ++i) {
            const QRectF r = rectOf(*_page._quoteChildren[i]);
            if (r.isEmpty())
                continue;
            p.setPen(QPen(QColor(0x18, 0x90, 0xFF), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            const QRectF disc(r.left() - 9, r.top() - 9, 18, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x18, 0x90, 0xFF));
            p.drawEllipse(disc);
            p.setPen(Qt::white);
            p.drawText(disc, Qt::AlignCenter, QString::number(i + 1));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The topmost offered element under the pointer.
        for (auto it = _page._offered.rbegin(); it != _page._offered.rend(); ++it)
            if (rectOf(**it).contains(event->position())) {
                _page.handleElementSelect(*it);
                return;
            }
    }

private:
    QuotePage &_page;
};

QuotePage::QuotePage(std::vector<ElDataPtr> elements, QPointF origin, ElSize labelSize, ElDataPtr quoting,
                     const QString &ids, QWidget *parent)
    : QWidget(parent), _elements(std::move(elements)), _origin(origin), _labelSize(labelSize),
      _quoting(std::move(quoting))
{
    setObjectName(QStringLiteral("quotePage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#quotePage { background: #F5F5F5; }"));
    setMinimumSize(720, 520);
    EditorFlags::quoteSelecting = true;

    std::vector<ElDataPtr> layered = _elements;
    std::stable_sort(layered.begin(), layered.end(),
                     [](const ElDataPtr &a, const ElDataPtr &b) { return a->frame.zOrder < b->frame.zOrder; });
    if (_quoting)
        for (const ElDataPtr &el : layered)
            if (canBeQuoted(*el, _quoting.get())) {
                _offered.push_back(el);
                _views.push_back(ElWidget::create(el, {}, true));
            }
    // The part's ids choose again, even those of elements no longer offered.
    if (!_offered.empty())
        for (const QString &id : ids.split(QLatin1Char(','))) {
            if (id.trimmed().isEmpty())
                continue;
            for (const ElDataPtr &el : _elements)
                if (QString::number(el->id) == id.trimmed())
                    _quoteChildren.push_back(el);
        }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(16);
    _canvas = new QuoteCanvas(*this);
    layout->addWidget(_canvas, 1);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("quoteText"));
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _text->setFixedHeight(kTextBand - 32);
    _text->setStyleSheet(QStringLiteral("#quoteText { background: #E5E5E5; padding: 10px; font-size: 14px; color: #1A1A1A; }"));
    layout->addWidget(_text);
    auto *row = new QHBoxLayout;
    _confirm = new DialogTextButton(true, I18n::tr(QStringLiteral("confirm")), [this] { finish(); }, this);
    _confirm->setObjectName(QStringLiteral("quoteConfirm"));
    row->addStretch(1);
    row->addWidget(_confirm);
    row->addStretch(1);
    layout->addLayout(row);
    chosenChanged();
}

QuotePage::~QuotePage()
{
    EditorFlags::quoteSelecting = false;
    EditorFlags::quotePicks.clear();
}

bool QuotePage::canBeQuoted(const ElData &element, const ElData *quoting)
{
    switch (element.type) {
    case ElementType::background:
    case ElementType::logo:
    case ElementType::image:
    case ElementType::shape:
    case ElementType::line:
    case ElementType::table: return false;
    default: break;
    }
    // Quotes are one level deep, spreadsheet rows are not for quoting, and nothing quotes itself.
    if (element.content.current && element.content.current->isHaveQuote())
        return false;
    if (element.state.sourceType == 1)
        return false;
    if (element.type == ElementType::text && isPlaceholder(element))
        return false;
    return !quoting || element.id != quoting->id;
}

QString QuotePage::chosenIds() const
{
    QStringList ids;
    for (const ElDataPtr &el : _quoteChildren)
        ids << QString::number(el->id);
    return ids.join(QLatin1Char(','));
}

QString QuotePage::chosenText() const
{
    QStringList ids;
    for (const ElDataPtr &el : _quoteChildren)
        ids << QString::number(el->id);
    return TemplateUtils::getElDataAboutUnionByViewIDS(_elements, ids);
}

int QuotePage::getScaleViewsIndex(const ElData &element) const
{
    for (size_t i = 0; i < _quoteChildren.size(); ++i)
        if (_quoteChildren[i]->id == element.id)
            return int(i);
    return 0;
}

void QuotePage::handleElementSelect(const ElDataPtr &element)
{
    const auto at = std::find_if(_quoteChildren.begin(), _quoteChildren.end(), [&](const ElDataPtr &e) {
        return e->id == element->id && e->type == element->type;
    });
    if (at != _quoteChildren.end())
        _quoteChildren.erase(at);
    else
        _quoteChildren.push_back(element);
    chosenChanged();
}

QRectF QuotePage::elementRect(const ElDataPtr &element) const
{
    return static_cast<QuoteCanvas *>(_canvas)->rectOf(*element).translated(_canvas->pos());
}

void QuotePage::chosenChanged()
{
    EditorFlags::quotePicks.clear();
    for (const ElDataPtr &el : _quoteChildren)
        EditorFlags::quotePicks.push_back(el->id);
    _text->setText(chosenText());
    _canvas->update();
}

void QuotePage::finish()
{
    const QVariant result = _quoteChildren.empty() ? QVariant() : QVariant(chosenText());
    if (!closeDialogOf(this, result))
        hide();
}
