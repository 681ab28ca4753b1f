#pragma once

#include "storage/NetTemplate.h"
#include "ui/KState.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The administrators' form for a published template's record: its name, category and
// purchase link. Nothing changes on the service until "save" succeeds; then the page
// hands the saved record to onSaved and closes.
class EditPublicTemplate : public KState {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 20;

    EditPublicTemplate(const NetTemplate &templ, std::function<void(const NetTemplate &)> onSaved = {},
                       QWidget *parent = nullptr);

    const NetTemplate &netTemplate() const { return _template; }
    QString groupName() const { return _groupName; }
    QString typeName() const { return _typeName; }
    QLineEdit *nameField() const { return _name; }
    QPlainTextEdit *linkField() const { return _link; }
    QWidget *categoryRow() const { return _categoryRow; }

    // The record that "save" sends.
    NetTemplate editedRecord() const;
    // The category dialog's answer (group index, sub type index).
    void chooseCategory(int groupIndex, int typeIndex);
    void openCategoryDialog();
    void testLink();
    void save();

private:
    void updateCategoryText();

    NetTemplate _template;
    std::function<void(const NetTemplate &)> _onSaved;
    QString _groupName;
    QString _typeName;
    std::optional<int> _chosenGroupIndex;
    std::optional<int> _chosenTypeIndex;
    QLineEdit *_name;
    QPlainTextEdit *_link;
    QWidget *_categoryRow;
    QLabel *_categoryText;
};
