/*
 * Builds and paints a row of the part list and turns clicks on it into events that carry the row's
 * index. A tool click or a left release goes through fireFromHere, which stores the row's owner in
 * one slot shared by all rows and then fires on the default bus, so a listener can ask lastSource
 * which panel the index belongs to. The row changes no part itself, and setPart replaces the shown
 * text alone. The pointer's coming and going drives both the tool buttons and the background tint.
 */
#include "ElCustomListButton.h"

#include "TemplateUtils.h"

#include "model/I18n.h"
#include "model/StringUtils.h"
#include "model/events/Events.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr QRgb kCurrentFill = 0xFFE8F0FD;
constexpr QRgb kCurrentText = 0xFF397CE8;
constexpr QRgb kText = 0xFF333333;

// The slot is a QPointer, so it turns null when the owner is destroyed and lastSource gives null
// instead of a dangling pointer.
QPointer<QObject> &sourceSlot()
{
    static QPointer<QObject> source;
    return source;
}

QString kindMark(const CustomData &part)
{
    if (part.isSerial())
        return QStringLiteral("#");
    if (part.isQuote())
        return QStringLiteral("∞");
    return QStringLiteral("T");
}

QToolButton *tool(const QString &text, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(20, 20);
    b->setCursor(Qt::PointingHandCursor);
    // Without a focus policy of its own the button leaves the keyboard focus where it was when it
    // is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ElCustomListButton::ElCustomListButton(const CustomData &part, bool isCurrent, int index, QObject *owner,
                                       QWidget *parent)
    : QWidget(parent), _index(index), _current(isCurrent), _quote(part.isQuote()), _owner(owner)
{
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent needs because
    // its tint depends on underMouse.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(6);
    auto *mark = new QLabel(kindMark(part), this);
    mark->setFixedWidth(22);
    mark->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(shownText(part), this);
    _text = text;
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(isCurrent ? kCurrentText : kText));
    text->setPalette(pal);
    mark->setPalette(pal);
    row->addWidget(mark);
    row->addWidget(text, 1);
    _delete = tool(QStringLiteral("✕"), I18n::tr(QStringLiteral("delete")), this);
    _edit = tool(QStringLiteral("✎"), I18n::tr(QStringLiteral("edit")), this);
    _up = tool(QStringLiteral("↑"), I18n::tr(QStringLiteral("moveUp")), this);
    _down = tool(QStringLiteral("↓"), I18n::tr(QStringLiteral("moveDown")), this);
    for (QToolButton *b : {_delete, _edit, _up, _down})
        row->addWidget(b);
    connect(_delete, &QToolButton::clicked, this, [this] { fireFromHere<ChangeCustomDeleteEvent>(); });
    connect(_edit, &QToolButton::clicked, this, [this] { fireFromHere<ChangeCustomEditEvent>(); });
    connect(_up, &QToolButton::clicked, this, [this] { fireFromHere<ChangeCustomIndexUpEvent>(); });
    connect(_down, &QToolButton::clicked, this, [this] { fireFromHere<ChangeCustomIndexDownEvent>(); });
    showTools(false);
}

QObject *ElCustomListButton::lastSource() { return sourceSlot().data(); }

void ElCustomListButton::setPart(const CustomData &part) { _text->setText(shownText(part)); }

QString ElCustomListButton::shownText(const CustomData &part)
{
    // A quote shows what its elements read on the page now, when the page is known.
    QString text = part.content;
    // A quote's content is a comma-separated list to look up on the page; without a page its
    // stored changeContent is shown instead.
    if (part.isQuote()) {
        const auto &page = TemplateUtils::pageElements();
        text = page ? TemplateUtils::getElDataAboutUnionByViewIDS(*page, part.content.split(QLatin1Char(',')))
                    : part.changeContent;
    }
    // A text of 15 characters is shown whole; one of 16 is cut to its first 13 and three dots.
    if (StringUtils::characterCount(text) > kMaxShownChars)
        return StringUtils::leftCharacters(text, kMaxShownChars - 2) + QStringLiteral("...");
    return text;
}

template <typename E>
void ElCustomListButton::fireFromHere()
{
    // Set before the event is fired, so that a listener calling lastSource while it handles the
    // event finds this row's owner.
    sourceSlot() = _owner;
    EventBusExt::getDefault().fire(E(_index));
}

void ElCustomListButton::showTools(bool show)
{
    _delete->setVisible(show);
    _edit->setVisible(show && _quote);
    _up->setVisible(show);
    _down->setVisible(show);
}

void ElCustomListButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still lie inside the row, so a press dragged off it and let go fires
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        fireFromHere<ChangeCustomIndexEvent>();
}

void ElCustomListButton::enterEvent(QEnterEvent *) { showTools(true); }
void ElCustomListButton::leaveEvent(QEvent *) { showTools(false); }

void ElCustomListButton::paintEvent(QPaintEvent *)
{
    if (!_current && !underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_current ? QColor::fromRgba(kCurrentFill) : QColor(0, 0, 0, 12));
    p.drawRoundedRect(rect(), 4, 4);
}

QString ElCustomListButton::shownTextNow() const { return _text->text(); }
