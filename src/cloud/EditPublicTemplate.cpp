/*
 * Builds the two-column form, with the thumbnail and the label's size on the left and the name,
 * category and purchase link on the right. Edits stay in the input widgets and in the two chosen
 * category positions, while _template keeps the last saved values. editedRecord() merges both into
 * a new record, and save() sends that record. Only a successful reply writes the edited fields
 * back to _template, passes it to the saved callback and closes the page, in that order.
 */
#include "EditPublicTemplate.h"

#include "PublicTemplateTypeDialog.h"
#include "TemplateRequest.h"

#include "appservices/LaunchLink.h"
#include "model/I18n.h"
#include "ui/CharacterLimit.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/ModalLayer.h"
#include "ui/PlainTextBox.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kThumbnailHeight = 400;

QLabel *fieldTitle(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    label->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px; font-weight: 600;"));
    return label;
}

// The category row: "group / type" and a forward arrow; a tap opens the chooser.
class TapRow : public QWidget {
public:
    // The row is a plain QWidget, so it needs WA_StyledBackground for the style sheet to paint its
    // box. The rule is tied to the object name, which keeps the border off the labels inside.
    TapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("categoryRow"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#categoryRow { background: white; border: 1px solid #DDDDDD; border-radius: 4px; }"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts as a tap only while the pointer is still over the row, so sliding off
        // before letting go cancels it.
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

EditPublicTemplate::EditPublicTemplate(const NetTemplate &templ, std::function<void(const NetTemplate &)> onSaved,
                                       QWidget *parent)
    : KState(parent), _template(templ), _onSaved(std::move(onSaved))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F5F5));
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(24);

    auto *left = new QVBoxLayout;
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("thumbnailFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#thumbnailFrame { border: 1px solid #DDDDDD; background: white; }"));
    frame->setFixedHeight(kThumbnailHeight);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(new CacheWebImage(templ.thumbnail, CacheWebImage::Fit::contain, -1, frame));
    left->addWidget(frame);
    // The record's width and height count eight units to a millimetre, so 400 by 240 is shown as
    // 50mm x 30mm.
    const QString millimetres = QString::number(templ.width / 8) + QStringLiteral("mm x ") +
                                QString::number(templ.height / 8) + QStringLiteral("mm");
    auto *size = new QLabel(I18n::tr(QStringLiteral("templateSize")) + QStringLiteral("：") + millimetres, this);
    size->setObjectName(QStringLiteral("sizeText"));
    left->addWidget(size);
    left->addStretch(1);
    row->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(fieldTitle(QStringLiteral("templateName"), this));
    _name = new QLineEdit(this);
    CharacterLimit::apply(_name, kNameMaxLength);
    _name->setPlaceholderText(I18n::tr(QStringLiteral("enterLabelName")));
    _name->setText(templ.name);
    right->addWidget(_name);

    right->addWidget(fieldTitle(QStringLiteral("category"), this));
    _categoryRow = new TapRow([this] { openCategoryDialog(); }, this);
    auto *categoryLayout = new QHBoxLayout(_categoryRow);
    _categoryText = new QLabel(_categoryRow);
    // Group and type names are data, so any markup in them is shown as typed and not rendered.
    _categoryText->setTextFormat(Qt::PlainText);
    categoryLayout->addWidget(_categoryText, 1);
    categoryLayout->addWidget(new QLabel(QStringLiteral("›"), _categoryRow));
    _categoryRow->setFixedHeight(40);
    right->addWidget(_categoryRow);

    right->addWidget(fieldTitle(QStringLiteral("purchaseLink"), this));
    auto *linkRow = new QHBoxLayout;
    _link = new PlainTextBox(this);
    _link->setPlaceholderText(I18n::tr(QStringLiteral("purchaseLinkHint")));
    // A record without a link starts with an empty box.
    _link->setPlainText(templ.purchaseLink.value_or(QString()));
    // Room for three lines of text in the box's own font, plus 14 pixels around them.
    _link->setFixedHeight(3 * _link->fontMetrics().lineSpacing() + 14);
    linkRow->addWidget(_link, 1);
    linkRow->addWidget(new DialogTextButton(true, I18n::tr(QStringLiteral("buttonTest")), [this] { testLink(); }, this));
    right->addLayout(linkRow);
    right->addStretch(1);
    auto *saveButton = new DialogTextButton(true, I18n::tr(QStringLiteral("save")), [this] { save(); }, this);
    saveButton->setFixedHeight(45);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    right->addWidget(saveButton);
    row->addLayout(right, 1);

    // The names of the record's own category.
    if (const auto &groups = CloudCaches::publicGroupList())
        for (const ListGroupEntity &g : *groups)
            if (g.id == templ.group) {
                // The sub type is searched only inside the matching group, so an equal type id in
                // another group cannot supply the name. Without cached groups, or without a match,
                // both names stay empty and the row shows just the slash.
                _groupName = g.name;
                if (g.subList)
                    for (const SubList &s : *g.subList)
                        if (s.id == templ.type)
                            _typeName = s.name;
            }
    updateCategoryText();
}

void EditPublicTemplate::updateCategoryText()
{
    _categoryText->setText(_groupName + QStringLiteral(" / ") + _typeName);
}

void EditPublicTemplate::openCategoryDialog()
{
    // With no cached categories there is nothing to choose from, so the tap has no effect.
    if (!CloudCaches::publicGroupList() || CloudCaches::publicGroupList()->isEmpty())
        return;
    // The chooser's callback closes the chooser: a new group closes it with that group's
    // first sub type.
    auto layer = std::make_shared<QPointer<QWidget>>();
    // The callback needs the chooser's pointer, which does not exist until the constructor
    // returns. Both therefore share a holder that is filled on the next step. It is a QPointer, so
    // it reads as null once the chooser is gone, and the close is then skipped while the choice
    // still counts.
    auto *chooser = new PublicTemplateTypeDialog([this, layer](int g, int t) {
        if (*layer)
            closeDialogOf(layer->data());
        chooseCategory(g, t);
    });
    *layer = chooser;
    AlertDialogOptions options;
    options.isSingleButton = true;
    options.rightButtonText = I18n::tr(QStringLiteral("cancel"));
    // Cancel changes nothing, because a choice reaches the form only through the chooser's
    // callback.
    options.rightButtonCallBack = [] {};
    showAlertDialog(this, I18n::tr(QStringLiteral("selectUploadCategory")), chooser, options);
}

void EditPublicTemplate::chooseCategory(int groupIndex, int typeIndex)
{
    const auto &groups = CloudCaches::publicGroupList();
    // The positions count within the cached group list, so a missing list or a group outside it
    // leaves the earlier choice untouched. A sub type position outside the group's list is
    // accepted and gives an empty type name, as for a group without sub types.
    if (!groups || groupIndex < 0 || groupIndex >= groups->size())
        return;
    const ListGroupEntity &g = groups->at(groupIndex);
    _groupName = g.name;
    _typeName = g.subList && typeIndex >= 0 && typeIndex < g.subList->size() ? g.subList->at(typeIndex).name : QString();
    // Only the positions and the shown names change here. The ids that go to the service are
    // worked out from them in editedRecord().
    _chosenGroupIndex = groupIndex;
    _chosenTypeIndex = typeIndex;
    updateCategoryText();
}

NetTemplate EditPublicTemplate::editedRecord() const
{
    // The edits go into a copy, so _template is untouched if the request fails. The copy is made
    // by way of JSON, with a direct copy as the fallback when the JSON cannot be read back.
    Result<NetTemplate> copy = NetTemplate::fromJson(_template.toJson());
    NetTemplate edited = copy ? *copy : _template;
    edited.name = _name->text();
    // An emptied box gives an empty string here, not an absent link.
    edited.purchaseLink = _link->toPlainText();
    // If no category was chosen, or no ids are found for the choice, the record keeps its own
    // group and type.
    if (_chosenGroupIndex) {
        // A group without sub types lists its templates under the sub type 0.
        if (const auto ids = PublicTemplateTypeDialog::categoryIds(*_chosenGroupIndex, _chosenTypeIndex.value_or(0))) {
            edited.group = ids->first;
            edited.type = ids->second;
        }
    }
    return edited;
}

void EditPublicTemplate::testLink()
{
    const QString link = _link->toPlainText().trimmed();
    if (link.isEmpty()) {
        toast(I18n::tr(QStringLiteral("vendor.hintLink")), 0);
        return;
    }
    // The order matters: openWebLink() runs only for text classified as a web link. Any other kind
    // and a failed opening end in the same message.
    if (LaunchLink::classify(link) != LaunchLink::Kind::web || !LaunchLink::openWebLink(link))
        toast(I18n::tr(QStringLiteral("vendor.linkCannotOpen")), -1);
}

void EditPublicTemplate::save()
{
    // The reply handler holds this snapshot, so the values written back are those that were sent,
    // even if the user goes on typing while the request runs.
    const NetTemplate edited = editedRecord();
    const Ref self = ref();
    TemplateRequest::editPublicTemplate(
        edited,
        [self, edited](const Json &) {
            // The result is announced even when the page has closed meanwhile. Everything after
            // the mounted check needs the page itself.
            toast(I18n::tr(QStringLiteral("editSuccess")), 1);
            auto *page = static_cast<EditPublicTemplate *>(self.get());
            if (!self.mounted() || !page)
                return;
            // Only the four fields this form can edit are taken over; the rest of _template stays
            // as it was.
            page->_template.name = edited.name;
            page->_template.purchaseLink = edited.purchaseLink;
            page->_template.group = edited.group;
            page->_template.type = edited.type;
            // The callback runs before the close, while the page and its _template still exist.
            if (page->_onSaved)
                page->_onSaved(page->_template);
            closeDialogOf(page);
        },
        [](int, const QString &message) { toast(message, -1); });
}
