#pragma once

#include "ActionStack.h"

#include "model/ElTableStyle.h"

// A change of a table's structure (merge, split, a row or column added or removed): saved
// copies of the table before and after, its cells' styles and texts included.
class TableAttributesAction : public IAction {
public:
    TableAttributesAction(ElDataPtr element, ElTableStyle before, ElTableStyle after)
        : _element(std::move(element)), _before(std::move(before)), _after(std::move(after)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("TableAttributesAction"); }
    // The saved copies follow the reloaded cells where they still exist.
    bool rebind(const ElementLookup &lookup) override;

    // A saved copy of the table as it is now, for either side of an action.
    static ElTableStyle saveCopy(const ElTableStyle &table);

private:
    void restore(const ElTableStyle &saved);
    ElDataPtr _element;
    ElTableStyle _before, _after;
};

// The grid line width in print dots; the rows and columns keep their sizes.
class TableLineWidthIAction : public IAction {
public:
    TableLineWidthIAction(ElDataPtr element, double after, double before)
        : _element(std::move(element)), _after(after), _before(before) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("TableLineWidthIAction"); }
    bool rebind(const ElementLookup &lookup) override { return rebindElement(_element, lookup); }
    bool changesNothing() const override { return sameReal(_after, _before); }

    // Sets the width and gives the frame the table's totals.
    static void apply(ElData &element, double lineWidth);

private:
    ElDataPtr _element;
    double _after, _before;
};

// One column's width or one row's height in print dots, named by a cell in it; a merged
// cell names its first column (row).
class TableCellSizeIAction : public IAction {
public:
    ActionResult doAction() override;
    ActionResult undoAction() override;
    bool rebind(const ElementLookup &lookup) override;
    bool changesNothing() const override { return sameReal(_after, _before); }

    // The grid cell whose column and row a cell stands for: a merged cell's top-left one.
    static ElDataPtr gridCell(const ElTableStyle &table, const ElDataPtr &cell);
    // Sets the size and gives the frame the table's totals.
    static void apply(ElData &element, const ElDataPtr &cell, double size, bool column);

protected:
    TableCellSizeIAction(ElDataPtr element, double after, double before, ElDataPtr cell, bool column)
        : _element(std::move(element)), _after(after), _before(before), _cell(std::move(cell)), _column(column) {}

private:
    ElDataPtr _element;
    double _after, _before;
    ElDataPtr _cell;
    bool _column;
};

class TableColWidthIAction : public TableCellSizeIAction {
public:
    TableColWidthIAction(ElDataPtr element, double after, double before, ElDataPtr cell)
        : TableCellSizeIAction(std::move(element), after, before, std::move(cell), true) {}
    QString description() const override { return QStringLiteral("TableColWidthIAction"); }
    static void apply(ElData &element, const ElDataPtr &cell, double width)
    {
        TableCellSizeIAction::apply(element, cell, width, true);
    }
};

class TableRowHeightIAction : public TableCellSizeIAction {
public:
    TableRowHeightIAction(ElDataPtr element, double after, double before, ElDataPtr cell)
        : TableCellSizeIAction(std::move(element), after, before, std::move(cell), false) {}
    QString description() const override { return QStringLiteral("TableRowHeightIAction"); }
    static void apply(ElData &element, const ElDataPtr &cell, double height)
    {
        TableCellSizeIAction::apply(element, cell, height, false);
    }
};
