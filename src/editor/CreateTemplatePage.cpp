/*
 * Collects name, size, columns, offsets, shape and background of a label template in a form with a
 * live preview, and writes them to a TemplateSet. The input lives in member fields: the pickers,
 * tiles and chips change a field and call rebuild(), which pushes the fields back into the widgets
 * and the preview. The set itself changes only in onCreateTemplate(), which checks the input first
 * and runs before the background page opens and on confirm(). Size presets are loaded when the
 * page is built and saved when it is destroyed.
 */
#include "CreateTemplatePage.h"

#include "TemplateBackGroundPage.h"

#include "canvas/CustomCreateRightLineView.h"
#include "panels/CustomHiddenWidget.h"

#include "elements/EditorFlags.h"
#include "model/ElData.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/PictureReader.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/CharacterLimit.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The set stores sizes in dots and the page works in whole millimetres. 50 mm is stored as 400; on
// the way back the division drops any remainder, so 405 also reads as 50.
constexpr int kDotsPerMM = 8;
constexpr QRgb kLabelBlue = 0xFFD9E7FB;
constexpr QRgb kPreviewGrey = 0xFFF2F3F5;
constexpr QRgb kDivider = 0xFFE5E5E5;
constexpr QRgb kCaptionColor = 0xFF555555;

QLabel *fieldLabel(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    QFont f = label->font();
    f.setPixelSize(15);
    label->setFont(f);
    label->setMinimumWidth(90);
    return label;
}

// The callback belongs to the picker from here on. The page's callbacks capture the page, so a
// picker must not outlive it; being its descendants, they do not.
DesktopNumberPicker *picker(int min, int max, int value, std::function<void(int)> onChanged, QWidget *parent)
{
    DesktopNumberPicker::Options o;
    o.minValue = min;
    o.maxValue = max;
    o.value = value;
    o.width = 150;
    o.height = 34;
    o.onChanged = std::move(onChanged);
    return new DesktopNumberPicker(o, parent);
}

// The shape of a label, filled white inside its box.
void paintLabelShape(QPainter &p, const QRectF &box, int shapeKind, qreal radius)
{
    p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.5));
    p.setBrush(Qt::white);
    // Kind 1 is a circle as wide as the shorter side, centred in the box: a 100 by 60 box holds a
    // circle of 60. Kind 2 is an ellipse that fills the box, and any other value falls back to the
    // rounded rectangle.
    if (shapeKind == 1) {
        const qreal side = std::min(box.width(), box.height());
        p.drawEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
    } else if (shapeKind == 2) {
        p.drawEllipse(box);
    } else {
        p.drawRoundedRect(box, radius, radius);
    }
}

// One shape choice of the advanced section.
class ShapeTile : public QWidget {
public:
    ShapeTile(int kind, std::function<void(int)> onPick, QWidget *parent)
        : QWidget(parent), _kind(kind), _onPick(std::move(onPick))
    {
        setFixedSize(60, 40);
        setCursor(Qt::PointingHandCursor);
    }
    // Set from outside by rebuild(), which also asks for the repaint; the tile does not select
    // itself.
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(selected ? QPen(ThemeModelColors::primary_blue_black, 2) : Qt::NoPen);
        p.setBrush(QColor::fromRgba(kLabelBlue));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        paintLabelShape(p, QRectF(rect()).adjusted(8, 6, -8, -6), _kind, 4);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // A tile that is already selected stays silent, which saves a rebuild that would change
        // nothing.
        if (!selected && _onPick)
            _onPick(_kind);
    }

private:
    int _kind;
    std::function<void(int)> _onPick;
};

// One row of labels to scale, with their width and height written beside them.
class CustomCreateRight : public QWidget {
public:
    explicit CustomCreateRight(QWidget *parent) : QWidget(parent)
    {
        setMinimumWidth(360);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(kPreviewGrey));
        setPalette(pal);
    }
    // Plain inputs of paintEvent(), set by rebuild() before it calls update(). The sizes are the
    // last acceptable ones and may differ from what the pickers hold.
    int widthMM = 50, heightMM = 30, columns = 1, gap = 2, shapeKind = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = std::max(1, columns);
        const double g = gap;
        const double ratio = double(heightMM) / std::max(1, widthMM);
        // The label width is what remains after the margins, the gaps and the room for captions.
        // One 50 by 30 label in a 600 by 400 widget first gets 600 - 40 - 8 - 60 = 492 by 295.2.
        // That exceeds the height limit of 240, so it becomes 400 by 240.
        double c = (width() - 40 - 8 - (n - 1) * g - 60) / n;
        double h = c * ratio;
        const double maxH = height() * 3.0 / 5.0;
        if (h > maxH) {
            h = maxH;
            c = h / ratio;
        } else if (h < 32) {
            // A very flat label is drawn at least 32 high. Its width stays as it is, so the
            // preview gives up the true proportions here.
            h = 32;
        }
        // Many columns or wide gaps in a narrow widget can use up the whole width; then only the
        // grey ground shows.
        if (c <= 0)
            return;
        QFont f = font();
        // From six columns on, the smaller font goes with the narrower labels.
        f.setPixelSize(n < 6 ? 14 : 10);
        p.setFont(f);
        // The 16 is the row's margin of 8 on each side. With the 400 by 240 label above, the row
        // is 416 wide and starts at 92, and the label's top is at 80.
        const double total = c * n + (n - 1) * g + 16;
        const double left = (width() - total) / 2;
        const double top = (height() - h) / 2;
        // The row's ground, then each label.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kLabelBlue));
        p.drawRoundedRect(QRectF(left, top - 8, total, h + 16), 5, 5);
        for (int i = 0; i < n; ++i) {
            const QRectF label(left + 8 + i * (c + g), top, c, h);
            paintLabelShape(p, label, shapeKind, std::min(2 * ScreenUtils::mm1OrDefault(), 8.0));
        }
        // Dimension lines of the first label.
        const QRectF first(left + 8, top, c, h);
        // Over the first label with the row ground's margin above and left of it.
        const double inset = n == 1 ? CustomCreateRightLineView::kSingleLabelInset : 0;
        p.save();
        p.translate(left, top - 8);
        // The origin has moved to the corner of the row's ground, so the size passed here covers
        // the left margin and one label, plus the inset when that label is the only one.
        CustomCreateRightLineView(inset).paint(p, QSizeF(8 + c + inset, h + 16));
        p.restore();
        p.setPen(QColor::fromRgba(kCaptionColor));
        const QString widthCaption = QString::number(widthMM) + QStringLiteral(" mm");
        const QString heightCaption = QString::number(heightMM) + QStringLiteral(" mm");
        // A patch in the colour of the widget's ground clears the middle of the line, so the
        // caption stays readable on top of it.
        p.fillRect(QRectF(first.center().x() - 34, top - 32, 68, 20), QColor::fromRgba(kPreviewGrey));
        p.drawText(QRectF(first.center().x() - 50, top - 32, 100, 20), Qt::AlignCenter, widthCaption);
        p.save();
        // The height caption is drawn around a turned origin left of the row, so its rectangles
        // are centred on 0 and its text runs downwards.
        p.translate(left - 22, first.center().y());
        p.rotate(90);
        p.fillRect(QRectF(-34, -10, 68, 20), QColor::fromRgba(kPreviewGrey));
        p.drawText(QRectF(-50, -10, 100, 20), Qt::AlignCenter, heightCaption);
        p.restore();
    }
};

// The background thumbnail: the picture turned by its quarter turns, or a plus.
class BackgroundThumb : public QWidget {
public:
    BackgroundThumb(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setFixedSize(50, 50);
        setCursor(Qt::PointingHandCursor);
    }
    // The old picture is dropped first, so no path, a missing file and a failed decode all end in
    // the plus sign. The name hides QWidget::show() for calls made through a BackgroundThumb.
    void show(const std::optional<QString> &path, int rotation)
    {
        _picture = QImage();
        if (path) {
            const Result<QString> file = FileUtils::getFile(*path);
            if (file && QFileInfo::exists(*file)) {
                // Decoded at device pixels to stay sharp on dense screens: at a ratio of 2 the
                // picture may be up to 88 pixels on a side. The paint code scales it back to 44
                // logical ones.
                const double side = kPictureSide * devicePixelRatioF();
                const Result<QImage> image = PictureReader::decode(*file, QSize(int(side), int(side)), Qt::KeepAspectRatio);
                _picture = image ? *image : QImage();
            }
        }
        // Whole quarter turns only: 270 gives 3, and an angle between two quarter turns is cut
        // down to the lower one in size.
        _quarterTurns = rotation / 90;
        update();
    }
    bool showsPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setPen(QPen(QColor(0xD5, 0xD5, 0xD5), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (_picture.isNull()) {
            p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = QRectF(rect()).center();
            p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
            p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
            return;
        }
        p.translate(QRectF(rect()).center());
        p.rotate(90.0 * _quarterTurns);
        // The picture is fitted before the turn and drawn around the centre. An 88 by 44 picture
        // becomes 44 by 22, and at a quarter turn it still lies within the 44 pixel square.
        QSizeF s = QSizeF(_picture.size()).scaled(QSizeF(kPictureSide, kPictureSide), Qt::KeepAspectRatio);
        p.drawImage(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()), _picture);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the thumbnail cancels the tap.
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    static constexpr int kPictureSide = 44;
    std::function<void()> _onTap;
    QImage _picture;
    int _quarterTurns = 0;
};

} // namespace

// All four keys must be present with the right type, otherwise there is no preset. Further keys
// are ignored.
std::optional<TemplateInfo> TemplateInfo::fromJson(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    auto intOf = [&map](const char *key) -> std::optional<int> {
        const auto it = map.find(key);
        // Only whole JSON numbers pass: 50 is taken, while 50.0 and "50" are not.
        if (it == map.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<int>();
    };
    const auto width = intOf("width");
    const auto height = intOf("height");
    const auto paperType = intOf("paperType");
    const auto name = map.find("name");
    if (!width || !height || !paperType || name == map.end() || !name->is_string())
        return std::nullopt;
    return TemplateInfo{*width, *height, *paperType, fromStd(name->get<std::string>())};
}

// Writes exactly the keys that fromJson() demands; a field added to one of them has to be added to
// the other.
Json TemplateInfo::toJson() const
{
    Json j = Json::object();
    j["width"] = width;
    j["height"] = height;
    j["paperType"] = paperType;
    j["name"] = toStd(name);
    return j;
}

// With a set the page edits it in place, so the set must outlive the page. With null it creates a
// set of its own. The rest of the class works through _set and asks isEditing() only where the two
// cases differ.
CreateTemplatePage::CreateTemplatePage(TemplateSet *editedSet, QWidget *parent)
    : QWidget(parent), _edited(editedSet), _defaultName(I18n::tr(QStringLiteral("titleNewModule")))
{
    if (_edited) {
        _set = _edited;
        _widthMM = _set->width / kDotsPerMM;
        _heightMM = _set->height / kDotsPerMM;
        if (!_set->templates.empty()) {
            // The page reads and writes the layout of the first template only.
            const Template &t = _set->templates.front();
            _columns = t.colNum;
            _columnGapMM = t.colMargin / kDotsPerMM;
            _yOffsetMM = t.topOffset / kDotsPerMM;
            _xOffsetMM = t.leftOffset / kDotsPerMM;
            _shapeKind = t.shapeType;
        }
        _templateName = _set->name;
        readBackground();
    } else {
        const qint64 now = TimeUtils::currentTimeMillis();
        _own = TemplateSet::create(now, _defaultName, _widthMM * kDotsPerMM, _heightMM * kDotsPerMM, now, now);
        // _set points into _own here, so _own must keep its value for as long as the page lives.
        _set = &*_own;
    }
    // The preview has its own copies of size and column count, so a value that is refused or still
    // being typed does not distort the drawing.
    _previewWidthMM = _widthMM;
    _previewHeightMM = _heightMM;
    _previewColumns = _columns;

    auto *split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto *left = new QWidget(this);
    left->setMinimumWidth(440);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(22);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(I18n::tr(QStringLiteral("templateName")) + QStringLiteral("："), left);
    QFont nf = nameLabel->font();
    nf.setPixelSize(15);
    nameLabel->setFont(nf);
    _nameField = new QLineEdit(left);
    CharacterLimit::apply(_nameField, kNameMaxLength);
    // The default name shows as a hint in an empty field, and onCreateTemplate() puts it in when
    // the name is left empty.
    _nameField->setPlaceholderText(_defaultName);
    _nameField->setText(_templateName);
    _nameField->setFixedHeight(36);
    _nameField->setStyleSheet(QStringLiteral("QLineEdit { font-size: 15px; border: 1px solid #D5D5D5;"
                                             " border-radius: 4px; padding: 0 8px; background: white; }"));
    // Typing a name needs no rebuild(), since neither the preview nor the other widgets show it.
    connect(_nameField, &QLineEdit::textChanged, this, [this](const QString &text) { _templateName = text; });
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(_nameField, 1);
    column->addLayout(nameRow);

    // Label size with the remembered sizes.
    auto *sizeBody = new QWidget;
    auto *sizeGrid = new QGridLayout(sizeBody);
    sizeGrid->setContentsMargins(0, 0, 0, 0);
    sizeGrid->setVerticalSpacing(12);
    // A width out of range is still stored, so that the picker shows it and onCreateTemplate() can
    // refuse it. The preview keeps the last width that was in range.
    _widthPicker = picker(kMinSideMM, kMaxSideMM, _widthMM, [this](int v) {
        _widthMM = v;
        if (v < kMinSideMM || v > kMaxSideMM)
            toast(I18n::tr(QStringLiteral("toastTemplateWidth")) + rangeText(), 0);
        else
            _previewWidthMM = v;
        rebuild();
    }, sizeBody);
    // Works like the width: the field takes what was entered, the preview only what is in range.
    _heightPicker = picker(kMinSideMM, kMaxSideMM, _heightMM, [this](int v) {
        _heightMM = v;
        if (v < kMinSideMM || v > kMaxSideMM)
            toast(I18n::tr(QStringLiteral("toastTemplateHeight")) + rangeText(), 0);
        else
            _previewHeightMM = v;
        rebuild();
    }, sizeBody);
    sizeGrid->addWidget(fieldLabel(QStringLiteral("templateWidthS"), sizeBody), 0, 0);
    sizeGrid->addWidget(_widthPicker, 0, 1);
    sizeGrid->addWidget(fieldLabel(QStringLiteral("templateHeightS"), sizeBody), 1, 0);
    sizeGrid->addWidget(_heightPicker, 1, 1);
    sizeGrid->setColumnStretch(2, 1);
    _chips = new QWidget(sizeBody);
    _chipRow = new QHBoxLayout(_chips);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(8);
    sizeGrid->addWidget(_chips, 2, 0, 1, 3);
    _sizeSection = new CustomHiddenWidget(I18n::tr(QStringLiteral("templateSet")), sizeBody, _sizeExpanded,
                                          [this](bool open) {
                                              _sizeExpanded = open;
                                              rebuild();
                                          });
    column->addWidget(_sizeSection);

    auto *columnsBody = new QWidget;
    auto *columnsGrid = new QGridLayout(columnsBody);
    columnsGrid->setContentsMargins(0, 0, 0, 0);
    columnsGrid->setVerticalSpacing(12);
    // A count of 0 is kept in _columns and refused on confirm, while the preview goes on with the
    // last positive count.
    _columnsPicker = picker(1, kMaxColumns, _columns, [this](int v) {
        _columns = v;
        if (v > 0)
            _previewColumns = v;
        rebuild();
    }, columnsBody);
    columnsGrid->addWidget(fieldLabel(QStringLiteral("columnNum"), columnsBody), 0, 0);
    columnsGrid->addWidget(_columnsPicker, 0, 1);
    // Label and picker share one widget so that rebuild() can hide both at once while there is a
    // single column.
    _gapRow = new QWidget(columnsBody);
    auto *gapLayout = new QHBoxLayout(_gapRow);
    gapLayout->setContentsMargins(0, 0, 0, 0);
    _gapPicker = picker(0, kMaxGapMM, _columnGapMM, [this](int v) {
        _columnGapMM = v;
        rebuild();
    }, _gapRow);
    auto *gapLabel = fieldLabel(QStringLiteral("columnSpacing"), _gapRow);
    gapLayout->addWidget(gapLabel);
    gapLayout->addWidget(_gapPicker);
    gapLayout->addStretch(1);
    columnsGrid->addWidget(_gapRow, 1, 0, 1, 3);
    columnsGrid->setColumnStretch(2, 1);
    _columnsSection = new CustomHiddenWidget(I18n::tr(QStringLiteral("columnSet")), columnsBody, _columnsExpanded,
                                             [this](bool open) {
                                                 _columnsExpanded = open;
                                                 rebuild();
                                             });
    column->addWidget(_columnsSection);

    auto *offsetBody = new QWidget;
    auto *offsetGrid = new QGridLayout(offsetBody);
    offsetGrid->setContentsMargins(0, 0, 0, 0);
    offsetGrid->setVerticalSpacing(12);
    // Unlike the sizes, a refused offset is not stored: the rebuild() that follows gives the
    // picker the previous value again.
    _xOffsetPicker = picker(-kMaxOffsetMM, kMaxOffsetMM, _xOffsetMM, [this](int v) {
        if (offsetAccepted(v, v, _yOffsetMM))
            _xOffsetMM = v;
        rebuild();
    }, offsetBody);
    // The new vertical offset is checked together with the horizontal one in force, because
    // offsetAccepted() judges the page in both directions.
    _yOffsetPicker = picker(-kMaxOffsetMM, kMaxOffsetMM, _yOffsetMM, [this](int v) {
        if (offsetAccepted(v, _xOffsetMM, v))
            _yOffsetMM = v;
        rebuild();
    }, offsetBody);
    offsetGrid->addWidget(fieldLabel(QStringLiteral("xOffset"), offsetBody), 0, 0);
    offsetGrid->addWidget(_xOffsetPicker, 0, 1);
    offsetGrid->addWidget(fieldLabel(QStringLiteral("yOffset"), offsetBody), 1, 0);
    offsetGrid->addWidget(_yOffsetPicker, 1, 1);
    offsetGrid->setColumnStretch(2, 1);
    _offsetSection = new CustomHiddenWidget(I18n::tr(QStringLiteral("offset")), offsetBody, _offsetExpanded,
                                            [this](bool open) {
                                                _offsetExpanded = open;
                                                rebuild();
                                            });
    // A new template shows no offsets, yet rebuild() still updates their pickers; they exist in
    // both cases.
    _offsetSection->setVisible(isEditing());
    column->addWidget(_offsetSection);

    auto *advancedBody = new QWidget;
    auto *advancedGrid = new QGridLayout(advancedBody);
    advancedGrid->setContentsMargins(0, 0, 0, 0);
    advancedGrid->setVerticalSpacing(12);
    auto *advancedRow = new QHBoxLayout;
    advancedRow->setSpacing(10);
    advancedGrid->addWidget(fieldLabel(QStringLiteral("templateShape"), advancedBody), 0, 0);
    // The tiles are added in the order of their kinds, and rebuild() relies on the index in
    // _shapeTiles being the kind. The kinds are those that paintLabelShape() tells apart.
    for (int kind = 0; kind < 3; ++kind) {
        auto *tile = new ShapeTile(kind, [this](int k) { setShapeKind(k); }, advancedBody);
        _shapeTiles << tile;
        advancedRow->addWidget(tile);
    }
    advancedRow->addStretch(1);
    advancedGrid->addLayout(advancedRow, 0, 1);
    advancedGrid->addWidget(fieldLabel(QStringLiteral("addBackground"), advancedBody), 1, 0);
    _backgroundThumb = new BackgroundThumb([this] { openBackgroundPage(); }, advancedBody);
    advancedGrid->addWidget(_backgroundThumb, 1, 1, Qt::AlignLeft);
    advancedGrid->setColumnStretch(2, 1);
    _advancedSection = new CustomHiddenWidget(I18n::tr(QStringLiteral("titlePrintAdvancedSet")), advancedBody,
                                              _advancedExpanded, [this](bool open) {
                                                  _advancedExpanded = open;
                                                  rebuild();
                                              });
    column->addWidget(_advancedSection);
    column->addStretch(1);

    _button = new QPushButton(I18n::tr(isEditing() ? QStringLiteral("save") : QStringLiteral("buttonTemplateNew")),
                              left);
    _button->setFixedHeight(45);
    // A click leaves the field being typed in as it is, so the button checks what was typed.
    _button->setFocusPolicy(Qt::TabFocus);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 16px;"
                                          " border: none; border-radius: 6px; }"
                                          "QPushButton:hover { background: %2; }")
                               .arg(ThemeModelColors::primary_blue_black.name(),
                                    ThemeModelColors::primary_blue_black.darker(110).name()));
    // confirm() is also reached with Enter through keyPressEvent(), so what has to happen on
    // saving belongs there and not in this connection.
    connect(_button, &QPushButton::clicked, this, &CreateTemplatePage::confirm);
    column->addWidget(_button);

    split->addWidget(left, 1);
    auto *divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, QColor::fromRgba(kDivider));
    divider->setPalette(dp);
    split->addWidget(divider);
    _preview = new CustomCreateRight(this);
    split->addWidget(_preview, 1);

    // These two come last: rebuild() uses the sections, pickers, tiles and preview without null
    // checks, and it makes the preset chips from the list that loadPresets() fills.
    loadPresets();
    rebuild();
}

// The presets are saved however the page ends, so a preset deleted from its menu stays deleted
// even when the dialog is cancelled. Only the shown ones are written; those cut off by
// loadPresets() are dropped from the store.
CreateTemplatePage::~CreateTemplatePage()
{
    Json list = Json::array();
    for (const TemplateInfo &preset : _shownPresets)
        list.push_back(preset.toJson());
    SpUtils::saveCreateTemplates(QString::fromUtf8(dumpJson(list)));
}

QString CreateTemplatePage::rangeText() const
{
    return QString::number(kMinSideMM) + QStringLiteral("~") + QString::number(kMaxSideMM);
}

QWidget *CreateTemplatePage::offsetSection() const { return _offsetSection; }

void CreateTemplatePage::loadPresets()
{
    const std::optional<QString> stored = SpUtils::getCreateTemplates();
    // Nothing stored yet means that both lists stay empty and no chips appear.
    if (!stored)
        return;
    const Result<Json> json = parseJson(stored->toUtf8());
    // A stored value that is no list of presets is ignored and rewritten on close.
    if (json && json->is_array()) {
        for (const Json &entry : *json) {
            const std::optional<TemplateInfo> preset = TemplateInfo::fromJson(entry);
            // Entries that cannot be read and repeats of an earlier one are skipped one by one,
            // without losing the rest of the list.
            if (preset && std::find(_allPresets.begin(), _allPresets.end(), *preset) == _allPresets.end())
                _allPresets.push_back(*preset);
        }
    }
    // Takes the first kShownPresets, or all of them when there are fewer. As confirm() puts the
    // latest at the front, the oldest fall away.
    _shownPresets.assign(_allPresets.begin(),
                         _allPresets.begin() + std::min<size_t>(_allPresets.size(), kShownPresets));
}

void CreateTemplatePage::readBackground()
{
    // Reset first, so that each early return below means no background, also after one has been
    // removed on the background page.
    _backgroundPath.reset();
    _backgroundRotation = 0;
    if (_set->templates.empty() || _set->templates.front().elements.empty())
        return;
    const TElement &first = _set->templates.front().elements.front();
    // A background counts only as the very first element of the first template; further down it is
    // not looked for.
    if (first.type != int(ElementType::background))
        return;
    Result<ElDataPtr> el = ElData::fromElement(first);
    // The checks run from the outside in, each one guarding the access that follows it.
    if (!el || !(*el)->content.current || !(*el)->content.current->content)
        return;
    _backgroundPath = *(*el)->content.current->content;
    _backgroundRotation = (*el)->style->rotation;
}

void CreateTemplatePage::openBackgroundPage()
{
    // Checks the input and writes it to the set before the background page receives that set. This
    // also makes sure a first template exists; refused input keeps the page closed.
    if (!onCreateTemplate())
        return;
    EditorFlags::backgroundPageOpen = true;
    QPointer<CreateTemplatePage> self(this);
    showPageDialog(this, I18n::tr(QStringLiteral("titleTemplateBackground")), new TemplateBackGroundPage(*_set))
        // No context object: the flag is cleared even when this page is gone by then.
        .then([self](const QVariant &) {
            EditorFlags::backgroundPageOpen = false;
            if (!self)
                return;
            // The background page works on the set itself, so the path and the rotation are read
            // from there again and not from the dialog's result.
            self->readBackground();
            self->rebuild();
        });
}

// Changes only the list in memory; the destructor stores it. The reference stays valid through
// rebuild() because the chip that holds the preset is deleted later, not at once.
void CreateTemplatePage::removePreset(const TemplateInfo &preset)
{
    const auto it = std::find(_shownPresets.begin(), _shownPresets.end(), preset);
    if (it != _shownPresets.end())
        _shownPresets.erase(it);
    rebuild();
}

void CreateTemplatePage::applyPreset(const TemplateInfo &preset)
{
    // Field and preview are set together, without a range check here. A stored preset out of range
    // is refused by onCreateTemplate().
    _widthMM = _previewWidthMM = preset.width;
    _heightMM = _previewHeightMM = preset.height;
    rebuild();
}

void CreateTemplatePage::setShapeKind(int kind)
{
    _shapeKind = kind;
    rebuild();
}

QList<QPushButton *> CreateTemplatePage::presetChips() const
{
    // The chips are the only buttons directly under _chips, and rebuildChips() detaches the old
    // ones at once, so chips awaiting deletion are not returned.
    return _chips->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void CreateTemplatePage::rebuildChips()
{
    // Taking from index 0 until nothing is left also removes the stretch at the end, which has no
    // widget and needs only its item deleted.
    while (QLayoutItem *item = _chipRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The chip may be the sender of the running call, so it goes later.
            w->hide();
            // Detaching takes the chip out of presetChips() now, while the object itself lives on
            // until control is back in the event loop.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const TemplateInfo &preset : _shownPresets) {
        auto *chip = new QPushButton(QString::number(preset.width) + QStringLiteral(" x ")
                                         + QString::number(preset.height),
                                     _chips);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #333333; font-size: 14px;"
                                           " border: 1px solid #D5D5D5; border-radius: 15px; padding: 0 14px; }"
                                           "QPushButton:hover { border-color: %1; color: %1; }")
                                .arg(ThemeModelColors::primary_blue_black.name()));
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // The preset is captured by value, because confirm() and removePreset() change the list it
        // came from.
        connect(chip, &QPushButton::clicked, this, [this, preset] { applyPreset(preset); });
        connect(chip, &QPushButton::customContextMenuRequested, this, [this, chip, preset](const QPoint &at) {
            QMenu menu(chip);
            QAction *remove = menu.addAction(I18n::tr(QStringLiteral("delete")));
            // exec() waits for the choice and returns null when the menu is dismissed, which
            // matches no action, so the preset stays.
            if (menu.exec(chip->mapToGlobal(at)) == remove)
                removePreset(preset);
        });
        _chipRow->addWidget(chip);
    }
    // The stretch takes up the spare width and keeps the chips together on the left.
    _chipRow->addStretch(1);
}

// The one way from the fields to the widgets. Code that changes a field shown on the page calls
// this afterwards; it changes no field itself and does not touch the set.
void CreateTemplatePage::rebuild()
{
    _sizeSection->setExpanded(_sizeExpanded);
    _columnsSection->setExpanded(_columnsExpanded);
    _offsetSection->setExpanded(_offsetExpanded);
    _advancedSection->setExpanded(_advancedExpanded);
    _widthPicker->rebuild(_widthMM);
    _heightPicker->rebuild(_heightMM);
    _columnsPicker->rebuild(_columns);
    _gapPicker->rebuild(_columnGapMM);
    _xOffsetPicker->rebuild(_xOffsetMM);
    _yOffsetPicker->rebuild(_yOffsetMM);
    _gapRow->setVisible(_columns > 1);
    for (int i = 0; i < _shapeTiles.size(); ++i) {
        // A shape kind outside the tiles' range leaves all tiles unselected, while the preview
        // draws it as a rounded rectangle.
        static_cast<ShapeTile *>(_shapeTiles[i])->selected = i == _shapeKind;
        _shapeTiles[i]->update();
    }
    rebuildChips();
    static_cast<BackgroundThumb *>(_backgroundThumb)->show(_backgroundPath, _backgroundRotation);
    auto *preview = static_cast<CustomCreateRight *>(_preview);
    // The preview takes its own size and column copies, but the gap and the shape straight from
    // the fields, since their handlers refuse no value.
    preview->widthMM = _previewWidthMM;
    preview->heightMM = _previewHeightMM;
    preview->columns = _previewColumns;
    preview->gap = _columnGapMM;
    preview->shapeKind = _shapeKind;
    preview->update();
}

bool CreateTemplatePage::offsetsLeavePage(int xOffsetMM, int yOffsetMM) const
{
    // The printed page is the row of labels moved by the offsets: a negative offset as
    // large as the row leaves it no size.
    const int columns = std::max(1, _columns);
    // Three columns of 50 mm with gaps of 2 mm make a row of 154 mm. By this test an offset of
    // -153 still leaves 1 mm and passes, while -154 does not. A column count of 0 is treated as 1
    // here, since the count is checked elsewhere.
    const int rowMM = columns * _widthMM + (columns - 1) * _columnGapMM;
    return rowMM + xOffsetMM > 0 && _heightMM + yOffsetMM > 0;
}

// mm is the offset just changed, and the other two are the pair as it would be with that change.
// The range comes first, so a value that breaks both rules brings up only the range message.
bool CreateTemplatePage::offsetAccepted(int mm, int xOffsetMM, int yOffsetMM) const
{
    if (mm < -kMaxOffsetMM || mm > kMaxOffsetMM) {
        toast(I18n::tr(QStringLiteral("toastTemplateOffset")) + QString::number(-kMaxOffsetMM) + QLatin1Char('~')
              + QString::number(kMaxOffsetMM));
        return false;
    }
    if (!offsetsLeavePage(xOffsetMM, yOffsetMM)) {
        toast(I18n::tr(QStringLiteral("printOffsetNoPage")));
        return false;
    }
    return true;
}

// Checks everything before writing anything, so a refusal leaves the set untouched and returns
// false. On success the fields are in the set, but nothing is announced or closed; that is up to
// confirm().
bool CreateTemplatePage::onCreateTemplate()
{
    // Editing is passed along because the name is judged differently for an existing set; the test
    // sees it as typed, before an empty one is replaced below.
    if (!FileUtils::fileNameIsValid(_templateName, isEditing())) {
        kLog(QStringLiteral("文件名不符合规范"));
        return false;
    }
    if (_widthMM < kMinSideMM || _widthMM > kMaxSideMM) {
        toast(I18n::tr(QStringLiteral("toastTemplateWidth")) + rangeText(), -1);
        return false;
    }
    if (_heightMM < kMinSideMM || _heightMM > kMaxSideMM) {
        toast(I18n::tr(QStringLiteral("toastTemplateHeight")) + rangeText(), -1);
        return false;
    }
    if (_columns <= 0) {
        toast(I18n::tr(QStringLiteral("toastTemplateColNumError")), -1);
        return false;
    }
    // Checked again although the offset pickers did so already: a smaller size or fewer columns
    // chosen since then can leave the same offsets without a page.
    if (!offsetsLeavePage(_xOffsetMM, _yOffsetMM)) {
        toast(I18n::tr(QStringLiteral("printOffsetNoPage")), -1);
        return false;
    }
    if (_templateName.isEmpty())
        _templateName = _defaultName;
    _set->name = _templateName;
    _set->width = _widthMM * kDotsPerMM;
    _set->height = _heightMM * kDotsPerMM;
    // Only an empty set gets a new template. An existing one keeps its elements, as just its size
    // and layout values are overwritten below.
    if (_set->templates.empty())
        _set->templates.push_back(Template::create(_set->id, _set->width, _set->height, _set->tmCreate, _set->tmUpdate));
    Template &t = _set->templates.front();
    t.width = _set->width;
    t.height = _set->height;
    t.shapeType = _shapeKind;
    t.colNum = _columns;
    // Gap and offsets go back to dots like the sizes, so 2 mm is stored as 16; the column count
    // and the shape kind have no unit.
    t.colMargin = _columnGapMM * kDotsPerMM;
    t.topOffset = _yOffsetMM * kDotsPerMM;
    t.leftOffset = _xOffsetMM * kDotsPerMM;
    return true;
}

void CreateTemplatePage::confirm()
{
    if (!onCreateTemplate())
        return;
    // Built after onCreateTemplate(), which has by then put the checked size into the set and the
    // default name in place of an empty one.
    const TemplateInfo preset{_set->getWidthInMM(), _set->getHeightInMM(), 0, _templateName};
    const auto it = std::find(_shownPresets.begin(), _shownPresets.end(), preset);
    // Removing the equal preset before inserting moves it to the front instead of listing it
    // twice. The list can thus grow one past kShownPresets, and loadPresets() trims it the next
    // time.
    if (it != _shownPresets.end())
        _shownPresets.erase(it);
    _shownPresets.insert(_shownPresets.begin(), preset);
    // The event and the dialog's result get a copy of their own, independent of _set, which for a
    // new template lives inside this page.
    const TemplateSet result = *_set;
    // Only a new set is announced by event. After an edit the caller has the changed set already,
    // along with the dialog's result.
    if (!isEditing())
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(result)));
    closeDialogOf(this, QVariant::fromValue(result));
}

void CreateTemplatePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once, when the dialog shows: the name is what a user types first.
    if (_nameFocused)
        return;
    // Set before the timer runs, so hiding and showing the page again neither moves the focus nor
    // selects the name a second time.
    _nameFocused = true;
    // Waits until the show event has been dealt with, so the focus is set on a visible field. The
    // page is the timer's context, so destroying it cancels the call.
    QTimer::singleShot(0, this, [this] {
        _nameField->setFocus(Qt::OtherFocusReason);
        _nameField->selectAll();
    });
}

void CreateTemplatePage::keyPressEvent(QKeyEvent *event)
{
    // Both Enter keys confirm like the button. Repeats from a key held down are passed on, so one
    // long press confirms once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}
