/*
 * Builds a short form for a template's name and label size, and turns a confirmed form into a
 * TemplateSet. The button calls confirm(), which checks the name and then both sides, stopping at
 * the first failure with a toast and leaving the page open. A set that passes goes first to the
 * sink shared by all pages, then to closeDialogOf() as the dialog's result.
 */
#include "CreatePage.h"

#include "CharacterLimit.h"
#include "DesktopNumberPicker.h"
#include "Dialogs.h"
#include "ThemeModelColors.h"
#include "Toast.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultWidthMM = 40;
constexpr int kDefaultHeightMM = 30;
constexpr int kMaxSideMM = 1000;

// The function-local static is built on first use, so the sink can be set at any point of
// start-up.
CreatePage::CreatedSink &createdSink()
{
    static CreatePage::CreatedSink sink;
    return sink;
}

// The kit's whole-number field, as every size field of the application takes it.
DesktopNumberPicker *sizeField(int value, QWidget *parent)
{
    DesktopNumberPicker::Options o;
    o.minValue = 1;
    o.maxValue = kMaxSideMM;
    o.value = value;
    o.width = 200;
    o.height = 36;
    o.textStyle = KTextStyle(QColor::fromRgba(0xFF1A1A1A), 15);
    return new DesktopNumberPicker(o, parent);
}
} // namespace

CreatePage::CreatePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("createPage"));
    setStyleSheet(QStringLiteral(
        "QLabel { color: #1A1A1A; font-size: 15px; }"
        "QLineEdit { font-size: 15px; color: #1A1A1A; background: white;"
        " border: 1px solid #D5D5D5; border-radius: 4px; padding: 6px 8px; }"
        "QLineEdit:focus { border: 1px solid %1; }")
                      .arg(ThemeModelColors::primary_blue_black.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(60, 40, 60, 30);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(14);
    _name = new QLineEdit(this);
    CharacterLimit::apply(_name, RenameDialogContent::kDefaultMaxLength);
    _name->setMinimumSize(360, 36);
    _name->setPlaceholderText(I18n::tr(QStringLiteral("msgContentInputHint")));
    _width = sizeField(kDefaultWidthMM, this);
    _height = sizeField(kDefaultHeightMM, this);
    form->addRow(I18n::tr(QStringLiteral("templateName")), _name);
    form->addRow(I18n::tr(QStringLiteral("labelWidth")), _width);
    form->addRow(I18n::tr(QStringLiteral("labelHeight")), _height);
    column->addLayout(form);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new DialogTextButton(true, I18n::tr(QStringLiteral("buttonSure")),
                                        [this] { confirm(); }, this));
    column->addLayout(row);
}

void CreatePage::setCreatedSink(CreatedSink sink) { createdSink() = std::move(sink); }

void CreatePage::confirm()
{
    // Trimming comes before the test, so a name of blanks alone counts as empty and the set gets
    // the name without its outer blanks.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        toast(I18n::tr(QStringLiteral("msgContentInputHint")), -1);
        return;
    }
    // Repeats the bounds given to the pickers, so that no side outside 1 to 1000 reaches the
    // multiplication below.
    for (const DesktopNumberPicker *side : {_width, _height})
        if (side->value() < 1 || side->value() > kMaxSideMM) {
            toast(I18n::tr(QStringLiteral("toastNumberRange"), {QStringLiteral("1"), QString::number(kMaxSideMM)}), -1);
            return;
        }
    // Read once, so that the three arguments taking it below are equal.
    const qint64 now = TimeUtils::currentTimeMillis();
    const int dotsPerMM = TemplateUtils::printMMToPx();
    // The set is sized in dots, not millimetres: at 8 dots per millimetre, the default 40 x 30
    // would become 320 x 240.
    const TemplateSet set = TemplateSet::create(now, name, _width->value() * dotsPerMM,
                                                _height->value() * dotsPerMM, now, now);
    // An empty sink must not be called, as std::function would throw; without one the dialog still
    // closes with its set.
    if (const auto &sink = createdSink())
        sink(set);
    closeDialogOf(this, QVariant::fromValue(set));
}
