// Times saveRecord into a store of 10,000 records and full history loads through the app's
// records layer, and the same statements through bare sqlite3 prepared statements, in one run.
// Prints both and their ratio; the goal is a ratio of at most 1.5 in every round, for the saves and
// for the load alike. Both sides stamp each save with the current
// time as saveRecord does: SQLite skips writing a page whose bytes do not change, so a bare save
// of unchanged values would cost far less than a real one.
//
// A round is fair to both sides: each starts from a copy of the same file (written out to the
// disk, its WAL empty), and their saves run in slices taken in turns (A B B A ...), so that the
// machine's other load, the kernel's write-back and the WAL checkpoints that every thousand pages
// bring fall on both sides alike rather than on whichever ran at a bad moment.
#include "app/record_store.h"
#include "app/records_database.h"
#include "base/json.h"

#include "bench_verdicts.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace quenlo;
// CPU time of this thread (user and system): steadier than wall time on a shared machine, and
// the statements' file writes are system time of the same thread.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
};

namespace {

constexpr int kRecords = 10000;
constexpr int kSaves = 10000;

QString vidOf(int i) {
    return QStringLiteral("item-%1").arg(i);
}

std::string extraOf(int i) {
    return R"({"flag":"line 1","pIdx":)" + std::to_string(i % 40) +
           R"(,"sort":false,"urlName":"Episode )" + std::to_string(i % 40) +
           R"(","pc":{"line 1_3":123456},"rt":0.7,"rd":5})";
}

// The same table, filled the same way, for both sides.
void fill(const QString& path) {
    app::RecordsDatabase db;
    QCoro::waitFor(db.openAt(path));
    auto tx = db.transaction();
    for (int i = 0; i < kRecords; ++i)
        db.insertRowNow("vod_records", {{"site", "site_a"},
                                        {"vid", vidOf(i)},
                                        {"name", "Name " + vidOf(i)},
                                        {"pic", "https://img.example/" + vidOf(i) + ".jpg"},
                                        {"pict", base::Value()},
                                        {"time", 1700000000000LL + i},
                                        {"extra", QString::fromStdString(extraOf(i))}});
    tx->commit();
}

// The saves of a round in slices of this many, taken in turns by the two sides.
constexpr int kSlice = 250;

std::vector<int> saveOrder() {
    QRandomGenerator random(42);
    std::vector<int> order(kSaves);
    for (int& i : order) i = int(random.bounded(kRecords));
    return order;
}

double msSince(Clock::time_point start) {
    return Clock::now() - start;
}

// One side's database, open for a round: its saves, then its history loads.
class Side {
public:
    virtual ~Side() = default;
    // The saves of order[begin, end); their figure in ms.
    virtual double saves(const std::vector<int>& order, std::size_t begin, std::size_t end) = 0;
    // One full history load; its figure in ms, the records it gave in `loaded`.
    virtual double load(std::size_t& loaded) = 0;
};

class AppSide : public Side {
public:
    explicit AppSide(const QString& path) : m_store(m_db, "vod_records") {
        QCoro::waitFor(m_db.openAt(path));
        m_store.replaceRecords(app::loadHistoryRecordsNow(m_db, "vod_records"));
    }

    double saves(const std::vector<int>& order, std::size_t begin, std::size_t end) override {
        // The saves run in one coroutine, as a page's code awaits them.
        auto saves = [](app::RecordStore* store, const int* from,
                        const int* to) -> QCoro::Task<void> {
            for (const int* i = from; i != to; ++i) {
                app::HistoryRecordPtr record = store->findRecord("site_a", vidOf(*i));
                record->extra.insert("pIdx", *i % 40);
                co_await app::saveRecord(*store, record);
            }
        };
        const auto start = Clock::now();
        QCoro::waitFor(saves(&m_store, order.data() + begin, order.data() + end));
        return msSince(start);
    }

    double load(std::size_t& loaded) override {
        const auto start = Clock::now();
        const auto records = QCoro::waitFor(app::loadHistoryRecords(m_db, "vod_records"));
        const double ms = msSince(start);
        loaded = records.size();
        return ms;
    }

private:
    app::RecordsDatabase m_db;
    app::RecordStore m_store;
};

// The database layer alone: the statements of saveRecord, with their value maps, but no store.
double runLayer(const QString& path) {
    app::RecordsDatabase db;
    QCoro::waitFor(db.openAt(path));
    const auto order = saveOrder();
    const auto start = Clock::now();
    for (int i : order) {
        const QString vid = vidOf(i);
        const base::ValueMap where{{"site", "site_a"}, {"vid", vid}};
        const base::ValueMap row{{"site", "site_a"},
                                 {"vid", vid},
                                 {"name", "Name " + vid},
                                 {"pic", "https://img.example/" + vid + ".jpg"},
                                 {"pict", base::Value()},
                                 {"time", QDateTime::currentMSecsSinceEpoch()},
                                 {"extra", QString::fromStdString(extraOf(i))}};
        auto tx = db.transaction();
        db.queryTableNow("vod_records", {"id"}, where);
        db.updateRowsNow("vod_records", row, where);
        tx->commit();
    }
    return msSince(start);
}

// What a hand-written loader keeps of a row.
struct BareRecord {
    QString site, vid, name, pic;
    std::optional<QString> pict;
    long long time;
    nlohmann::json extra;
};

QString columnText(sqlite3_stmt* s, int c) {
    return QString(static_cast<const QChar*>(sqlite3_column_text16(s, c)),
                   sqlite3_column_bytes16(s, c) / 2);
}

void bind(sqlite3_stmt* s, int i, const QString& t) {
    sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
}

class BareSide : public Side {
public:
    explicit BareSide(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        m_begin = prepare("SAVEPOINT quenlo_tx0");
        m_commit = prepare("RELEASE quenlo_tx0");
        m_find = prepare("SELECT id FROM vod_records WHERE site = ? and vid = ?");
        m_update = prepare(
            "UPDATE OR REPLACE vod_records SET site = ?, vid = ?, name = ?, pic = ?, pict = NULL, "
            "time = ?, extra = ? WHERE site = ? and vid = ?");
        m_load = prepare("SELECT * FROM vod_records ORDER BY time desc");
    }
    ~BareSide() override {
        for (sqlite3_stmt* s : {m_begin, m_commit, m_find, m_update, m_load}) sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }

    double saves(const std::vector<int>& order, std::size_t begin, std::size_t end) override {
        const QString site = QStringLiteral("site_a");
        const int changesBefore = sqlite3_total_changes(m_db);
        const auto start = Clock::now();
        for (std::size_t k = begin; k != end; ++k) {
            const int i = order[k];
            const QString vid = vidOf(i);
            runOnce(m_begin);
            bind(m_find, 1, site);
            bind(m_find, 2, vid);
            runOnce(m_find);
            bind(m_update, 1, site);
            bind(m_update, 2, vid);
            bind(m_update, 3, "Name " + vid);
            bind(m_update, 4, "https://img.example/" + vid + ".jpg");
            sqlite3_bind_int64(m_update, 5, QDateTime::currentMSecsSinceEpoch());
            bind(m_update, 6, QString::fromStdString(extraOf(i)));
            bind(m_update, 7, site);
            bind(m_update, 8, vid);
            runOnce(m_update);
            runOnce(m_commit);
        }
        const double save = msSince(start);
        if (sqlite3_total_changes(m_db) - changesBefore != int(end - begin)) {
            std::fprintf(stderr, "bare saves changed %d rows\n",
                         sqlite3_total_changes(m_db) - changesBefore);
            std::exit(1);
        }
        return save;
    }

    double load(std::size_t& loaded) override {
        const auto start = Clock::now();
        std::vector<BareRecord> records;
        while (sqlite3_step(m_load) == SQLITE_ROW) {
            BareRecord r{columnText(m_load, 1),
                         columnText(m_load, 2),
                         columnText(m_load, 3),
                         columnText(m_load, 4),
                         std::nullopt,
                         sqlite3_column_int64(m_load, 6),
                         {}};
            if (sqlite3_column_type(m_load, 5) != SQLITE_NULL) r.pict = columnText(m_load, 5);
            r.extra = nlohmann::json::parse(
                reinterpret_cast<const char*>(sqlite3_column_text(m_load, 7)));
            records.push_back(std::move(r));
        }
        sqlite3_reset(m_load);
        const double ms = msSince(start);
        loaded = records.size();
        return ms;
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        return s;
    }
    void runOnce(sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt *m_begin, *m_commit, *m_find, *m_update, *m_load;
};

struct Figures {
    double saveMs[2];
    double loadMs[2];
    std::size_t loaded[2];
};

// Puts a copy of the template file at `path`, written through to the disk, with no WAL or shared
// memory file of an earlier round beside it.
void copyFresh(const QString& templatePath, const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    if (!QFile::copy(templatePath, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(path));
        std::exit(1);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0) {
        std::fprintf(stderr, "cannot write %s through\n", qPrintable(path));
        std::exit(1);
    }
}

// The side that takes the n-th turn of a round: A B B A, A B B A ... from the round's first
// side, so that neither side is always the one to follow the other.
int sideOfTurn(int round, std::size_t turn) {
    const int first = round % 2;
    return ((turn % 4 == 0 || turn % 4 == 3) ? first : 1 - first);
}

// One round: both sides open fresh copies of one file, take the round's saves in slices in turns,
// then load their histories in turns, so that the loads, a figure ~15 times smaller than the
// saves, meet the same moment's machine load. A round's figures are the sums of its turns.
constexpr int kLoadsPerRound = 5;
Figures runRound(const QString& templatePath, const QString& appPath, const QString& barePath,
                 int round) {
    copyFresh(templatePath, appPath);
    copyFresh(templatePath, barePath);
    AppSide app(appPath);
    BareSide bare(barePath);
    Side* sides[2] = {&app, &bare};
    Figures f{};
    const std::vector<int> order = saveOrder();
    std::size_t turn = 0;
    for (std::size_t begin = 0; begin < order.size(); begin += kSlice) {
        const std::size_t end = std::min(order.size(), begin + kSlice);
        for (int k = 0; k < 2; ++k, ++turn) {
            const int side = sideOfTurn(round, turn);
            f.saveMs[side] += sides[side]->saves(order, begin, end);
        }
    }
    for (std::size_t i = 0; i < std::size_t(kLoadsPerRound) * 2; ++i) {
        const int side = sideOfTurn(round, i);
        f.loadMs[side] += sides[side]->load(f.loaded[side]);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(qEnvironmentVariable("RB_DIR", QDir::tempPath()) + "/records_bench-XXXXXX");
    const QString templatePath = dir.filePath("template.db");
    const QString appPath = dir.filePath("app.db");
    const QString barePath = dir.filePath("bare.db");
    const QString layerPath = dir.filePath("layer.db");
    // The template is closed once filled: its WAL is checkpointed into it and removed.
    fill(templatePath);

    // One untimed round first: the first side to run in a fresh process would otherwise pay
    // alone for growing the heap the other then reuses.
    runRound(templatePath, appPath, barePath, 0);
    // Rounds alternate which side goes first, and each figure is the median of its rounds, so
    // that other load on the machine weighs on both sides alike.
    constexpr int kRounds = 7;
    std::vector<double> saves[2], loads[2], layer;
    std::size_t loaded[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        const Figures f = runRound(templatePath, appPath, barePath, round);
        for (int side = 0; side < 2; ++side) {
            saves[side].push_back(f.saveMs[side]);
            loads[side].push_back(f.loadMs[side]);
            loaded[side] = f.loaded[side];
        }
        copyFresh(templatePath, layerPath);
        layer.push_back(runLayer(layerPath));
    }
    using bench::describe;
    using bench::spreadOf;
    using bench::Verdicts;
    const auto save = spreadOf(saves[0]), bareSave = spreadOf(saves[1]);
    const auto load = spreadOf(loads[0]), bareLoad = spreadOf(loads[1]);
    const double layerMs = spreadOf(layer).median;
    // The worst round's ratio: rounds pair one app run with the bare run beside it.
    const auto worstRatio = [](const std::vector<double>& ours, const std::vector<double>& bare) {
        double worst = 0;
        for (std::size_t i = 0; i < ours.size() && i < bare.size(); ++i)
            worst = std::max(worst, ours[i] / bare[i]);
        return worst;
    };
    std::printf(
        "(thread CPU time, median of %d rounds, each from fresh copies of one file, its "
        "saves in slices of %d taken in turns; spread in brackets)\n",
        kRounds, kSlice);
    std::printf("saveRecord x%d into %d records: app %s (%.1f us each), bare sqlite3 %s\n", kSaves,
                kRecords, describe(save, "ms").c_str(), save.median * 1000 / kSaves,
                describe(bareSave, "ms").c_str());
    std::printf("  of which the database layer alone: %.1f ms\n", layerMs);
    std::printf("history load of %zu records, %d loads a round in turns: app %s, bare sqlite3 %s\n",
                loaded[0], kLoadsPerRound, describe(load, "ms").c_str(),
                describe(bareLoad, "ms").c_str());
    Verdicts verdicts("records_bench");
    if (loaded[0] != loaded[1] || loaded[0] == 0)
        return verdicts.couldNotRun("the two sides loaded different histories");
    const double saveWorst = worstRatio(saves[0], saves[1]);
    const double loadWorst = worstRatio(loads[0], loads[1]);
    std::printf("worst round: saves %.2fx, load %.2fx\n", saveWorst, loadWorst);
    verdicts.ratio("records_save_median", save.median, describe(save, "ms"), bareSave.median,
                   describe(bareSave, "ms") + " sqlite3", Verdicts::Op::AtMost, 1.5);
    verdicts.absolute("records_save_worst_round", saveWorst, describe(saveWorst, "x sqlite3", 2),
                      Verdicts::Op::AtMost, 1.5, "x");
    verdicts.ratio("records_load_median", load.median, describe(load, "ms"), bareLoad.median,
                   describe(bareLoad, "ms") + " sqlite3", Verdicts::Op::AtMost, 1.5);
    verdicts.absolute("records_load_worst_round", loadWorst, describe(loadWorst, "x sqlite3", 2),
                      Verdicts::Op::AtMost, 1.5, "x");
    return verdicts.finish();
}
