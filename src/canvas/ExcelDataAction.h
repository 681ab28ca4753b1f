#pragma once

#include "ActionStack.h"

#include "model/ElData.h"
#include "model/ElStyle.h"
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
    SheetColumn column;
    std::optional<QString> templatePath;
    std::optional<bool> firstRowAsHeader;
    std::optional<QStringList> templateSheetNames;

    static ExcelBinding of(const ElData &el, const Template *templ);
    // The element's page list stays the same object: the page and the other actions hold it.
    void applyTo(ElData &el, Template *templ) const;
};

// Bound elements given other spreadsheet data as one step: a column bound to an element, or
// the bound file read again. Undo gives every element its data before, redo the data after;
// each side shows its own data page, and the page count follows the data. A re-read never
// takes an element away: one whose column is gone is left as it was.
class ExcelDataAction : public IAction {
public:
    struct Entry {
        ElDataPtr element;
        ExcelBinding before, after;
    };
    // Puts one side's data on the elements and shows the page; without a page the shown
    // one stays, as far as the pages reach.
    using Apply = std::function<void(const std::vector<Entry> &entries, bool after, std::optional<int> page)>;

    ExcelDataAction(std::vector<Entry> entries, std::optional<int> pageBefore, std::optional<int> pageAfter,
                    Apply apply);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;
    void visitContents(const ContentVisit &visit) const override;

    const std::vector<Entry> &entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
    std::optional<int> _pageBefore, _pageAfter;
    Apply _apply;
};
