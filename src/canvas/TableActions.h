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
    bool rebind(const ElementLookup &lookup) override { return rebindElement(_element, lookup); }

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

    // Sets the width and gives the frame the table's totals.
    static void apply(ElData &element, double lineWidth);

private:
    ElDataPtr _element;
    double _after, _before;
};

// One column's width (or one row's height) in print dots, named by a cell in it; a merged
// cell names its first column (row).
class TableColWidthIAction : public IAction {
public:
    TableColWidthIAction(ElDataPtr element, double after, double before, ElDataPtr cell)
        : _element(std::move(element)), _after(after), _before(before), _cell(std::move(cell)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("TableColWidthIAction"); }
    bool rebind(const ElementLookup &lookup) override { return rebindElement(_element, lookup); }

    // The grid cell whose column and row a cell stands for: a merged cell's top-left one.
    static ElDataPtr gridCell(const ElTableStyle &table, const ElDataPtr &cell);
    static void apply(ElData &element, const ElDataPtr &cell, double width);

private:
    ElDataPtr _element;
    double _after, _before;
    ElDataPtr _cell;
};

class TableRowHeightIAction : public IAction {
public:
    TableRowHeightIAction(ElDataPtr element, double after, double before, ElDataPtr cell)
        : _element(std::move(element)), _after(after), _before(before), _cell(std::move(cell)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("TableRowHeightIAction"); }
    bool rebind(const ElementLookup &lookup) override { return rebindElement(_element, lookup); }

    static void apply(ElData &element, const ElDataPtr &cell, double height);

private:
    ElDataPtr _element;
    double _after, _before;
    ElDataPtr _cell;
};
