#include "ExcelRefresh.h"

#include "ExcelImportPage.h"
#include "ExcelRefreshFind.h"

#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/PageTexts.h"
#include "ui/Toast.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>

namespace {

constexpr int kLargeFileDelayMs = 300;
// A message lists this many elements or moves; the rest are counted.
constexpr qsizetype kListedAtMost = 8;
// An element's text in a message is cut to this many characters.
constexpr qsizetype kShownTextChars = 24;

using TemplateUtils::Finding;
using TemplateUtils::LostColumn;
using TemplateUtils::RefreshReport;
using TemplateUtils::SheetRows;
using TemplateUtils::UnsureColumn;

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
    case LostColumn::Reason::sheetTwice: return I18n::tr(QStringLiteral("changeExcelTwiceSheet"), {name, lost.sought});
    case LostColumn::Reason::columnTaken: return I18n::tr(QStringLiteral("changeExcelTakenColumn"), {name, lost.sought});
    }
    return name;
}

QString unsureLine(const UnsureColumn &unsure)
{
    QString key;
    switch (unsure.reason) {
    case UnsureColumn::Reason::sheetUnsure: key = QStringLiteral("changeExcelUnsureSheet"); break;
    case UnsureColumn::Reason::firstCellMoved: key = QStringLiteral("changeExcelUnsureFirstCell"); break;
    case UnsureColumn::Reason::dataMoved:
        key = unsure.details.size() > 2 ? QStringLiteral("changeExcelUnsureDataSheet")
                                        : QStringLiteral("changeExcelUnsureData");
        break;
    case UnsureColumn::Reason::dataGone: key = QStringLiteral("changeExcelUnsureDataGone"); break;
    case UnsureColumn::Reason::widthChanged: key = QStringLiteral("changeExcelUnsureWidth"); break;
    }
    return I18n::tr(key, QStringList{describeElement(*unsure.element)} + unsure.details);
}

QString messageOf(RefreshExcelType type, const RefreshReport &report)
{
    if (!report.failure.isEmpty())
        return report.failure;
    QStringList lost, unsure;
    for (const LostColumn &l : report.lost)
        lost << lostLine(l);
    for (const UnsureColumn &u : report.unsure)
        unsure << unsureLine(u);
    if (type == RefreshExcelType::lostColumns) {
        QStringList blocks;
        if (!lost.isEmpty())
            blocks << listed(I18n::tr(QStringLiteral("changeExcelLostMsg")), lost);
        if (!unsure.isEmpty())
            blocks << listed(I18n::tr(QStringLiteral("changeExcelUnsureMsg")), unsure);
        return blocks.join(QLatin1Char('\n'));
    }
    if (type != RefreshExcelType::success || (report.moved.isEmpty() && lost.isEmpty()))
        return I18n::tr(refreshExcelMessageKey(type));
    // A re-read that followed or left out a column says so: the labels differ from what
    // the same cells gave before.
    QStringList blocks{I18n::tr(refreshExcelMessageKey(type))};
    if (!report.moved.isEmpty())
        blocks << listed(I18n::tr(QStringLiteral("changeExcelMovedMsg")), report.moved);
    if (!lost.isEmpty())
        blocks << listed(I18n::tr(report.cleared ? QStringLiteral("changeExcelClearedMsg")
                                                 : QStringLiteral("changeExcelKeptMsg")),
                         lost);
    return blocks.join(QLatin1Char('\n'));
}

void report(const TemplateUtils::RefreshResult &onResult, RefreshExcelType type, const RefreshReport &found = {})
{
    hideLoading();
    onResult(type, messageOf(type, found), found);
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
    if (place.column != *style.excelIndex) {
        // A column found by its title is named by it; one found by its place, by its number.
        const QString was = style.excelTitle && style.excelTitleRow.value_or(true) ? quoted(*style.excelTitle)
                                                                                   : QString::number(*style.excelIndex + 1);
        note(I18n::tr(QStringLiteral("changeExcelMovedColumn"), {was, QString::number(place.column + 1)}));
    }
}

using Findings = std::vector<std::pair<ElDataPtr, Finding>>;

// A column taken by its place alone is not the element's when another element's title, first
// cell or pages moved into it: the columns have shifted under it.
void yieldColumnsMovedInto(Findings &findings)
{
    const auto placed = [](const Finding &f) {
        return f.outcome == Finding::Outcome::found || f.outcome == Finding::Outcome::unsure;
    };
    std::map<std::pair<int, int>, std::vector<const ElData *>> movedInto;
    for (const auto &[el, f] : findings)
        if (placed(f) && f.evidenced
            && std::pair{f.sheet, f.column} != std::pair{*el->style->sheetIndex, *el->style->excelIndex})
            movedInto[{f.sheet, f.column}].push_back(el.get());
    for (auto &[el, f] : findings) {
        const auto taken = movedInto.find({f.sheet, f.column});
        if (!placed(f) || f.evidenced || taken == movedInto.end()
            || std::all_of(taken->second.begin(), taken->second.end(), [self = el.get()](const ElData *o) { return o == self; }))
            continue;
        f.outcome = Finding::Outcome::lost;
        f.lost = LostColumn{nullptr, LostColumn::Reason::columnTaken, QString::number(*el->style->excelIndex + 1)};
    }
}

// The texts an element shows, page by page.
QStringList pageTexts(const ElData &el)
{
    QStringList out;
    el.content.contents->forEachPage([&out](const Content &page) { out << page.displayText(); });
    return out;
}

void dropTextLayouts(ElData &el)
{
    if (auto *text = el.styleAs<ElTextStyle>()) {
        text->cachedHorizontalLayout.reset();
        text->cachedVerticalLayout.reset();
        text->cachedArcLayout.reset();
    }
}

// One page per row from the element's column, from the row its pages begin at; the
// binding follows the column, so the next re-read starts from where it is now.
void refill(const Place &place, const TemplateUtils::ColumnFinder &finder, const ExcelData &data)
{
    ElData &el = *place.element;
    ElStyle &style = *el.style;
    const bool titled = finder.titled(style);
    const int firstRow = finder.firstRow(style);
    const SheetRows &rows = finder.rows(place.sheet);
    // Each page is the cell's text as one typed part; a short row (a CSV line with fewer
    // fields) gives an empty page.
    auto texts = std::make_shared<PageTexts>();
    texts->reserve(rows.size(), 0);
    const size_t first = std::min(size_t(firstRow), rows.size());
    const qint64 partId = Ids::take(qint64(rows.size() - first));
    for (size_t r = first; r < rows.size(); ++r)
        texts->appendTyped(rows[r]->rowCells.bytesAt(size_t(place.column)), partId + qint64(r - first));
    texts->squeeze();
    // The list stays the same object: the page and the undo history share it.
    *el.content.contents = ElContent::ContentList::ofTexts(std::move(texts));
    el.content.setPageIndex(0);
    el.state.sourceType = 1;
    el.excelPath = data.path;
    el.excelName = data.fileName;
    style.sheetIndex = place.sheet;
    style.excelIndex = place.column;
    style.sheetName = data.sheets[size_t(place.sheet)].name;
    style.excelTitleRow = titled;
    style.excelFirstRow = firstRow;
    style.sheetColumns = finder.width(place.sheet);
    // The title, or the first row left out of the pages, is what the next re-read looks
    // for; an empty one cannot be looked for, and such a column is found by its place.
    const QString head = titled || firstRow > 0 ? rows.front()->rowCells[size_t(place.column)].value_or(QString())
                                                : QString();
    style.excelTitle = head.isEmpty() ? std::nullopt : std::optional<QString>(head);
    dropTextLayouts(el);
    TemplateUtils::sizeAsText(el);
}

// An element whose data could not follow rows that changed: one empty page, so no label
// shows it beside another row's data. Its binding stays, for a later re-read to find it.
void clearPages(ElData &el)
{
    Content empty{QString(), std::vector<CustomData>{CustomData::typed(QString())}};
    empty.list->front().id = Ids::next();
    *el.content.contents = ElContent::ContentList{std::make_shared<Content>(std::move(empty))};
    el.content.setPageIndex(0);
    dropTextLayouts(el);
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
    const ColumnFinder finder(data, templ, bound, firstRowAsTitle);

    // Every element is placed before any changes: a run that stops leaves the page as it was.
    Findings findings;
    for (const ElDataPtr &el : bound)
        if (el->style && el->style->sheetIndex && el->style->excelIndex)
            findings.emplace_back(el, finder.find(*el));
    yieldColumnsMovedInto(findings);

    RefreshReport found;
    std::vector<Place> placed;
    for (auto &[el, f] : findings) {
        switch (f.outcome) {
        case Finding::Outcome::found: placed.push_back({el, f.sheet, f.column}); break;
        case Finding::Outcome::passed: break;
        case Finding::Outcome::unsure:
            f.unsure.element = el;
            found.unsure.push_back(std::move(f.unsure));
            break;
        case Finding::Outcome::lost:
            f.lost.element = el;
            found.lost.push_back(std::move(f.lost));
            break;
        }
    }
    // A sheet with its title (or the rows left out) and no row after it fails the run.
    const auto noRowsLeft = [&finder](const ElData &el, int sheet) {
        const int firstRow = finder.firstRow(*el.style);
        return firstRow > 0 && finder.rows(sheet).size() <= size_t(firstRow);
    };
    for (const Place &place : placed)
        if (noRowsLeft(*place.element, place.sheet))
            return report(onResult, RefreshExcelType::excelDataNull);
    for (const UnsureColumn &unsure : found.unsure)
        if (noRowsLeft(*unsure.element, unsure.sheet))
            return report(onResult, RefreshExcelType::excelDataNull);

    found.placed = placed.size();
    if ((!found.lost.empty() || !found.unsure.empty()) && !options.goAhead)
        return report(onResult, RefreshExcelType::lostColumns, found);
    // The user has chosen: each element that may have moved is read where the report said,
    // or where it was bound; one whose place is gone cannot follow.
    for (const UnsureColumn &unsure : found.unsure) {
        if (!options.byPlace) {
            placed.push_back({unsure.element, unsure.sheet, unsure.column});
        } else if (unsure.place) {
            placed.push_back({unsure.element, unsure.place->first, unsure.place->second});
        } else {
            found.lost.push_back({unsure.element, LostColumn::Reason::columnGone,
                                  QString::number(*unsure.element->style->excelIndex + 1)});
        }
    }
    found.unsure.clear();
    found.placed = placed.size();
    if (placed.empty() && !found.lost.empty())
        return report(onResult, RefreshExcelType::lostColumns, found);

    // Elements that cannot follow keep their pages only while the rows are the same ones:
    // otherwise a label would show one row's data beside another's.
    const bool anyLost = !found.lost.empty();
    bool sameRows = true;
    for (const Place &place : placed) {
        const QStringList before = anyLost ? pageTexts(*place.element) : QStringList();
        noteMoves(*place.element->style, place, data.sheets[size_t(place.sheet)], found.moved);
        refill(place, finder, data);
        sameRows = sameRows && (!anyLost || pageTexts(*place.element) == before);
    }
    found.cleared = anyLost && !sameRows;
    // Named as the user knew them, before their pages go.
    const QString message = messageOf(RefreshExcelType::success, found);
    if (found.cleared)
        for (const LostColumn &lost : found.lost)
            clearPages(*lost.element);
    templ.excelPath = data.path;
    templ.excelSheetNames = data.sheetNames();
    hideLoading();
    onResult(RefreshExcelType::success, message, found);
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
    // A file the system will not open is not a damaged one: the user is told why.
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        RefreshReport unreadable;
        unreadable.failure = I18n::tr(QStringLiteral("changeExcelUnreadable"), {file.errorString()});
        return report(onResult, RefreshExcelType::fileFailure, unreadable);
    }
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
        Result<ExcelData> data = ExcelImportPage::readFile(path);
        if (!data) {
            kLog(QStringLiteral("readExcelFromFile failed => ") + data.error());
            // Too large, not UTF-8 or refused say so; anything else is a damaged file.
            const QString key = ExcelImportPage::readFailureKey(data.error());
            RefreshReport failed;
            if (key != QLatin1String("openFileFail"))
                failed.failure = I18n::tr(key);
            return report(onResult, RefreshExcelType::fileFailure, failed);
        }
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
