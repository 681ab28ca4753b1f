#pragma once

#include "ActionStack.h"
#include "AddAction.h"

#include "model/ElData.h"
#include "model/Template.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What spreadsheet data puts on one element and on the template: the element's pages, its
// source and binding, and the template's bound file.
struct ExcelBinding {
    ElContent content;
    int sourceType = 0;
    std::optional<QString> excelName, excelPath;
    std::optional<int> excelIndex, sheetIndex;
    std::optional<QString> templatePath;
    std::optional<bool> firstRowAsHeader;

    static ExcelBinding of(const ElData &el, const Template *templ);
    // The element's page list stays the same object: the page and the other actions hold it.
    void applyTo(ElData &el, Template *templ) const;
};

// Bound elements given other spreadsheet data as one step: a column bound to an element, or
// the bound file read again, which may also delete the elements whose column is gone. Undo
// gives every element its data before and puts the deleted ones back, redo the same after;
// each side shows its own data page, and the page count follows the data.
class ExcelDataAction : public IAction {
public:
    struct Entry {
        ElDataPtr element;
        ExcelBinding before, after;
    };
    // Puts one side's data on the elements and shows the page; without a page the shown
    // one stays, as far as the pages reach.
    using Apply = std::function<void(const std::vector<Entry> &entries, bool after, std::optional<int> page)>;

    // The deletion, when there is one, is already done.
    ExcelDataAction(std::vector<Entry> entries, std::unique_ptr<DeleteAction> deletion, std::optional<int> pageBefore,
                    std::optional<int> pageAfter, Apply apply);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;
    void visitContents(const ContentVisit &visit) const override;

    const std::vector<Entry> &entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
    std::unique_ptr<DeleteAction> _deletion;
    std::optional<int> _pageBefore, _pageAfter;
    Apply _apply;
};
