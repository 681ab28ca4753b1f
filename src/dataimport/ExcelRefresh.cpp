#include "ExcelRefresh.h"

#include "ExcelImportPage.h"

#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/PageTexts.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <map>
#include <variant>

namespace {

constexpr int kLargeFileDelayMs = 300;
// A message lists this many elements or moves; the rest are counted.
constexpr qsizetype kListedAtMost = 8;
// An element's text in a message is cut to this many characters.
constexpr qsizetype kShownTextChars = 24;

using TemplateUtils::LostColumn;
using TemplateUtils::RefreshReport;

bool holdsText(const ExcelRow &row)
{
    return row.rowCells.holdsText();
}

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A heading and its lines, the lines past the limit counted.
QString listed(const QString &heading, const QStringList &lines)
{
    QStringList out{heading};
    out += lines.mid(0, kListedAtMost);
    if (lines.size() > kListedAtMost)
        out << I18n::tr(QStringLiteral("changeExcelMore"), {QString::number(lines.size() - kListedAtMost)});
    return out.join(QLatin1Char('\n'));
}

// An element as the messages name it: its kind and the text it shows.
QString describeElement(const ElData &element)
{
    const QString kind = I18n::tr(element.type == ElementType::barcode ? QStringLiteral("bar")
                                  : element.type == ElementType::qr    ? QStringLiteral("qr")
                                                                       : QStringLiteral("text"));
    QString text = element.content.currentText().simplified();
    if (text.isEmpty())
        return kind;
    if (text.size() > kShownTextChars)
        text = text.left(kShownTextChars - 1) + QChar(0x2026);
    return kind + QLatin1Char(' ') + quoted(text);
}

QString lostLine(const LostColumn &lost)
{
    const QString name = describeElement(*lost.element);
    switch (lost.reason) {
    case LostColumn::Reason::sheetGone: return I18n::tr(QStringLiteral("changeExcelLostSheet"), {name, lost.sought});
    case LostColumn::Reason::columnGone: return I18n::tr(QStringLiteral("changeExcelLostColumn"), {name, lost.sought});
    case LostColumn::Reason::titleTwice: return I18n::tr(QStringLiteral("changeExcelTwiceColumn"), {name, lost.sought});
    }
    return name;
}

QString messageOf(RefreshExcelType type, const RefreshReport &report)
{
    QStringList lost;
    for (const LostColumn &l : report.lost)
        lost << lostLine(l);
    if (type == RefreshExcelType::lostColumns)
        return listed(I18n::tr(QStringLiteral("changeExcelLostMsg")), lost);
    if (type != RefreshExcelType::success || (report.moved.isEmpty() && lost.isEmpty()))
        return I18n::tr(refreshExcelMessageKey(type));
    // A re-read that followed or left out a column says so: the labels differ from what
    // the same cells gave before.
    QStringList blocks{I18n::tr(refreshExcelMessageKey(type))};
    if (!report.moved.isEmpty())
        blocks << listed(I18n::tr(QStringLiteral("changeExcelMovedMsg")), report.moved);
    if (!lost.isEmpty())
        blocks << listed(I18n::tr(QStringLiteral("changeExcelKeptMsg")), lost);
    return blocks.join(QLatin1Char('\n'));
}

void report(const TemplateUtils::RefreshResult &onResult, RefreshExcelType type, const RefreshReport &found = {})
{
    hideLoading();
    onResult(type, messageOf(type, found), found);
}

using Rows = std::vector<const ExcelRow *>;

// The sheet of a bound element in the file read again: the one sheet of its name (a sheet
// put in front moves it along), or else the sheet at its place, which may have been
// renamed. nameGone tells that a stored name was looked for in vain.
std::optional<int> findSheet(const ElStyle &style, const ExcelData &data, bool &nameGone)
{
    const int count = int(data.sheets.size());
    nameGone = false;
    if (style.sheetName) {
        std::optional<int> named;
        int matches = 0;
        for (int i = 0; i < count; ++i)
            if (data.sheets[size_t(i)].name == *style.sheetName) {
                named = i;
                ++matches;
            }
        if (matches == 1)
            return named;
        nameGone = true;
    }
    if (*style.sheetIndex >= 0 && *style.sheetIndex < count)
        return *style.sheetIndex;
    return std::nullopt;
}

// The column of a bound element in its sheet's first row, or why there is none. With a
// title: the column at its place while the title is still there, otherwise the one column
// that has it. Without one, the place alone.
std::variant<int, LostColumn> findColumn(const ElData &el, const ExcelCells &header, bool titled)
{
    const int width = int(header.size());
    const int index = *el.style->excelIndex;
    const std::optional<QString> &title = el.style->excelTitle;
    if (!titled || !title || title->isEmpty()) {
        if (index >= 0 && index < width)
            return index;
        return LostColumn{nullptr, LostColumn::Reason::columnGone, QString::number(index + 1)};
    }
    const auto titleAt = [&header](int column) { return header[size_t(column)].value_or(QString()); };
    if (index >= 0 && index < width && titleAt(index) == *title)
        return index;
    std::optional<int> found;
    int matches = 0;
    for (int c = 0; c < width; ++c)
        if (titleAt(c) == *title) {
            found = c;
            ++matches;
        }
    if (matches == 1)
        return *found;
    return LostColumn{nullptr, matches == 0 ? LostColumn::Reason::columnGone : LostColumn::Reason::titleTwice,
                      quoted(*title)};
}

// Where one bound element's rows are in the file read again.
struct Place {
    ElDataPtr element;
    int sheet = 0;
    int column = 0;
};

// The lines telling that a bound element's sheet or column was followed elsewhere.
void noteMoves(const ElStyle &style, const Place &place, const ExcelSheet &sheet, QStringList &moved)
{
    const auto note = [&moved](const QString &line) {
        if (!moved.contains(line))
            moved << line;
    };
    if (style.sheetName && sheet.name != *style.sheetName)
        note(I18n::tr(QStringLiteral("changeExcelRenamedSheet"), {quoted(*style.sheetName), quoted(sheet.name)}));
    else if (place.sheet != *style.sheetIndex)
        note(I18n::tr(QStringLiteral("changeExcelMovedSheet"), {quoted(sheet.name), QString::number(place.sheet + 1)}));
    if (place.column != *style.excelIndex)
        note(I18n::tr(QStringLiteral("changeExcelMovedColumn"),
                      {quoted(style.excelTitle.value_or(QString())), QString::number(place.column + 1)}));
}

// One page per row from the element's column; the binding follows the column, so the next
// re-read starts from where it is now.
void refill(const Place &place, const Rows &rows, const ExcelData &data, bool firstRowAsTitle)
{
    ElData &el = *place.element;
    // Each page is the cell's text as one typed part; a short row (a CSV line with fewer
    // fields) gives an empty page.
    auto texts = std::make_shared<PageTexts>();
    texts->reserve(rows.size(), 0);
    const size_t first = firstRowAsTitle ? 1 : 0;
    const qint64 partId = Ids::take(qint64(rows.size() - std::min(first, rows.size())));
    for (size_t r = first; r < rows.size(); ++r)
        texts->appendTyped(rows[r]->rowCells.bytesAt(size_t(place.column)), partId + qint64(r - first));
    texts->squeeze();
    // The list stays the same object: the page and the undo history share it.
    *el.content.contents = ElContent::ContentList::ofTexts(std::move(texts));
    el.content.setPageIndex(0);
    el.state.sourceType = 1;
    el.excelPath = data.path;
    el.excelName = data.fileName;
    ElStyle &style = *el.style;
    style.sheetIndex = place.sheet;
    style.excelIndex = place.column;
    style.sheetName = data.sheets[size_t(place.sheet)].name;
    if (firstRowAsTitle) {
        // An empty title cannot be looked for: such a column is found by its place.
        const QString title = rows.front()->rowCells[size_t(place.column)].value_or(QString());
        style.excelTitle = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    }
    if (auto *text = el.styleAs<ElTextStyle>()) {
        text->cachedHorizontalLayout.reset();
        text->cachedVerticalLayout.reset();
        text->cachedArcLayout.reset();
    }
    TemplateUtils::sizeAsText(el);
}

} // namespace

QString enumText(RefreshExcelType type)
{
    static const char *names[] = {"success",     "noPath",        "noExcelData", "noFoundFile",
                                  "fileFailure", "excelDataNull", "lostColumns"};
    return QStringLiteral("RefreshExcelType.") + QLatin1String(names[int(type)]);
}

QString refreshExcelMessageKey(RefreshExcelType type)
{
    switch (type) {
    case RefreshExcelType::success: return QStringLiteral("changeExcelSuccessMsg");
    case RefreshExcelType::noPath: return QStringLiteral("changeExcelErrorMsg1");
    case RefreshExcelType::noExcelData: return QStringLiteral("changeExcelErrorMsg2");
    case RefreshExcelType::noFoundFile: return QStringLiteral("changeExcelErrorMsg3");
    case RefreshExcelType::fileFailure: return QStringLiteral("changeExcelErrorMsg4");
    case RefreshExcelType::excelDataNull: return QStringLiteral("changeExcelErrorMsg5");
    case RefreshExcelType::lostColumns: return QStringLiteral("changeExcelLostMsg");
    }
    return {};
}

void TemplateUtils::changeElData(const ElDataList &bound, const ExcelData &data, Template &templ,
                                 bool firstRowAsTitle, const RefreshResult &onResult, RefreshOptions options)
{
    // The rows with text, per sheet, found once for all the elements bound to it. The grid
    // never shows rows without text, so the import never made pages of them; the re-read
    // leaves them out as well, and the title is the first row with text.
    std::map<int, Rows> rowsOfSheet;
    const auto rowsOf = [&rowsOfSheet, &data](int sheetIndex) -> const Rows & {
        auto [found, fresh] = rowsOfSheet.try_emplace(sheetIndex);
        if (fresh)
            for (const ExcelRow &row : data.sheets[size_t(sheetIndex)].rows)
                if (holdsText(row))
                    found->second.push_back(&row);
        return found->second;
    };

    // Every element is placed before any changes: a run that stops leaves the page as it was.
    RefreshReport found;
    struct Sheet {
        ElDataPtr element;
        int index;
        bool nameGone;
    };
    std::vector<Sheet> sheets;
    for (const ElDataPtr &el : bound) {
        if (!el->style || !el->style->sheetIndex || !el->style->excelIndex)
            continue;
        bool nameGone = false;
        if (const std::optional<int> sheet = findSheet(*el->style, data, nameGone))
            sheets.push_back({el, *sheet, nameGone});
        else
            found.lost.push_back({el, LostColumn::Reason::sheetGone,
                                  el->style->sheetName ? quoted(*el->style->sheetName)
                                                       : QString::number(*el->style->sheetIndex + 1)});
    }
    // A sheet with a title and no row after it fails the run.
    if (firstRowAsTitle)
        for (const Sheet &sheet : sheets)
            if (rowsOf(sheet.index).size() <= 1) {
                report(onResult, RefreshExcelType::excelDataNull);
                return;
            }
    std::vector<Place> placed;
    for (const Sheet &sheet : sheets) {
        const Rows &rows = rowsOf(sheet.index);
        if (rows.empty())
            continue;
        std::variant<int, LostColumn> column = findColumn(*sheet.element, rows.front()->rowCells, firstRowAsTitle);
        if (const int *at = std::get_if<int>(&column)) {
            placed.push_back({sheet.element, sheet.index, *at});
            continue;
        }
        LostColumn lost = std::get<LostColumn>(std::move(column));
        lost.element = sheet.element;
        // A sheet read at its place because its name is gone, without the column: the bound
        // sheet itself is what is gone.
        if (sheet.nameGone)
            lost = {sheet.element, LostColumn::Reason::sheetGone, quoted(*sheet.element->style->sheetName)};
        found.lost.push_back(std::move(lost));
    }
    found.placed = placed.size();
    if (found.lost.size() == bound.size() || (!found.lost.empty() && !options.keepLost)) {
        report(onResult, RefreshExcelType::lostColumns, found);
        return;
    }
    for (const Place &place : placed) {
        noteMoves(*place.element->style, place, data.sheets[size_t(place.sheet)], found.moved);
        refill(place, rowsOf(place.sheet), data, firstRowAsTitle);
    }
    templ.excelPath = data.path;
    report(onResult, RefreshExcelType::success, found);
}

void TemplateUtils::refreshExcelData(QObject *context, Template &templ, const ElDataList &elements,
                                     RefreshResult onResult, RefreshOptions options)
{
    showLoading(I18n::tr(QStringLiteral("refreshData")) + QStringLiteral("...."));
    if (!templ.excelPath)
        return report(onResult, RefreshExcelType::noPath);
    const QString path = *templ.excelPath;
    ElDataList bound;
    for (const ElDataPtr &el : elements)
        if (el->excelPath == path)
            bound.push_back(el);
    if (bound.empty())
        return report(onResult, RefreshExcelType::noExcelData);
    const QFileInfo info(path);
    if (!info.isFile())
        return report(onResult, RefreshExcelType::noFoundFile);
    const bool firstRowAsTitle = templ.excelFirstRowAsHeader.value_or(false);
    Template *target = &templ;
    QPointer<QObject> owner(context);
    if (path.toLower().endsWith(QLatin1String(".xls"))) {
        // Read by the service: a wait the user may stop, which then changes nothing.
        const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("refreshData")) + QStringLiteral("...."));
        const RequestGroup::Enter within(wait->requests());
        ExcelImportPage::readXlsExcelFromServer(
            path, [owner, target, bound, path, firstRowAsTitle, onResult, options, wait](std::optional<ExcelData> data,
                                                                            const QString &) {
                if (wait->stopped())
                    return;
                if (!owner) {
                    hideLoading();
                    return;
                }
                if (!data)
                    return report(onResult, RefreshExcelType::fileFailure);
                data->fileName = QFileInfo(path).fileName();
                data->path = path;
                changeElData(bound, *data, *target, firstRowAsTitle, onResult, options);
            });
        return;
    }
    auto read = [target, bound, path, firstRowAsTitle, onResult, options] {
        std::optional<ExcelData> data = ExcelImportPage::readExcelFromFile(path);
        if (!data)
            return report(onResult, RefreshExcelType::fileFailure);
        data->fileName = QFileInfo(path).fileName();
        data->path = path;
        changeElData(bound, *data, *target, firstRowAsTitle, onResult, options);
    };
    if (info.size() > ExcelImportPage::kLargeFileBytes)
        QTimer::singleShot(kLargeFileDelayMs, [owner, read] {
            if (owner)
                read();
            else
                hideLoading();
        });
    else
        read();
}
