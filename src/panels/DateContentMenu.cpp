#include "DateContentMenu.h"

#include "CustomHiddenWidget.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElementView.h"
#include "model/DateFormats.h"
#include "model/ElDateStyle.h"
#include "model/I18n.h"
#include "model/TimeUtils.h"
#include "ui/CommonWidgets.h"
#include "ui/DateTimePickers.h"
#include "ui/DropDownButton.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kFieldWidth = 210;
constexpr int kFieldHeight = 34;
constexpr int kPickerYears = 100;

bool chinese() { return QLocale().name().startsWith(QLatin1String("zh")); }

QLabel *label(const QString &key, QWidget *parent, int px = 14)
{
    auto *l = new QLabel(I18n::tr(key), parent);
    l->setStyleSheet(QStringLiteral("color: #4A4A4A; font-size: %1px;").arg(px));
    return l;
}

QWidget *textRow(const QString &text)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(12, 6, 12, 6);
    auto *l = new QLabel(text, w);
    l->setStyleSheet(QStringLiteral("font-size: 14px; color: #1A1A1A;"));
    row->addWidget(l);
    return w;
}

// A box that answers a click.
class ClickBox : public QLabel {
public:
    ClickBox(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), _onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

QStringList keysOf(const std::vector<DateFormats::PatternTokens> &map)
{
    QStringList keys;
    for (const auto &[key, tokens] : map)
        keys << key;
    if (!chinese() && !keys.isEmpty() && keys.last() == QString::fromUtf8(DateContentMenu::kNone)) {
        keys.removeLast();
        keys << DateContentMenu::noneText();
    }
    return keys;
}

QString stored(const QString &shown)
{
    return shown == DateContentMenu::noneText() ? QString::fromUtf8(DateContentMenu::kNone) : shown;
}


} // namespace

DateContentMenu::DateContentMenu(QWidget *parent) : AttributePanel(parent)
{
    _body = new QWidget;
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("attribute")), _body, _isExpanded,
                                      [this](bool open) {
                                          _isExpanded = open;
                                          _section->setExpanded(open);
                                      },
                                      nullptr, std::nullopt, this);
    outer->addWidget(_section);
}

QString DateContentMenu::noneText() { return I18n::tr(QStringLiteral("formatNone")); }
QStringList DateContentMenu::dateList() { return keysOf(DateFormats::dateFormatMap()); }
QStringList DateContentMenu::timeList() { return keysOf(DateFormats::timeFormatMap()); }

QString DateContentMenu::shownFormat(const QString &value)
{
    return !chinese() && value == QString::fromUtf8(kNone) ? noneText() : value;
}

void DateContentMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const ElDateStyle *style = _element ? _element->styleAs<ElDateStyle>() : nullptr;
    _section->setVisible(style != nullptr);
    if (!style)
        return;
    _startDate = QDateTime::fromMSecsSinceEpoch(style->time);
    buildBody();
}

void DateContentMenu::buildBody()
{
    // The controls are made again for each build; the old ones go once their handler ran.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(_body);
    _body->layout()->addWidget(_content);
    const ElDateStyle &style = *_element->styleAs<ElDateStyle>();
    const QString date = shownFormat(style.dateFormat);
    const QString time = shownFormat(style.timePattern);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(label(QStringLiteral("templateEditTimeType"), _content));
    auto *types = new QHBoxLayout;
    types->setSpacing(8);
    const auto mark = [&](bool on, const QString &key, std::function<void()> tap, const char *name) {
        auto *box = new CheckBocks(on, tap, _content);
        box->setObjectName(QLatin1String(name));
        box->setFixedSize(20, 20);
        types->addWidget(box);
        auto *text = new ClickBox(I18n::tr(key), tap, _content);
        text->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
        types->addWidget(text);
        types->addSpacing(16);
    };
    mark(style.timeType == 0, QStringLiteral("templateEditNowTime"), [this] { chooseCurrentTime(); }, "nowTime");
    mark(style.timeType == 1, QStringLiteral("templateEditTime"), [this] { chooseFixedTime(); }, "fixedTime");
    types->addStretch(1);
    column->addLayout(types);

    column->addWidget(label(QStringLiteral("templateEditDateTimeType"), _content));
    const auto formatRow = [&](bool isDate, const QString &shown, const QStringList &list) {
        auto *row = new QHBoxLayout;
        const bool ticked = shown != noneText() && shown != QString::fromUtf8(kNone);
        auto *box = new CheckBocks(ticked, [this, isDate] { isDate ? toggleDatePart() : toggleTimePart(); },
                                   _content);
        box->setObjectName(isDate ? QStringLiteral("datePart") : QStringLiteral("timePart"));
        row->addWidget(box);
        DropDownFaceOptions face;
        face.height = kFieldHeight;
        face.width = kFieldWidth;
        face.childAlign = Qt::AlignLeft | Qt::AlignVCenter;
        if (ticked) {
            QList<DropDownEntry<QString>> entries;
            for (const QString &f : list)
                entries.append({f, [f] { return textRow(f); }, true});
            auto *faceText = new QLabel(shown);
            faceText->setStyleSheet(QStringLiteral("font-size: 14px; color: #1A1A1A; padding-left: 8px;"));
            auto *drop = buildDropDownButton<QString>(
                buildDropDownCustomButton(faceText, face), kFieldWidth, entries,
                [this, isDate](const QString &v) { isDate ? chooseDateFormat(v) : chooseTimeFormat(v); }, shown);
            drop->setObjectName(isDate ? QStringLiteral("dateFormats") : QStringLiteral("timeFormats"));
            drop->setParent(_content);
            drop->setFixedSize(kFieldWidth, kFieldHeight);
            row->addWidget(drop);
        } else {
            auto *none = new QLabel(noneText(), _content);
            none->setFixedSize(kFieldWidth, kFieldHeight);
            none->setStyleSheet(QStringLiteral("QLabel { color: #8A8A8A; font-size: 14px; padding-left: 8px;"
                                               " border: 0.5px solid #D5D5D5; border-radius: 4px; }"));
            row->addWidget(none);
        }
        row->addStretch(1);
        column->addLayout(row);
    };
    formatRow(true, date, dateList());
    formatRow(false, time, timeList());

    if (style.timeType == 1) {
        column->addWidget(label(QStringLiteral("templateEditSetTime"), _content));
        const std::optional<QString> timeShown =
            time == noneText() ? std::nullopt : std::optional<QString>(stored(time));
        auto *box = new ClickBox(TimeUtils::formatDateTime(_startDate, stored(date), QStringLiteral(" "), timeShown),
                                 [this] { showDateTimePicker(); }, _content);
        box->setObjectName(QStringLiteral("fixedTimeBox"));
        box->setFixedHeight(kFieldHeight);
        box->setStyleSheet(QStringLiteral("QLabel { color: #1A1A1A; font-size: 16px; padding-left: 8px;"
                                          " border: 0.5px solid #D5D5D5; border-radius: 4px; background: white; }"));
        column->addWidget(box);
    }
}

void DateContentMenu::record(const ElDataPtr &element, const ElDateStyle &before)
{
    ElDateStyle after;
    after.copyStyle(*element->style);
    if (_holder && _holder->singleSelected())
        pushAction(std::make_unique<AttributesAction>(element, before, after));
}

void DateContentMenu::finish()
{
    rebuild();
    refreshFrame();
}

void DateContentMenu::chooseCurrentTime()
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    CanvasUnits units;
    auto &style = *element->styleAs<ElDateStyle>();
    ElDateStyle before;
    before.copyStyle(style);
    style.timeType = 0;
    style.changeTime();
    record(element, before);
    element->content.setContent(Content::fromText(style.getDisplayTime(style.time)));
    style.dropLayouts();
    ElWidget::setElTextWidgetSize(*element);
    if (_holder->allElements)
        TemplateUtils::updateTextAndSerialAll(_holder->allElements.get());
    finish();
}

void DateContentMenu::chooseFixedTime()
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    auto &style = *element->styleAs<ElDateStyle>();
    ElDateStyle before;
    before.copyStyle(style);
    style.timeType = 1;
    record(element, before);
    finish();
}

void DateContentMenu::changeFormat(bool isDate, const QString &value)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    CanvasUnits units;
    auto &style = *element->styleAs<ElDateStyle>();
    ElDateStyle before;
    before.copyStyle(style);
    (isDate ? style.dateFormat : style.timePattern) = value;
    if (element->content.current)
        element->content.current->content = style.getDisplayTime(style.time);
    style.dropLayouts();
    ElWidget::setElTextWidgetSize(*element);
    if (_holder->allElements)
        TemplateUtils::updateTextAndSerialAll(_holder->allElements.get());
    record(element, before);
    finish();
}

void DateContentMenu::togglePart(bool isDate)
{
    if (!_element)
        return;
    const auto &style = *_element->styleAs<ElDateStyle>();
    const bool dateNone = stored(shownFormat(style.dateFormat)) == QString::fromUtf8(kNone);
    const bool timeNone = stored(shownFormat(style.timePattern)) == QString::fromUtf8(kNone);
    const bool ownNone = isDate ? dateNone : timeNone;
    // Taking away the one part left would show nothing.
    if (!ownNone && (isDate ? timeNone : dateNone)) {
        toast(I18n::tr(QStringLiteral("toastDateType")), -1);
        return;
    }
    const QString first = isDate ? dateList().front() : timeList().front();
    changeFormat(isDate, ownNone ? first : QString::fromUtf8(kNone));
}

void DateContentMenu::chooseFormat(bool isDate, const QString &shown)
{
    if (!_element)
        return;
    const auto &style = *_element->styleAs<ElDateStyle>();
    const QString value = stored(shown);
    const QString &other = isDate ? style.timePattern : style.dateFormat;
    if (value == QString::fromUtf8(kNone) && other == QString::fromUtf8(kNone)) {
        toast(I18n::tr(QStringLiteral("toastDateType")), -1);
        return;
    }
    changeFormat(isDate, value);
}

void DateContentMenu::toggleDatePart() { togglePart(true); }
void DateContentMenu::toggleTimePart() { togglePart(false); }
void DateContentMenu::chooseDateFormat(const QString &shown) { chooseFormat(true, shown); }
void DateContentMenu::chooseTimeFormat(const QString &shown) { chooseFormat(false, shown); }

void DateContentMenu::setFixedTime(const QDateTime &local)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    auto &style = *element->styleAs<ElDateStyle>();
    const qint64 ms = local.toMSecsSinceEpoch();
    if (ms == style.time)
        return;
    CanvasUnits units;
    ElDateStyle before;
    before.copyStyle(style);
    style.time = ms;
    if (element->content.current)
        element->content.current->content = style.getDisplayTime(ms);
    style.dropLayouts();
    ElWidget::setElTextWidgetSize(*element);
    record(element, before);
    finish();
}

void DateContentMenu::showDateTimePicker()
{
    QPointer<DateContentMenu> self(this);
    const QDate first = QDateTime::fromMSecsSinceEpoch(0).date();
    const QDate last(QDate::currentDate().year() + kPickerYears, 1, 1);
    const QDateTime start = _startDate;
    const std::optional<QDate> day = DateTimePickers::pickDate(this, first, last, start.date());
    if (!day || !self)
        return;
    const std::optional<QTime> time = DateTimePickers::pickTime(this, QTime(start.time().hour(), start.time().minute()));
    if (!time || !self)
        return;
    // The picked day at the picked hour and minute.
    const QTime kept(time->hour(), time->minute());
    setFixedTime(QDateTime(*day, kept));
}
