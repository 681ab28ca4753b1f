#pragma once

#include "model/events/EventBus.h"
#include "storage/ListGroupEntity.h"
#include "storage/NetTemplate.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class NetTemplateListV1Page;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;

// The vendor's public industry templates: a row of category groups, a row of the chosen
// group's sub types and the grid of that sub type's templates. Lists are kept per
// category; a search keyword from the template list filters them.
class PublicTemplatePage : public KState {
    Q_OBJECT
public:
    explicit PublicTemplatePage(QWidget *parent = nullptr);

    // Shares a public template by share code (installed with the share codes); without it
    // the grid offers no "share".
    static inline std::function<void(QWidget *context, const NetTemplate &templ)> netTemplateShare;

    static QString templateMapKey(int groupId, int typeId);
    // The keyword filter: name (ignoring case), width or height in mm, or "WxH".
    static bool isValid(const NetTemplate &templ, const std::optional<QString> &keyword);

    int groupId() const { return _groupId; }
    int typeId() const { return _typeId; }
    int groupIndex() const { return _groupIndex; }
    const QList<ListGroupEntity> &groupList() const { return _groupList; }
    PageLoadState pageState() const { return _pageState; }
    std::optional<QString> keyword() const { return _keyword; }
    // The list shown for the current category.
    QList<NetTemplate> templates() const;
    NetTemplateListV1Page *grid() const { return _grid; }
    QList<QWidget *> groupChips() const { return _groupChips; }
    QList<QWidget *> typeChips() const { return _typeChips; }

    void chooseGroup(int index);
    void chooseType(int index);
    void handleEdit(const NetTemplate &templ);
    void deletePublicTemplate(const NetTemplate &templ);

protected:
    void rebuild() override;

private:
    void getData(bool refresh);
    void init();
    void refreshCategory();
    void getGroupsFromServer();
    void getListFromServer(bool refresh = false);
    void applyEdit(const NetTemplate &edited);

    int _groupId = 0;
    int _groupIndex = 0;
    int _typeId = 0;
    QList<ListGroupEntity> _groupList;
    std::optional<QString> _keyword;
    QHash<QString, QList<NetTemplate>> _templateMap;
    PageLoadState _pageState = PageLoadState::loading;
    QString _failNotice = QStringLiteral("pageLoadStatusNoNet"); // text key of the failure notice
    EventSubscription _eventBus;

    PageLoadView *_loadView;
    QScrollArea *_groupScroll;
    QHBoxLayout *_groupRow;
    QHBoxLayout *_typeRow;
    QList<QWidget *> _groupChips;
    QList<QWidget *> _typeChips;
    QStackedLayout *_templatesStack;
    QWidget *_emptyView;
    NetTemplateListV1Page *_grid;
};
