#pragma once

#include "storage/ListGroupEntity.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

// The public category chooser: the groups on the left, the chosen group's sub types on
// the right. It starts on the first group and its first sub type, and reports every
// change of selection as (group index, sub type index).
class PublicTemplateTypeDialog : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(int groupIndex, int typeIndex)>;
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 205;
    static constexpr int kRowHeight = 40;

    explicit PublicTemplateTypeDialog(OnChanged onChanged, QWidget *parent = nullptr);

    // The public categories of the uploads: the cached list, or the service's (a non-empty
    // reply is cached). onReady runs only with a non-empty list; a failure shows the
    // service's message.
    static void loadGroups(QObject *context, std::function<void(const QList<ListGroupEntity> &groups)> onReady);
    // The uploads' category dialog, titled "selectUploadCategory", starting on the first
    // group and sub type; "buttonSure" hands over the chosen ids. A group without sub
    // types is uploaded with the sub type 0, the type its templates are listed under.
    static void chooseUploadCategory(QWidget *context, std::function<void(int groupId, int typeId)> onSure);
    // The ids of a choice made in the dialog, from the cached list.
    static std::optional<std::pair<int, int>> categoryIds(int groupIndex, int typeIndex);

    int selectedGroup() const { return _group; }
    int selectedType() const { return _type; }
    // Taps, as the rows do them.
    void tapGroup(int index);
    void tapType(int index);
    QList<QWidget *> groupRows() const { return _groupRows; }
    QList<QWidget *> typeRows() const { return _typeRows; }

private:
    void rebuild();

    OnChanged _onChanged;
    QList<ListGroupEntity> _groups;
    int _group = 0;
    int _type = 0;
    QVBoxLayout *_groupColumn;
    QVBoxLayout *_typeColumn;
    QList<QWidget *> _groupRows;
    QList<QWidget *> _typeRows;
    class QScrollArea *_typeScroll;
};
