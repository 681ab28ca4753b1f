/*
 * Times a template library kept in a database file: listing one folder in full or in brief, with
 * and without a damaged row, saving a list of sets, and opening a file whose brief table is gone.
 * The listing and opening cases share libraries that are built once per size and kept in gCache
 * until exit, while the saving case makes a new one for each pass. The helper answers through
 * futures, and every case waits for them, so a measurement covers the whole operation.
 */
#include "BenchSize.h"

#include "storage/TemplateDbHelper.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

const QString kFolder = QStringLiteral("f1");

// A set as the editor saves it: one template with a handful of text elements.
TemplateFile librarySet(qint64 id)
{
    TemplateFile f = TemplateFile::createTemplateSet(id, QStringLiteral("Label %1").arg(id), kFolder, 400, 240, id,
                                                     id + 1);
    for (int i = 0; i < 6; ++i) {
        TElement e;
        e.type = 1;
        // Element ids stay distinct across sets: set 1700000000001 gets 17000000000010 to
        // 17000000000015, and six elements never reach the next set's range.
        e.id = id * 10 + i;
        e.width = 200;
        e.height = 40;
        e.startY = 40 * i;
        e.style = QStringLiteral("versions:5.0;fontSize:20.0;textAlignHorizontal:1;");
        e.contents.push_back(Content{});
        f.templates.front().elements.push_back(e);
    }
    return f;
}

struct Library {
    // Declared before db so that it is destroyed after it: the helper is gone before the folder
    // holding its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<TemplateDbHelper> db;
    long rows = 0;
};

std::map<std::pair<long, bool>, std::unique_ptr<Library>> gCache;

// One library per size, filled once; a second variant has one unreadable row in the middle.
Library &library(long rows, bool corrupt)
{
    auto &slot = gCache[{rows, corrupt}];
    if (!slot) {
        slot = std::make_unique<Library>();
        slot->rows = rows;
        const QString file = slot->dir.path() + QStringLiteral("/bench.db");
        slot->db = std::make_unique<TemplateDbHelper>(file);
        QList<TemplateFile> sets;
        for (long i = 0; i < rows; ++i)
            sets << librarySet(1700000000000 + i);
        // One set in another folder, so that a listing of kFolder has a row to leave out.
        sets << TemplateFile::createTemplateSet(1, QStringLiteral("elsewhere"), QStringLiteral("0"), 8, 8, 1, 1);
        slot->db->saveTemplateFileList(sets).waitForFinished();
        if (corrupt) {
            // The helper is destroyed before another connection overwrites the row and made anew
            // afterwards, so the listing cannot be served from anything it held since the save.
            slot->db.reset();
            {
                // The inner block ends the query and the connection object first, since
                // removeDatabase expects no user of the connection to be left. With 200 rows the
                // damaged id is 1700000000100.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                q.exec(QStringLiteral("update table_templateSet set templates = x'ff' where id = %1")
                           .arg(1700000000000 + rows / 2));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench"));
            slot->db = std::make_unique<TemplateDbHelper>(file);
        }
        // Registered once a connection exists, so the libraries close before Qt's own
        // globals go away at exit.
        static const bool registered = [] { return std::atexit([] { gCache.clear(); }) == 0; }();
        (void)registered;
    }
    return *slot;
}

void listFolder(benchmark::State &state, bool corrupt, bool brief = false)
{
    Library &lib = library(state.range(0), corrupt);
    long listed = 0;
    for (auto _ : state) {
        auto future = lib.db->getTemplateFileListByPath(kFolder, std::nullopt, OrderByType::UPDATE_TIME, brief);
        future.waitForFinished();
        listed = long(future.result().value().size());
        benchmark::DoNotOptimize(listed);
    }
    state.counters["rows"] = double(listed);
    // kIsRate divides by the elapsed time: 200 rows listed in 50 iterations count as 10,000, which
    // over 2 seconds gives 5,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(listed) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ListFolderPage(benchmark::State &state) { listFolder(state, false); }
void BM_ListFolderPageWithCorruptRow(benchmark::State &state) { listFolder(state, true); }
// What the library page asks for: names, sizes, times and thumbnails, templates unread.
void BM_ListFolderBrief(benchmark::State &state) { listFolder(state, false, true); }
void BM_ListFolderBriefWithCorruptRow(benchmark::State &state) { listFolder(state, true, true); }

// Writing a library: every insert also keeps the row's card values.
void BM_SaveSetList(benchmark::State &state)
{
    QList<TemplateFile> sets;
    for (long i = 0; i < state.range(0); ++i)
        sets << librarySet(1700000000000 + i);
    for (auto _ : state) {
        state.PauseTiming();
        // A new database for each pass, because the same ids are saved every time and must be
        // inserts. Its opening is waited for while the clock is paused.
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<TemplateDbHelper>(dir->path() + QStringLiteral("/save.db"));
        db->opened().waitForFinished();
        state.ResumeTiming();
        auto saved = db->saveTemplateFileList(sets);
        saved.waitForFinished();
        benchmark::DoNotOptimize(saved.result());
        state.PauseTiming();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
}

// The first opening of a library an earlier release left: the card values of every row
// are filled in once.
void BM_FirstOpenFillsCards(benchmark::State &state)
{
    Library &lib = library(state.range(0), false);
    const QString file = lib.dir.path() + QStringLiteral("/bench.db");
    lib.db.reset();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            // The sets were saved with their card values, so without this drop the next opening
            // would have nothing to fill in.
            q.exec(QStringLiteral("drop table if exists table_templateSet_brief"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        state.ResumeTiming();
        lib.db = std::make_unique<TemplateDbHelper>(file);
        lib.db->opened().waitForFinished();
    }
}

} // namespace

void registerBenchmarks()
{
    static int argc = 1;
    static char name[] = "bench_storage";
    static char *argv[] = {name, nullptr};
    // Static because the benchmarks run after this function returns, and the application keeps
    // using argc and argv. It is built before library() registers its exit handler, and handlers
    // run in reverse order, so gCache is cleared while the application still exists.
    static QCoreApplication app(argc, argv);
    const long rows = benchSize(200, 10000);
    // Wall time, because the calling thread only waits on the futures and its CPU time would miss
    // work done on another thread.
    benchmark::RegisterBenchmark("BM_ListFolderPage", BM_ListFolderPage)->Arg(rows)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ListFolderPageWithCorruptRow", BM_ListFolderPageWithCorruptRow)
        ->Arg(rows)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ListFolderBrief", BM_ListFolderBrief)->Arg(rows)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ListFolderBriefWithCorruptRow", BM_ListFolderBriefWithCorruptRow)
        ->Arg(rows)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_SaveSetList", BM_SaveSetList)->Arg(rows)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_FirstOpenFillsCards", BM_FirstOpenFillsCards)
        ->Arg(rows)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
