#include "ExcelRefreshFind.h"

#include "model/ElStyle.h"

#include <QSet>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace TemplateUtils {

namespace {

// An element's texts looked for in the file read again: its first distinct page texts, at
// most this many.
constexpr size_t kTracedTexts = 256;
// The share of those texts a column must show to hold the element's data, and the share at
// which another column that shows more may be where the data went.
constexpr double kHoldsData = 0.5;
constexpr double kMayHoldData = 0.3;

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString number(int index) { return QString::number(index + 1); }

Finding lostAs(LostColumn::Reason reason, const QString &sought)
{
    Finding f;
    f.outcome = Finding::Outcome::lost;
    f.lost = LostColumn{nullptr, reason, sought};
    return f;
}

Finding foundAt(int sheet, int column, bool evidenced)
{
    Finding f;
    f.outcome = Finding::Outcome::found;
    f.sheet = sheet;
    f.column = column;
    f.evidenced = evidenced;
    return f;
}

Finding unsureAt(UnsureColumn::Reason reason, int sheet, int column, std::optional<std::pair<int, int>> place,
                 QStringList details)
{
    using Reason = UnsureColumn::Reason;
    Finding f;
    f.outcome = Finding::Outcome::unsure;
    f.sheet = sheet;
    f.column = column;
    f.evidenced = reason == Reason::firstCellMoved || reason == Reason::dataMoved;
    f.unsure = UnsureColumn{nullptr, reason, sheet, column, place, std::move(details)};
    return f;
}

} // namespace

// Which columns of the file show the texts of each bound element: one pass over every cell
// for all the elements at once.
struct ColumnFinder::Trace {
    struct Traced {
        size_t texts = 0;
        std::map<std::pair<int, int>, size_t> shown; // (sheet, column) → texts it shows
    };
    std::unordered_map<const ElData *, Traced> elements;

    double share(const ElData &el, int sheet, int column) const
    {
        const auto t = elements.find(&el);
        if (t == elements.end() || t->second.texts == 0)
            return 0;
        const auto s = t->second.shown.find({sheet, column});
        return s == t->second.shown.end() ? 0 : double(s->second) / double(t->second.texts);
    }
    bool traced(const ElData &el) const
    {
        const auto t = elements.find(&el);
        return t != elements.end() && t->second.texts > 0;
    }
};

struct ColumnFinder::SheetPlace {
    enum class Kind {
        named,   // found by its name
        renamed, // its name gone, and the file's other sheets say it is the new one at its place
        unsure,  // its name gone, and another sheet may be it
        byIndex, // bound before names were kept: its place, the pages may tell otherwise
        lost,
    };
    Kind kind = Kind::lost;
    int sheet = -1; // none when the place is past the file's sheets
    LostColumn lost;
    QStringList unsure; // the message's texts when it may be another sheet
};

ColumnFinder::ColumnFinder(const ExcelData &data, const Template &templ, const ElDataList &bound,
                           bool firstRowAsTitle)
    : _data(data), _templ(templ), _bound(bound), _firstRowAsTitle(firstRowAsTitle), _trace(std::make_unique<Trace>())
{
    // The texts looked for, each pointing at the elements that show it.
    std::deque<std::string> keys;
    std::unordered_map<std::string_view, std::vector<std::pair<const ElData *, size_t>>> wanted;
    for (const ElDataPtr &el : bound) {
        // A column found by its title needs no other evidence.
        if (!el->style || !el->content.contents
            || (titled(*el->style) && el->style->excelTitle && !el->style->excelTitle->isEmpty()))
            continue;
        QSet<QString> seen;
        el->content.contents->forEachPage([&](const Content &page) {
            if (size_t(seen.size()) >= kTracedTexts)
                return;
            const QString text = page.displayText();
            if (text.isEmpty() || seen.contains(text))
                return;
            seen.insert(text);
            keys.push_back(text.toStdString());
            wanted[keys.back()].push_back({el.get(), size_t(seen.size() - 1)});
        });
        _trace->elements[el.get()].texts = size_t(seen.size());
    }
    if (wanted.empty())
        return;
    std::unordered_map<const ElData *, std::map<std::pair<int, int>, std::vector<bool>>> marked;
    for (int s = 0; s < int(_data.sheets.size()); ++s)
        for (const ExcelRow *row : rows(s)) {
            int c = 0;
            for (auto cell = row->rowCells.begin(); cell != row->rowCells.end(); ++cell, ++c) {
                const std::optional<QByteArrayView> bytes = cell.bytes();
                if (!bytes || bytes->isEmpty())
                    continue;
                const auto hit = wanted.find(std::string_view(bytes->data(), size_t(bytes->size())));
                if (hit == wanted.end())
                    continue;
                for (const auto &[el, index] : hit->second) {
                    std::vector<bool> &marks = marked[el][{s, c}];
                    if (marks.empty())
                        marks.resize(_trace->elements[el].texts);
                    if (!marks[index]) {
                        marks[index] = true;
                        ++_trace->elements[el].shown[{s, c}];
                    }
                }
            }
        }
}

ColumnFinder::~ColumnFinder() = default;

const SheetRows &ColumnFinder::rows(int sheet) const
{
    auto [found, fresh] = _rows.try_emplace(sheet);
    if (fresh && sheet >= 0 && sheet < int(_data.sheets.size()))
        for (const ExcelRow &row : _data.sheets[size_t(sheet)].rows)
            if (row.rowCells.holdsText())
                found->second.push_back(&row);
    return found->second;
}

int ColumnFinder::width(int sheet) const
{
    const SheetRows &r = rows(sheet);
    return r.empty() ? 0 : int(r.front()->rowCells.size());
}

bool ColumnFinder::titled(const ElStyle &style) const
{
    if (style.excelTitleRow)
        return *style.excelTitleRow;
    // Bindings stored before the flag kept a title only when the first row held titles.
    if (style.excelTitle)
        return true;
    return _firstRowAsTitle;
}

int ColumnFinder::firstRow(const ElStyle &style) const
{
    const int least = titled(style) ? 1 : 0;
    return std::max(least, style.excelFirstRow.value_or(least));
}

QString ColumnFinder::cellAt(int sheet, size_t row, int column) const
{
    const SheetRows &r = rows(sheet);
    if (row >= r.size() || column < 0)
        return {};
    return r[row]->rowCells[size_t(column)].value_or(QString());
}

std::vector<int> ColumnFinder::columnsHeaded(int sheet, const QString &text) const
{
    std::vector<int> columns;
    for (int c = 0; c < width(sheet); ++c)
        if (cellAt(sheet, 0, c) == text)
            columns.push_back(c);
    return columns;
}

ColumnFinder::SheetPlace ColumnFinder::findSheet(const ElData &el) const
{
    using Kind = SheetPlace::Kind;
    const ElStyle &style = *el.style;
    const int count = int(_data.sheets.size());
    const int stored = *style.sheetIndex;
    const bool storedThere = stored >= 0 && stored < count;
    if (!style.sheetName || style.sheetName->isEmpty())
        return {Kind::byIndex, storedThere ? stored : -1, {}, {}};
    const QString &name = *style.sheetName;
    const QStringList now = _data.sheetNames();
    if (now.count(name) == 1)
        return {Kind::named, int(now.indexOf(name)), {}, {}};
    if (now.count(name) > 1)
        return {Kind::lost, -1, {nullptr, LostColumn::Reason::sheetTwice, quoted(name)}, {}};
    const SheetPlace gone{Kind::lost, -1, {nullptr, LostColumn::Reason::sheetGone, quoted(name)}, {}};
    const auto mayBe = [&name, &now](int sheet) {
        return SheetPlace{Kind::unsure, sheet, {}, {quoted(name), quoted(now[sheet])}};
    };
    // The file's sheets when it was read before tell a rename from a deletion: a rename
    // leaves one new name at the old one's place and every other sheet as it was.
    if (const std::optional<QStringList> &before = _templ.excelSheetNames; before && before->contains(name)) {
        QStringList added, removed;
        for (const QString &n : now)
            if (!before->contains(n))
                added << n;
        for (const QString &n : *before)
            if (!now.contains(n))
                removed << n;
        if (added.isEmpty())
            return gone; // only sheets it had before: this one was deleted
        const int was = int(before->indexOf(name));
        if (added.size() == 1 && removed == QStringList{name} && now.indexOf(added.front()) == was)
            return {Kind::renamed, was, {}, {}};
        if (added.size() == 1)
            return mayBe(int(now.indexOf(added.front())));
        if (was < count && added.contains(now[was]))
            return mayBe(was);
        return gone;
    }
    // Without them, the sheet now at its place is another one when an element is bound to
    // it by name; otherwise it may be the same one renamed, or not.
    if (!storedThere)
        return gone;
    for (const ElDataPtr &other : _bound)
        if (other->style && other->style->sheetName == now[stored])
            return gone;
    return mayBe(stored);
}

Finding ColumnFinder::find(const ElData &el) const
{
    const SheetPlace sheet = findSheet(el);
    if (sheet.kind == SheetPlace::Kind::lost) {
        Finding f;
        f.lost = sheet.lost;
        return f;
    }
    // A sheet without rows leaves the element as it is; one whose titles were to come first
    // has no data, which the re-read reports.
    if (sheet.sheet >= 0 && rows(sheet.sheet).empty()) {
        if (firstRow(*el.style) > 0)
            return foundAt(sheet.sheet, *el.style->excelIndex, false);
        Finding f;
        f.outcome = Finding::Outcome::passed;
        return f;
    }
    const std::optional<QString> &title = el.style->excelTitle;
    if (titled(*el.style) && title && !title->isEmpty() && sheet.sheet >= 0)
        return findByTitle(el, sheet, *title);
    return findByPlace(el, sheet);
}

Finding ColumnFinder::findByTitle(const ElData &el, const SheetPlace &sheet, const QString &title) const
{
    const int s = sheet.sheet;
    const std::vector<int> columns = columnsHeaded(s, title);
    // A title shown twice is no answer, wherever its copies stand.
    if (columns.size() > 1)
        return lostAs(LostColumn::Reason::titleTwice, quoted(title));
    if (sheet.kind == SheetPlace::Kind::unsure) {
        if (columns.empty())
            return lostAs(LostColumn::Reason::sheetGone, quoted(*el.style->sheetName));
        Finding f = unsureAt(UnsureColumn::Reason::sheetUnsure, s, columns.front(), std::pair{s, columns.front()},
                             sheet.unsure);
        f.evidenced = true;
        return f;
    }
    if (columns.empty())
        return lostAs(LostColumn::Reason::columnGone, quoted(title));
    return foundAt(s, columns.front(), true);
}

Finding ColumnFinder::findByPlace(const ElData &el, const SheetPlace &sheet) const
{
    using Reason = UnsureColumn::Reason;
    const ElStyle &style = *el.style;
    const int s0 = sheet.sheet;
    const int c0 = *style.excelIndex;
    const bool placeThere = s0 >= 0 && c0 >= 0 && c0 < width(s0);
    const std::optional<std::pair<int, int>> place =
        placeThere ? std::optional<std::pair<int, int>>(std::pair{s0, c0}) : std::nullopt;
    const auto found = [&](int s, int c, bool evidenced) {
        Finding f = sheet.kind == SheetPlace::Kind::unsure
            ? unsureAt(Reason::sheetUnsure, s, c, std::pair{s, c}, sheet.unsure)
            : foundAt(s, c, evidenced);
        f.evidenced = evidenced;
        return f;
    };

    // The first row's cell the binding left out of the pages, most likely a title.
    if (const std::optional<QString> &head = style.excelTitle; head && !head->isEmpty() && s0 >= 0 && !titled(style)) {
        const std::vector<int> columns = columnsHeaded(s0, *head);
        if (columns.size() == 1 && columns.front() == c0)
            return found(s0, c0, true);
        if (columns.size() == 1)
            return unsureAt(Reason::firstCellMoved, s0, columns.front(), place,
                            {quoted(*head), number(columns.front())});
    }

    // The pages the element shows: the column that shows most of them. An element bound
    // before sheet names were kept may find them on another sheet.
    if (_trace->traced(el)) {
        const double here = placeThere ? _trace->share(el, s0, c0) : 0;
        double best = 0;
        std::vector<std::pair<int, int>> bests;
        for (int s = 0; s < int(_data.sheets.size()); ++s) {
            if (s != s0 && sheet.kind != SheetPlace::Kind::byIndex)
                continue;
            for (int c = 0; c < width(s); ++c) {
                const double share = _trace->share(el, s, c);
                if (share > best) {
                    best = share;
                    bests = {{s, c}};
                } else if (share == best && share > 0) {
                    bests.push_back({s, c});
                }
            }
        }
        if (best > here && best >= kMayHoldData) {
            if (bests.size() == 1) {
                const auto [s1, c1] = bests.front();
                QStringList details{number(c0), number(c1)};
                if (s1 != s0)
                    details << quoted(_data.sheets[size_t(s1)].name);
                return unsureAt(Reason::dataMoved, s1, c1, place, details);
            }
            if (placeThere)
                return unsureAt(Reason::dataGone, s0, c0, place, {number(c0)});
        } else if (placeThere && here >= kHoldsData) {
            return found(s0, c0, true);
        }
        // Bound before the binding kept what it read: only its pages could confirm the
        // place, and they are not there (new rows, or another column now).
        if (!style.excelTitleRow && placeThere)
            return unsureAt(Reason::dataGone, s0, c0, place, {number(c0)});
    }

    // New data throughout: the sheet's width tells whether columns came or went since.
    if (style.sheetColumns && s0 >= 0 && width(s0) != *style.sheetColumns) {
        if (!placeThere)
            return lostAs(LostColumn::Reason::columnGone, number(c0));
        return unsureAt(Reason::widthChanged, s0, c0, place,
                        {QString::number(width(s0)), QString::number(*style.sheetColumns), number(c0)});
    }
    if (placeThere)
        return found(s0, c0, false);
    if (s0 < 0)
        return lostAs(LostColumn::Reason::sheetGone,
                      style.sheetName ? quoted(*style.sheetName) : number(*style.sheetIndex));
    return lostAs(LostColumn::Reason::columnGone, number(c0));
}

} // namespace TemplateUtils
