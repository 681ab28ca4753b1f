/*
 * Shows the public templates of one category at a time, picked through two rows of chips. The
 * groups come from a cache shared with other widgets or from the server; init() or
 * refreshCategory() then settles _groupId and _typeId, and getListFromServer() fetches that pair's
 * templates into _templateMap. Chip taps, refresh events, edits and deletions change these fields,
 * and rebuild() derives the chips, the grid and the load state from them. A server answer can come
 * after the page is gone, so the request callbacks that touch the page reach it through a Ref.
 */
#include "PublicTemplatePage.h"

#include "DioManager.h"

#include "EditPublicTemplate.h"
#include "NetTemplateListV1Page.h"
#include "TemplateRequest.h"

#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/Assets.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kPageGround = 0xFFF5F5F5;
constexpr QRgb kChipGrey = 0xFFE8E8E8;
constexpr QRgb kChipGreyText = 0xFF888888;
constexpr int kChipHeight = 32;
// Half of kChipHeight, so the ends of a chip are full half circles.
constexpr int kChipRadius = 16;
constexpr int kChipPadding = 16;

// A rounded category chip; the colours say whether it is the chosen one.
class Chip : public QWidget {
public:
    // Text and colours are fixed for the life of a chip; when the choice moves, rebuild() makes
    // new chips. An empty onTap is allowed and leaves the chip without effect.
    Chip(const QString &text, QColor ground, QColor textColor, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _text(text), _ground(ground), _textColor(textColor), _onTap(std::move(onTap))
    {
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
        // fontMetrics() follows the font set just above, so the order matters: measured earlier,
        // the width would fit another text size. A text 40 px wide gives a chip of 40 + 2 * 16 =
        // 72 px.
        setFixedSize(fontMetrics().horizontalAdvance(text) + 2 * kChipPadding, kChipHeight);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    QString text() const { return _text; }
    QColor ground() const { return _ground; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawRoundedRect(rect(), kChipRadius, kChipRadius);
        p.setPen(_textColor);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release can arrive with the pointer already off the chip; the test lets the user
        // slide away to cancel the tap.
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _text;
    QColor _ground;
    QColor _textColor;
    std::function<void()> _onTap;
};

// Empties a row so that it can be refilled. Hiding comes first because deleteLater() keeps the
// chips alive until control is back in the event loop, and they would show together with their
// successors.
void clearRow(QHBoxLayout *row, QList<QWidget *> &chips)
{
    // A chip may be running its own tap: it goes once the tap has returned.
    for (QWidget *chip : chips) {
        chip->hide();
        chip->deleteLater();
    }
    chips.clear();
    // The items include the stretch that rebuild() adds last. Deleting an item does not delete its
    // widget; deleteLater() above takes care of that.
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
}

} // namespace

PublicTemplatePage::PublicTemplatePage(QWidget *parent) : KState(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPageGround));
    setPalette(pal);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    _groupScroll = new QScrollArea(content);
    _groupScroll->setFrameShape(QFrame::NoFrame);
    _groupScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _groupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _groupScroll->setWidgetResizable(true);
    // 32 + 12 = 44 px: a horizontal scroll bar takes its height from inside the area, so the extra
    // leaves room for it.
    _groupScroll->setFixedHeight(kChipHeight + 12);
    _groupScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *groupStrip = new QWidget;
    _groupRow = new QHBoxLayout(groupStrip);
    _groupRow->setContentsMargins(0, 0, 0, 0);
    _groupRow->setSpacing(10);
    _groupScroll->setWidget(groupStrip);
    column->addWidget(_groupScroll);
    _typeRow = new QHBoxLayout;
    _typeRow->setSpacing(10);
    // The row needs a widget of its own, because rebuild() asks _typeRow->parentWidget() for the
    // parent of each new chip.
    auto *typeStrip = new QWidget(content);
    typeStrip->setFixedHeight(kChipHeight);
    typeStrip->setLayout(_typeRow);
    _typeRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(typeStrip);

    auto *templates = new QWidget(content);
    _templatesStack = new QStackedLayout(templates);
    _emptyView = new QWidget;
    auto *emptyColumn = new QVBoxLayout(_emptyView);
    // One part of stretch above and two below put the notice over the middle: of 300 px to spare,
    // 100 go on top and 200 underneath.
    emptyColumn->addStretch(1);
    auto *emptyPicture = new QLabel(_emptyView);
    const QPixmap noData = assetPixmap(QStringLiteral("images/ic_load_no_data.png"));
    // Without the picture the label stays blank and the text below still shows.
    if (!noData.isNull())
        emptyPicture->setPixmap(noData.scaledToWidth(150, Qt::SmoothTransformation));
    emptyColumn->addWidget(emptyPicture, 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(I18n::tr(QStringLiteral("noContent")), _emptyView);
    emptyText->setStyleSheet(QStringLiteral("color: #666666; font-size: 14px;"));
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    _templatesStack->addWidget(_emptyView);
    // Whether "share" is offered is settled here, once, so netTemplateShare has to be installed
    // before the page is made. The action itself calls whatever function is installed at the time
    // of the tap.
    _grid = new NetTemplateListV1Page(
        {}, [this](const NetTemplate &t) { deletePublicTemplate(t); },
        netTemplateShare ? NetTemplateListV1Page::Action([this](const NetTemplate &t) { netTemplateShare(this, t); })
                         : NetTemplateListV1Page::Action(),
        [this](const NetTemplate &t) { handleEdit(t); });
    _templatesStack->addWidget(_grid);
    column->addWidget(templates, 1);

    _loadView = new PageLoadView(content, PageLoadState::loading, this);
    // Retry starts from the groups, whichever request failed; a good answer then drops the kept
    // lists and returns to the first category through init().
    _loadView->setOnRetry([this] { getGroupsFromServer(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_loadView);

    // Comes after all widgets are built: with cached groups it gets to setState() before
    // returning, and rebuild() uses every one of them.
    getData(false);
    _eventBus = EventBusExt::getDefault().listen<HomePageRefreshEvent>(this, [this](const HomePageRefreshEvent &event) {
        if (event.route != QLatin1String("/template/list"))
            return;
        // An event without a search keeps the previous keyword. One with an empty string replaces
        // it, and isValid() then lets every template through.
        if (event.search)
            _keyword = event.search;
        setState([this] { _pageState = PageLoadState::loading; });
        getData(true);
    });
}

// The dash keeps pairs apart that would run together as plain digits: (1, 23) gives "1-23" and
// (12, 3) gives "12-3".
QString PublicTemplatePage::templateMapKey(int groupId, int typeId)
{
    return QString::number(groupId) + QLatin1Char('-') + QString::number(typeId);
}

// For a template of 50 x 30 mm the keywords "50", "30" and "50x30" match; "30x50" and "50X30"
// match only if the name contains them. The name may match in part, the sizes must match whole.
bool PublicTemplatePage::isValid(const NetTemplate &templ, const std::optional<QString> &keyword)
{
    if (!keyword || keyword->isEmpty())
        return true;
    if (templ.name.toLower().contains(keyword->toLower()))
        return true;
    const QString w = QString::number(templ.widthInMM());
    const QString h = QString::number(templ.heightInMM());
    if (*keyword == w || *keyword == h)
        return true;
    return *keyword == w + QLatin1Char('x') + h;
}

// A category that has not been fetched gives an empty list, without an entry being added to the
// map, and rebuild() shows the empty view for it.
QList<NetTemplate> PublicTemplatePage::templates() const { return _templateMap.value(templateMapKey(_groupId, _typeId)); }

// While the cache holds groups they are not fetched again, even on a refresh; only the templates
// are. A refresh tries to stay in the current category, a first load starts at the first one.
void PublicTemplatePage::getData(bool refresh)
{
    const auto &cached = CloudCaches::publicGroupList();
    if (!cached) {
        getGroupsFromServer();
        return;
    }
    _groupList = *cached;
    if (refresh)
        refreshCategory();
    else
        init();
}

void PublicTemplatePage::getGroupsFromServer()
{
    const Ref self = ref();
    TemplateRequest::getPublicTemplateGroups(
        [self](const QList<ListGroupEntity> &groups) {
            auto *page = static_cast<PublicTemplatePage *>(self.get());
            if (!self.mounted() || !page) {
                // The page is gone, but the groups are still of use to the next reader of the
                // cache.
                if (!groups.isEmpty())
                    CloudCaches::publicGroupList() = groups;
                return;
            }
            self.setState([page, groups] { page->_groupList = groups; });
            // An empty answer counts as a failure and is kept out of the cache, so that it cannot
            // pass for a usable list later.
            if (groups.isEmpty()) {
                self.setState([page] {
                    page->_failNotice = QStringLiteral("pageLoadStatusNoNet");
                    page->_pageState = PageLoadState::fail;
                });
                return;
            }
            CloudCaches::publicGroupList() = groups;
            page->_groupIndex = 0;
            // The lists fetched under the former groups go before init() asks for the first
            // category's templates.
            page->_templateMap.clear();
            page->init();
        },
        [self](int code, const QString &message) {
            toast(message, -1);
            self.setState([page = static_cast<PublicTemplatePage *>(self.get()), notice = DioManager::failNotice(code, message)] {
                page->_failNotice = notice;
                page->_pageState = PageLoadState::fail;
            });
        });
}

// Selects the first group and its first sub type. A group without sub types gets type id 0, which
// the map key and the request then carry as well.
void PublicTemplatePage::init()
{
    if (_groupList.isEmpty())
        return;
    const ListGroupEntity &first = _groupList.first();
    _groupId = first.id;
    _typeId = first.subList && !first.subList->isEmpty() ? first.subList->first().id : 0;
    _groupIndex = 0;
    getListFromServer(true);
}

// Keeps the chosen category as long as its group id is still in the list, and otherwise falls back
// to the first group as init() does. The fetch is forced, since a kept list would hide changes on
// the server.
void PublicTemplatePage::refreshCategory()
{
    const bool present = std::any_of(_groupList.cbegin(), _groupList.cend(),
                                     [this](const ListGroupEntity &g) { return g.id == _groupId; });
    if (!present && !_groupList.isEmpty()) {
        const ListGroupEntity &first = _groupList.first();
        _groupId = first.id;
        _typeId = first.subList && !first.subList->isEmpty() ? first.subList->first().id : 0;
        _groupIndex = 0;
    }
    getListFromServer(true);
}

void PublicTemplatePage::getListFromServer(bool refresh)
{
    const QString key = templateMapKey(_groupId, _typeId);
    // A kept list spares the request only while no keyword has been set. Lists are stored after
    // filtering, so one fetched under an earlier keyword may lack templates that match the present
    // one.
    if (_templateMap.contains(key) && !refresh && !_keyword)
        return;
    setState([this] { _pageState = PageLoadState::loading; });
    // The ids are copied because the user may choose another category before the answer comes; the
    // list is then still stored under the category it was asked for.
    const int group = _groupId;
    const int type = _typeId;
    const Ref self = ref();
    TemplateRequest::getPublicTemplateListByType(
        group, type,
        [self, group, type](const QList<NetTemplate> &list) {
            auto *page = static_cast<PublicTemplatePage *>(self.get());
            if (!self.mounted() || !page)
                return;
            QList<NetTemplate> kept;
            // The filter runs here on the full answer, with the keyword that holds when it arrives
            // and not the one at the time of the request.
            for (const NetTemplate &t : list)
                if (isValid(t, page->_keyword))
                    kept << t;
            self.setState([page, group, type, kept] {
                page->_templateMap.insert(templateMapKey(group, type), kept);
                page->_pageState = PageLoadState::content;
            });
        },
        [self](int code, const QString &message) {
            // A failure leaves _templateMap alone, so lists fetched before stay available.
            self.setState([page = static_cast<PublicTemplatePage *>(self.get()), notice = DioManager::failNotice(code, message)] {
                page->_failNotice = notice;
                page->_pageState = PageLoadState::fail;
            });
            toast(message, -1);
        });
}

void PublicTemplatePage::chooseGroup(int index)
{
    if (index < 0 || index >= _groupList.size())
        return;
    const ListGroupEntity &g = _groupList[index];
    _groupId = g.id;
    _typeId = g.subList && !g.subList->isEmpty() ? g.subList->first().id : 0;
    _groupIndex = index;
    getListFromServer();
    // Needed even after getListFromServer(): when the list is already kept, that call returns
    // without a setState(), and the chips and the grid would still show the former category.
    setState();
}

void PublicTemplatePage::chooseType(int index)
{
    // An index outside the groups, as with an empty list, yields a blank entity without sub types,
    // so the next test ends the call.
    const ListGroupEntity group = _groupIndex >= 0 && _groupIndex < _groupList.size() ? _groupList[_groupIndex] : ListGroupEntity{};
    if (!group.subList || index < 0 || index >= group.subList->size())
        return;
    _typeId = group.subList->at(index).id;
    getListFromServer();
    setState();
}

void PublicTemplatePage::handleEdit(const NetTemplate &templ)
{
    showPageDialog(this, I18n::tr(QStringLiteral("editPublic")),
                   new EditPublicTemplate(templ, [self = ref()](const NetTemplate &edited) {
                       if (auto *page = static_cast<PublicTemplatePage *>(self.get()); self.mounted() && page)
                           page->applyEdit(edited);
                   }));
}

// The saved record replaces the one shown; it stays in the list it was shown in until
// that list is fetched again.
void PublicTemplatePage::applyEdit(const NetTemplate &edited)
{
    // Looks through the lists of all categories, not just the shown one, and replaces each record
    // with the same id.
    setState([this, edited] {
        for (auto it = _templateMap.begin(); it != _templateMap.end(); ++it)
            for (NetTemplate &t : it.value())
                if (t.id == edited.id)
                    t = edited;
    });
}

void PublicTemplatePage::deletePublicTemplate(const NetTemplate &templ)
{
    AlertDialogOptions options;
    // Runs only once the user confirms, so it holds its own copy of the template and a Ref to the
    // page.
    options.rightButtonCallBack = [self = ref(), templ] {
        TemplateRequest::deletePublicTemplate(
            templ.id, templ.group, templ.type,
            [self](const Json &) {
                toast(I18n::tr(QStringLiteral("deleteSucceed")), 1);
                // The fetch is forced because the kept list still contains the deleted template.
                if (auto *page = static_cast<PublicTemplatePage *>(self.get()); self.mounted() && page)
                    page->getListFromServer(true);
            },
            [](int, const QString &message) { toast(message, -1); });
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                    I18n::tr(QStringLiteral("deletedTemplateHint")), options);
}

// Derives all that is shown from the fields and changes none of them. Both chip rows are made anew
// each time, so the index a chip captures fits the lists it was made from.
void PublicTemplatePage::rebuild()
{
    clearRow(_groupRow, _groupChips);
    for (int i = 0; i < _groupList.size(); ++i) {
        const bool chosen = _groupList[i].id == _groupId;
        auto *chip = new Chip(_groupList[i].name, chosen ? QColor(Qt::white) : QColor::fromRgba(kChipGrey),
                              chosen ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kChipGreyText),
                              [this, i] { chooseGroup(i); }, _groupRow->parentWidget());
        _groupRow->addWidget(chip);
        _groupChips << chip;
    }
    _groupRow->addStretch(1);
    clearRow(_typeRow, _typeChips);
    const ListGroupEntity group = _groupIndex >= 0 && _groupIndex < _groupList.size() ? _groupList[_groupIndex] : ListGroupEntity{};
    if (group.subList)
        for (int i = 0; i < group.subList->size(); ++i) {
            // The colours are the reverse of the group row: a chosen type is white on the primary
            // colour, a chosen group the primary colour on white.
            const bool chosen = group.subList->at(i).id == _typeId;
            auto *chip = new Chip(group.subList->at(i).name,
                                  chosen ? ThemeModelColors::primary_blue_black : QColor(Qt::white),
                                  chosen ? QColor(Qt::white) : QColor::fromRgba(kChipGreyText),
                                  [this, i] { chooseType(i); }, _typeRow->parentWidget());
            _typeRow->addWidget(chip);
            _typeChips << chip;
        }
    _typeRow->addStretch(1);
    const QList<NetTemplate> list = templates();
    if (list.isEmpty()) {
        _templatesStack->setCurrentWidget(_emptyView);
    } else {
        // The grid gets its list before it is brought to the front, so it does not come up with
        // the previous category's templates.
        _grid->setTemplateList(list);
        _templatesStack->setCurrentWidget(_grid);
    }
    _loadView->setFailText(_failNotice);
    _loadView->setLoadState(_pageState);
}
