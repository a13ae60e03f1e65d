#include "app/record_store.h"

#include "app_test_support.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>

namespace quenlo::app::test {
namespace {

// A child saves records (records_save_child.cpp) and reports each completed save; it is killed
// with SIGKILL in the middle. Every reported save must be in the file, and the file must be sound.
// The kill leaves the operating system's page cache alone, so this shows consistency after a
// process crash; it cannot show what survives a power loss (it passes with synchronous=OFF too).
TEST(RecordsCrashConsistency, EveryReportedSaveSurvivesAProcessCrash) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kill.db");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RECORDS_SAVE_CHILD), {path});
    ASSERT_TRUE(child.waitForStarted());

    QByteArray out;
    auto reported = [&] { return out.count('\n'); };
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (reported() < 3000 && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(int(deadline.remainingTime()));
        out += child.readAllStandardOutput();
    }
    // Under a loaded machine (sanitizers, parallel tests) fewer saves come within the bound; one
    // round over all 300 items is enough for the check, as long as the kill comes mid-save.
    ASSERT_EQ(child.state(), QProcess::Running) << "the child stopped before the kill";
    ASSERT_GE(reported(), 300) << "the child saved too slowly";
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(5000)) << "the killed child did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    out += child.readAllStandardOutput();

    // The last reported save of each item.
    QHash<QString, long long> lastReported;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        const long long n = line.toLongLong();
        lastReported[QStringLiteral("v%1").arg(n % 300)] = n;
    }

    RecordsDatabase db;
    runTask(db.openAt(path));
    const auto check = db.connection().run("PRAGMA integrity_check");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].begin()->second, base::Value("ok"));

    const auto records = runTask(loadHistoryRecords(db, "vod_records"));
    QHash<QString, long long> stored;
    for (const auto& r : records) {
        EXPECT_FALSE(stored.contains(r->vid)) << "two rows for " << r->vid.toStdString();
        stored[r->vid] = r->extra.at("n").toInt();
    }
    for (auto it = lastReported.begin(); it != lastReported.end(); ++it) {
        ASSERT_TRUE(stored.contains(it.key())) << it.key().toStdString();
        // The stored save is the reported one or a later one that finished before the kill.
        EXPECT_GE(stored[it.key()], it.value()) << it.key().toStdString();
        EXPECT_EQ(stored[it.key()] % 300, it.value() % 300);
    }
}

}  // namespace
}  // namespace quenlo::app::test
