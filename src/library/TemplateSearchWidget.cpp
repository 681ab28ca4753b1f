/*
 * Runs a line edit and a history panel that exists only while it is open. The field's events
 * arrive through eventFilter(): a press opens the history, Enter submits, and a loss of focus
 * starts a delayed close. submit() saves the keyword and fires the refresh event that carries it
 * to the lists. A press in the panel clears _closeOnBlur, which tells the pending timer of
 * focusLeft() to keep the history open. The widget's own height follows the panel through
 * resizeToContent().
 */
#include "TemplateSearchWidget.h"

#include "LibraryActions.h"
#include "SearchRecordsPage.h"

#include "appservices/GlobalRouters.h"
#include "appservices/HomeIcons.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/CharacterLimit.h"
#include "ui/ListIcons.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kIconLeft = 20;
constexpr int kIconSize = 20;
constexpr int kIconRight = 16;
} // namespace

TemplateSearchWidget::TemplateSearchWidget(int width, int height, const std::optional<QString> &text, QWidget *parent)
    : KState(parent), _width(width), _height(height)
{
    setObjectName(QStringLiteral("TemplateSearchWidget"));
    _field = new QLineEdit(text.value_or(QString()), this);
    _field->setObjectName(QStringLiteral("searchField"));
    CharacterLimit::apply(_field, kMaxLength);
    _field->setFrame(false);
    _field->setPlaceholderText(I18n::tr(QStringLiteral("searchTemplateFieldHint")));
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 16px; color: black;"
                                         " selection-background-color: %1; }")
                              .arg(ThemeModelColors::primary_blue_black.name()));
    // The field starts after the icon and its margins, at 20 + 20 + 16 = 56, and leaves a square
    // of the box's height on the right for the clear button. A box of 400 x 40 gives a field 304
    // wide.
    _field->setGeometry(kIconLeft + kIconSize + kIconRight, 0, width - (kIconLeft + kIconSize + kIconRight) - height, height);
    _field->installEventFilter(this);
    LibraryActions::guardShortcuts(_field);
    auto *clear = new CircleHoverIconButton(
        [](QPainter &p, const QRectF &r, const QColor &) { ListIcons::paint(p, r, QStringLiteral("ic_search_clear_text")); },
        [this] { clearText(); }, 28, 15, this);
    clear->setObjectName(QStringLiteral("searchClear"));
    // Centres the 28 pixel button in the square kept free at the right end: in a 400 x 40 box it
    // sits at x 366, y 6.
    clear->move(width - height + (height - 28) / 2, (height - 28) / 2);
    _clear = clear;
    connect(_field, &QLineEdit::textChanged, this, &TemplateSearchWidget::textChanged);
    // The initial text was set before the signal was connected, so the clear button's first
    // visibility is settled by hand.
    textChanged();
    resizeToContent();
}

QStringList TemplateSearchWidget::withRecord(QStringList records, const QString &text)
{
    // A known text only moves to the front, so no other record is lost. A new text on a full list
    // of 15 drops the oldest: 14 are kept and the new one makes 15 again.
    if (records.contains(text))
        records.removeAll(text);
    else if (records.size() >= kMaxRecords)
        records = records.mid(0, kMaxRecords - 1);
    records.prepend(text);
    return records;
}

void TemplateSearchWidget::textChanged() { _clear->setVisible(!_field->text().isEmpty()); }

void TemplateSearchWidget::submit(bool endEditing)
{
    const QString text = _field->text();
    if (!text.isEmpty()) {
        const QStringList records = withRecord(SpUtils::getSearchRecordsList(), text);
        kLog(records.join(QStringLiteral(", ")));
        SpUtils::saveSearchRecordsList(records);
    }
    // Fired for an empty text too, though that is never saved: this is how clearText() sends the
    // lists an empty keyword.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(Routes::list, text));
    if (endEditing)
        closeHistory();
}

void TemplateSearchWidget::clearText()
{
    _field->clear();
    textChanged();
    // Passing false leaves an open history on screen, so the user can go on to pick a record or
    // type again.
    submit(false);
}

void TemplateSearchWidget::openHistory()
{
    if (_panel)
        return;
    auto *panel = new QScrollArea(this);
    panel->setObjectName(QStringLiteral("searchHistory"));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setWidgetResizable(true);
    panel->setStyleSheet(QStringLiteral("QScrollArea#searchHistory { background: transparent; }"));
    panel->viewport()->setAutoFillBackground(false);
    // The record goes into the field first because submit() reads its keyword from there. submit()
    // then closes the panel that holds the tapped record.
    _records = new SearchRecordsPage(
        [this](const QString &record) {
            _field->setText(record);
            textChanged();
            submit();
        },
        [this] { _closeOnBlur = false; });
    _records->setFixedWidth(_width);
    panel->setWidget(_records);
    // The box paints the white ground with its rounded corners under the history.
    _records->setAutoFillBackground(false);
    // A press can land on the records or on the bare viewport around them, so both are watched.
    panel->viewport()->installEventFilter(this);
    _records->installEventFilter(this);
    _panel = panel;
    _panel->show();
    resizeToContent();
}

void TemplateSearchWidget::closeHistory()
{
    if (!_panel)
        return;
    _panel->hide();
    // Deletion is deferred because the call may come from a record inside this panel. The pointers
    // are cleared at once, so historyShown() and resizeToContent() already treat the panel as
    // gone.
    _panel->deleteLater();
    _panel = nullptr;
    _records = nullptr;
    resizeToContent();
}

void TemplateSearchWidget::resizeToContent()
{
    int panelHeight = 0;
    if (_panel && _records) {
        _records->adjustSize();
        // Beyond the maximum the records scroll inside the panel. With a field 40 high, records of
        // 620 give a panel of 500 and a box of 540.
        panelHeight = qMin(kPanelMaxHeight, _records->sizeHint().height());
        _panel->setGeometry(0, _height, _width, panelHeight);
    }
    setFixedSize(_width, _height + panelHeight);
    // The grown box reaches over its sibling widgets and has to be stacked above them.
    raise();
    update();
}

void TemplateSearchWidget::focusLeft()
{
    const KState::Ref self = ref();
    // The field can lose focus before the press that caused it reaches the panel. The wait gives
    // that press time to clear _closeOnBlur; then the focus goes back to the field instead of the
    // history closing.
    QTimer::singleShot(kBlurWaitMs, this, [this, self] {
        if (!self.mounted() || !isVisible())
            return;
        if (_closeOnBlur)
            closeHistory();
        else
            _field->setFocus(Qt::OtherFocusReason);
        // The flag holds for one loss of focus only; the next one closes the history unless the
        // panel is pressed again.
        _closeOnBlur = true;
    });
}

bool TemplateSearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            openHistory();
            break;
        case QEvent::FocusOut:
            focusLeft();
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                submit();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Escape does not close the history directly: dropping the focus raises FocusOut,
                // and focusLeft() closes it after the wait.
                _field->clearFocus();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (_records && (watched == _records || (_panel && watched == static_cast<QScrollArea *>(_panel)->viewport()))) {
        // A layout request means that the records may need another height. The resize is queued so
        // that it runs after this event has been handled, not in the middle of it.
        if (event->type() == QEvent::MouseButtonPress)
            _closeOnBlur = false;
        else if (event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, &TemplateSearchWidget::resizeToContent, Qt::QueuedConnection);
    }
    return KState::eventFilter(watched, event);
}

void TemplateSearchWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The radius comes from the field's height, not the widget's, so the corners keep their shape
    // when the history makes the box taller. The icon is centred in the field's row for the same
    // reason.
    const qreal r = _height / 2.0;
    p.drawRoundedRect(rect(), r, r);
    HomeIcons::paint(p, QRectF(kIconLeft, (_height - kIconSize) / 2.0, kIconSize, kIconSize), QStringLiteral("ic_search"),
                     QColor::fromRgba(0xFF9A9CA3));
}
