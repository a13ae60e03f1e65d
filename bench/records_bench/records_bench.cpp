// Times saveRecord into a store of 10,000 records and a full history load through the app's
// records layer, and the same statements through bare sqlite3 prepared statements, in one run.
// Prints both and their ratio; the goal is a ratio of at most 1.5 in every round, for the saves and
// for the load alike. Both sides stamp each save with the current
// time as saveRecord does: SQLite skips writing a page whose bytes do not change, so a bare save
// of unchanged values would cost far less than a real one.
#include "app/record_store.h"
#include "app/records_database.h"
#include "base/json.h"

#include "bench_verdicts.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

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

std::vector<int> saveOrder() {
    QRandomGenerator random(42);
    std::vector<int> order(kSaves);
    for (int& i : order) i = int(random.bounded(kRecords));
    return order;
}

double msSince(Clock::time_point start) {
    return Clock::now() - start;
}

struct Figures {
    double saveMs;
    double loadMs;
    std::size_t loaded;
};

Figures runApp(const QString& path) {
    app::RecordsDatabase db;
    QCoro::waitFor(db.openAt(path));
    app::RecordStore store(db, "vod_records");
    store.replaceRecords(app::loadHistoryRecordsNow(db, "vod_records"));

    // The saves run in one coroutine, as a page's code awaits them.
    const auto order = saveOrder();
    auto saves = [](app::RecordStore* store, std::vector<int> order) -> QCoro::Task<void> {
        for (int i : order) {
            app::HistoryRecordPtr record = store->findRecord("site_a", vidOf(i));
            record->extra.insert("pIdx", i % 40);
            co_await app::saveRecord(*store, record);
        }
    };
    auto start = Clock::now();
    QCoro::waitFor(saves(&store, order));
    const double save = msSince(start);

    start = Clock::now();
    const auto records = QCoro::waitFor(app::loadHistoryRecords(db, "vod_records"));
    return {save, msSince(start), records.size()};
}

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

Figures runBare(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        return s;
    };
    sqlite3_stmt* begin = prepare("SAVEPOINT quenlo_tx0");
    sqlite3_stmt* commit = prepare("RELEASE quenlo_tx0");
    sqlite3_stmt* find = prepare("SELECT id FROM vod_records WHERE site = ? and vid = ?");
    sqlite3_stmt* update = prepare(
        "UPDATE OR REPLACE vod_records SET site = ?, vid = ?, name = ?, pic = ?, pict = NULL, "
        "time = ?, extra = ? WHERE site = ? and vid = ?");
    sqlite3_stmt* load = prepare("SELECT * FROM vod_records ORDER BY time desc");
    auto runOnce = [&](sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    };

    const auto order = saveOrder();
    const QString site = QStringLiteral("site_a");
    auto start = Clock::now();
    for (int i : order) {
        const QString vid = vidOf(i);
        runOnce(begin);
        bind(find, 1, site);
        bind(find, 2, vid);
        runOnce(find);
        bind(update, 1, site);
        bind(update, 2, vid);
        bind(update, 3, "Name " + vid);
        bind(update, 4, "https://img.example/" + vid + ".jpg");
        sqlite3_bind_int64(update, 5, QDateTime::currentMSecsSinceEpoch());
        bind(update, 6, QString::fromStdString(extraOf(i)));
        bind(update, 7, site);
        bind(update, 8, vid);
        runOnce(update);
        runOnce(commit);
    }
    const double save = msSince(start);
    if (sqlite3_total_changes(db) != kSaves) {
        std::fprintf(stderr, "bare saves changed %d rows\n", sqlite3_total_changes(db));
        std::exit(1);
    }

    start = Clock::now();
    std::vector<BareRecord> records;
    while (sqlite3_step(load) == SQLITE_ROW) {
        BareRecord r{columnText(load, 1),
                     columnText(load, 2),
                     columnText(load, 3),
                     columnText(load, 4),
                     std::nullopt,
                     sqlite3_column_int64(load, 6),
                     {}};
        if (sqlite3_column_type(load, 5) != SQLITE_NULL) r.pict = columnText(load, 5);
        r.extra =
            nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(load, 7)));
        records.push_back(std::move(r));
    }
    sqlite3_reset(load);
    const double loadMs = msSince(start);

    for (sqlite3_stmt* s : {begin, commit, find, update, load}) sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return {save, loadMs, records.size()};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(qEnvironmentVariable("RB_DIR", QDir::tempPath()) + "/records_bench-XXXXXX");
    const QString appPath = dir.filePath("app.db");
    const QString barePath = dir.filePath("bare.db");
    fill(appPath);
    fill(barePath);

    // Rounds alternate which side goes first, and each figure is the median of its rounds, so
    // that other load on the machine weighs on both sides alike.
    constexpr int kRounds = 7;
    std::vector<double> saves[2], loads[2], layer;
    std::size_t loaded[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool app = (round + turn) % 2 == 0;
            const Figures f = app ? runApp(appPath) : runBare(barePath);
            saves[app ? 0 : 1].push_back(f.saveMs);
            loads[app ? 0 : 1].push_back(f.loadMs);
            loaded[app ? 0 : 1] = f.loaded;
        }
        layer.push_back(runLayer(barePath));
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
    std::printf("(thread CPU time, median of %d alternating rounds, spread in brackets)\n",
                kRounds);
    std::printf("saveRecord x%d into %d records: app %s (%.1f us each), bare sqlite3 %s\n", kSaves,
                kRecords, describe(save, "ms").c_str(), save.median * 1000 / kSaves,
                describe(bareSave, "ms").c_str());
    std::printf("  of which the database layer alone: %.1f ms\n", layerMs);
    std::printf("history load of %zu records: app %s, bare sqlite3 %s\n", loaded[0],
                describe(load, "ms").c_str(), describe(bareLoad, "ms").c_str());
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
