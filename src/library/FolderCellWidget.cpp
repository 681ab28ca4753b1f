/*
 * Draws one folder cell and turns pointer and rename input into callbacks and events. The
 * constructor decides for the cell's whole life whether it shows a painted name or an edit field;
 * a non-null _field is the mark of renaming that painting, layout and showing test. Pointer moves
 * go through setHover, which repaints and, in library mode, announces the folder on the event bus.
 * The two rectangle methods are the one source of geometry for painting, hit testing and placing
 * the field.
 */
#include "FolderCellWidget.h"

#include "LibraryActions.h"

#include "model/StringUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/ListIcons.h"
#include "ui/ThemeModelColors.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

namespace {
// The leading FF is the alpha; QColor::fromRgba keeps it, so a colour written without it would
// paint fully transparent.
constexpr QRgb kHoverGrey = 0xFFF0F1F4;
constexpr QRgb kNameColor = 0xFF1A1A1A;
constexpr int kHoverRadius = 20;
constexpr int kNameLines = 2;

// The name in at most two lines, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    // The layout finds where the first line breaks, and consumed marks where the second starts.
    // The second line takes the whole remainder, which elidedText returns unchanged if it fits. A
    // name that fills one line only ends the loop at the invalid second line.
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    for (int i = 0; i < kNameLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == kNameLines - 1) {
            lines << QFontMetrics(font).elidedText(text.mid(consumed), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return lines;
}
} // namespace

FolderCellWidget::FolderCellWidget(int pageHash, TemplateFile folder, std::function<void()> onDoubleTap, int cellMode,
                                   bool renaming,
                                   std::function<void(const TemplateFile &, const QString &)> onRenameComplete,
                                   QWidget *parent)
    : KState(parent), _pageHash(pageHash), _folder(std::move(folder)), _onDoubleTap(std::move(onDoubleTap)),
      _cellMode(cellMode), _onRenameComplete(std::move(onRenameComplete))
{
    // Without tracking, move events come only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    if (renaming) {
        _field = new QLineEdit(_folder.name, this);
        _field->setAlignment(Qt::AlignCenter);
        _field->setObjectName(QStringLiteral("folderRenameField"));
        _field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 2px; background: white;"
                                             " font-size: 14px; padding: 0 2px; }")
                                  .arg(ThemeModelColors::primary_blue_black.name()));
        connect(_field, &QLineEdit::editingFinished, this, &FolderCellWidget::finishRename);
        LibraryActions::guardShortcuts(_field);
    }
}

// Centres picture and name as one block: a cell of 120 x 140 puts the picture at x 20, y 10. Cells
// lower than 120 keep y at 0.
QRect FolderCellWidget::iconRect() const { return {(width() - kIcon) / 2, qMax(0, (height() - kIcon - kNameHeight) / 2), kIcon, kIcon}; }

QRect FolderCellWidget::nameRect() const
{
    const QRect icon = iconRect();
    // QRect::bottom() is the last row inside the picture, hence the + 1: for a picture at y 10 the
    // name starts at y 90.
    return {(width() - kNameWidth) / 2, icon.bottom() + 1, kNameWidth, kNameHeight};
}

void FolderCellWidget::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    if (_field) {
        const QRect name = nameRect();
        _field->setGeometry(name.adjusted(0, 6, 0, -6));
    }
}

void FolderCellWidget::showEvent(QShowEvent *event)
{
    KState::showEvent(event);
    // The zero timer waits until this show event has been handled, and a field destroyed before
    // then cancels it. Once the rename has ended, showing the cell again leaves the focus alone.
    if (_field && !_renameEnded) {
        // The field takes the focus with the whole name selected when it first shows.
        QTimer::singleShot(0, _field, [field = _field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    }
}

void FolderCellWidget::finishRename()
{
    if (!_field || _renameEnded)
        return;
    // Set before the callback runs: editingFinished can come twice, for Enter and again when the
    // focus leaves, and the callback itself may move the focus.
    _renameEnded = true;
    const QString name = _field->text().trimmed();
    // The trimmed name may be empty or the same as before; judging it is left to the callback.
    if (_onRenameComplete)
        _onRenameComplete(_folder, name);
}

void FolderCellWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect icon = iconRect();
    const QRect name = nameRect();
    if (_isHover) {
        const QRect deco = icon.united(name).adjusted(-10, -6, 10, 2);
        p.setPen(QPen(QColor::fromRgba(kHoverGrey), 1));
        p.setBrush(QColor::fromRgba(kHoverGrey));
        p.drawRoundedRect(deco, kHoverRadius, kHoverRadius);
    }
    ListIcons::paint(p, icon, QStringLiteral("ic_folder"));
    // While renaming, the child field covers the name area and paints itself.
    if (_field)
        return;
    QFont f = font();
    f.setPixelSize(kNamePx);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kNameColor));
    const QStringList lines = twoLines(StringUtils::shownName(_folder.name), f, name.width());
    const int lineH = QFontMetrics(f).height();
    // Centres the lines in the name area: with a line height of 18, one line starts 11 px down and
    // two lines start 2 px down.
    int y = name.top() + (name.height() - lineH * int(lines.size())) / 2;
    for (const QString &line : lines) {
        p.drawText(QRect(name.left(), y, name.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineH;
    }
}

void FolderCellWidget::setHover(bool hover)
{
    // Moves arrive in a stream; only a change of state may repaint and fire the event.
    if (hover == _isHover)
        return;
    setState([this, hover] { _isHover = hover; });
    setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (_cellMode == kModeLibrary)
        EventBusExt::getDefault().fire(
            TemplateListSelectEvent(std::make_shared<const TemplateFile>(_folder), hover, _pageHash));
}

void FolderCellWidget::mouseMoveEvent(QMouseEvent *event)
{
    setHover(iconRect().contains(event->position().toPoint()));
    KState::mouseMoveEvent(event);
}

void FolderCellWidget::leaveEvent(QEvent *event)
{
    // The pointer can leave the cell without a last move outside the picture, so the hover is
    // cleared here too.
    setHover(false);
    KState::leaveEvent(event);
}

void FolderCellWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && iconRect().contains(event->position().toPoint()) && _onDoubleTap) {
        _onDoubleTap();
        return;
    }
    KState::mouseDoubleClickEvent(event);
}
