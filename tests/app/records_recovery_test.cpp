// The app's opening of its records database over every bad state a file can be found in: the
// app always gets a database, a damaged file is kept beside a fresh one, and a file that cannot
// be written is left as it is while the run works in memory.
#include "app/records_database.h"

#include "app_test_support.h"
#include "support/failing_vfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <random>

namespace quenlo::app::test {
namespace {

using Kind = DatabaseOpening::Kind;
using quenlo::test::DiskFault;

// An absent file reads as empty bytes, the same as an empty one. The recovery test relies on that
// for a -wal that was never there.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper, not the test that called it. The bytes are flushed
// and the file closed when `file` goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The seed is fixed, so two calls with the same size give the same bytes. A test can therefore
// call it again for the expected content instead of keeping a copy.
QByteArray randomBytes(int size) {
    std::mt19937 random(33);
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = char(random() & 0xff);
    return bytes;
}

// A good database of some pages, closed (its -wal folded in), with one setting row.
void makeGoodDatabase(const QString& path) {
    RecordsDatabase db;
    runTask(db.openAt(path));
    runTask(db.insertRow("app_pref", {{"k", "kept"}, {"v", "0:x"}}));
    auto transaction = db.transaction();
    // 300 values of 500 characters are at least 150,000 bytes, so the file spans many SQLite pages
    // and a cut to a third takes away pages the database still refers to.
    for (int i = 0; i < 300; ++i)
        db.insertRowNow("js_storage", {{"k", QString::number(i)}, {"v", QString(500, 'v')}});
    transaction->commit();
}

struct Case {
    const char* name;
    // Runs once the parent folder exists and before the fault is in force, so a good database can
    // be built for the read-only and full-disk cases too.
    std::function<void(const QString& path)> prepare;
    DiskFault fault;
    Kind kind;
    const char* reason;  // a part of the reason given
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RecordsRecoveryTest : public ::testing::TestWithParam<Case> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no case works on a path
    // without a folder behind it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The file lies one folder below the temporary one, so a case can put a file in the place of
    // `data` without touching `dir` itself.
    QString path() const { return dir.filePath(QStringLiteral("data/open_app_db_v9.db")); }
    QTemporaryDir dir;
};

const Case kCases[] = {
    {"truncated",
     [](const QString& path) {
         makeGoodDatabase(path);
         QFile file(path);
         // The first third still holds the SQLite header, so the file is recognised as a database
         // and fails as malformed, unlike the random bytes below.
         ASSERT_TRUE(file.resize(file.size() / 3));
     },
     DiskFault::None, Kind::MovedAside, "malformed"},
    {"random bytes", [](const QString& path) { writeAll(path, randomBytes(16384)); },
     DiskFault::None, Kind::MovedAside, "file is not a database"},
    {"random bytes with a wal and an shm",
     [](const QString& path) {
         writeAll(path, randomBytes(8192));
         writeAll(path + "-wal", "wal bytes");
         writeAll(path + "-shm", "shm bytes");
     },
     DiskFault::None, Kind::MovedAside, "file is not a database"},
    {"a folder",
     [](const QString& path) {
         ASSERT_TRUE(QDir().mkpath(path));
         writeAll(path + "/inside", "a file in it");
     },
     DiskFault::None, Kind::MovedAside, "a folder stands where"},
    {"the data folder a file",
     [](const QString& path) {
         // With a plain file in the place of the parent folder, neither the database nor a fresh
         // one beside it can be created, hence InMemory and not MovedAside.
         ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
         writeAll(QFileInfo(path).path(), "a file, not a folder");
     },
     DiskFault::None, Kind::InMemory, "unable to open"},
    {"read-only, existing", makeGoodDatabase, DiskFault::Unwritable, Kind::InMemory,
     "unable to open"},
    {"read-only, new", [](const QString&) {}, DiskFault::Unwritable, Kind::InMemory,
     "unable to open"},
    {"full disk, existing", makeGoodDatabase, DiskFault::Full, Kind::InMemory, "full"},
    {"full disk, new", [](const QString&) {}, DiskFault::Full, Kind::InMemory, "full"},
};

TEST_P(RecordsRecoveryTest, TheAppGetsADatabaseAndTheOldFileIsKept) {
    const Case& c = GetParam();
    QDir().mkpath(QFileInfo(path()).path());
    c.prepare(path());
    // QFileInfo caches what it has read. The isFile() call on the next line takes the state before
    // the opening, and isDir() further down still answers from it, although by then a fresh file
    // stands at the path.
    const QFileInfo before(path());
    const QByteArray bytes = before.isFile() ? readAll(path()) : QByteArray();
    const QByteArray wal = readAll(path() + "-wal");

    RecordsDatabase db;
    DatabaseOpening opening;
    {
        // The fault ends with this block, so the file checks below read the real disk, while `db`
        // stays open beyond it.
        quenlo::test::ScopedDiskFault fault(c.fault);
        // The day is passed in as text, which makes the name of the moved file predictable: the
        // path followed by ".corrupt-2027-01-01".
        opening = runTask(db.openForAppAt(path(), QStringLiteral("2027-01-01")));
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(opening.kind, c.kind);
        EXPECT_TRUE(opening.reason.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << opening.reason.toStdString();
        // Whatever the file, this run reads and writes its settings and records.
        runTask(db.insertRow(
            "vod_records", {{"site", "s"}, {"vid", "v"}, {"name", "n"}, {"pic", ""}, {"time", 1}}));
        EXPECT_EQ(runTask(db.queryTable("vod_records")).size(), 1u);
    }

    if (c.kind == Kind::MovedAside) {
        const QString aside = path() + QStringLiteral(".corrupt-2027-01-01");
        EXPECT_EQ(opening.movedTo, aside);
        if (before.isDir()) {
            EXPECT_EQ(readAll(aside + "/inside"), "a file in it");
        } else {
            EXPECT_EQ(readAll(aside), bytes) << "the damaged file was not kept as it was";
            // Of the moved cases, one alone has a -wal beforehand; its side files must move along
            // under the new name, since SQLite finds them by the database's name.
            if (!wal.isEmpty()) {
                EXPECT_EQ(readAll(aside + "-wal"), wal);
                EXPECT_EQ(readAll(aside + "-shm"), "shm bytes");
            }
        }
        // The fresh file holds what this run saved.
        RecordsDatabase again;
        // Kind::File on a second opening shows that the replacement is a sound database on disk
        // and not another in-memory one.
        EXPECT_EQ(runTask(again.openForAppAt(path(), QStringLiteral("2027-01-01"))).kind,
                  Kind::File);
        EXPECT_EQ(runTask(again.queryTable("vod_records")).size(), 1u);
    } else {
        EXPECT_TRUE(opening.movedTo.isEmpty());
        // For a path with no file, both sides are empty, so this also holds for the "new" cases.
        EXPECT_EQ(readAll(path()), bytes) << "a file that could not be written was changed";
        EXPECT_FALSE(QFileInfo::exists(path() + ".corrupt-2027-01-01"));
    }
}

INSTANTIATE_TEST_SUITE_P(BadFiles, RecordsRecoveryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest does not accept spaces or punctuation in these names, so
                             // "read-only, new" becomes "readonlynew". The names must still differ
                             // after that. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// A file damaged again on the same day goes beside the first one, not over it.
TEST(RecordsRecovery, ASecondDamagedFileOfTheDayGetsANameOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open_app_db_v9.db"));
    for (const char* expected : {".corrupt-2027-01-01", ".corrupt-2027-01-01-2"}) {
        // On the second pass this overwrites the fresh database that the first pass left at the
        // path, so the same day sees a second damaged file.
        writeAll(path, randomBytes(4096));
        RecordsDatabase db;
        const DatabaseOpening opening = runTask(db.openForAppAt(path, "2027-01-01"));
        EXPECT_EQ(opening.movedTo, path + QLatin1String(expected));
    }
    EXPECT_EQ(readAll(path + ".corrupt-2027-01-01"), randomBytes(4096));
}

// A good file is taken as it is.
TEST(RecordsRecovery, AGoodFileIsTakenAsItIs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open_app_db_v9.db"));
    makeGoodDatabase(path);
    RecordsDatabase db;
    const DatabaseOpening opening = runTask(db.openForAppAt(path, "2027-01-01"));
    EXPECT_EQ(opening.kind, Kind::File);
    // The row comes from makeGoodDatabase, so finding it proves the existing file was opened and
    // not replaced by an empty one.
    EXPECT_EQ(runTask(db.queryTable("app_pref", {"v"}, {{"k", "kept"}})).size(), 1u);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.corrupt-*"}), QStringList{});
}

}  // namespace
}  // namespace quenlo::app::test
