#include "runtime/config_address_history.h"

#include "app/records_database.h"
#include "runtime_test_support.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quenlo::runtime::test {
namespace {

const QString kBuiltIn = QStringLiteral("assets://config/demo.json");

class AddressHistoryTest : public ::testing::Test {
protected:
    QString stored(const QString& key) { return runTask(settings.readText(key, "(none)")); }

    StoreSettings settings;
    std::shared_ptr<ConfigAddressHistory> history =
        ConfigAddressHistory::create(settings, kBuiltIn);
};

TEST_F(AddressHistoryTest, AddsEachAddressOnceAndKeepsTheCurrentOneOnRemoval) {
    EXPECT_EQ(runTask(history->loadConfigAddressHistory()), kBuiltIn);
    EXPECT_TRUE(history->addresses().isEmpty());

    EXPECT_TRUE(runTask(history->setConfigAddress("  https://a.example/c.json ")));
    EXPECT_TRUE(runTask(history->setConfigAddress("assets://config/b.json")));
    EXPECT_TRUE(runTask(history->setConfigAddress("https://a.example/c.json")));
    EXPECT_EQ(history->addresses(),
              (QStringList{"https://a.example/c.json", "assets://config/b.json"}));
    EXPECT_EQ(stored("api_records"), R"(["https://a.example/c.json","assets://config/b.json"])");
    EXPECT_EQ(stored("api_url"), "https://a.example/c.json");

    // Blanks change nothing and do not leave the page.
    const std::int64_t refresh = history->refreshCounter();
    EXPECT_FALSE(runTask(history->setConfigAddress("   ")));
    EXPECT_EQ(history->refreshCounter(), refresh);
    EXPECT_EQ(stored("api_url"), "https://a.example/c.json");

    runTask(history->removeConfigAddress("https://a.example/c.json"));
    EXPECT_EQ(stored("api_records"), R"(["assets://config/b.json"])");
    EXPECT_EQ(stored("api_url"), "https://a.example/c.json");
    EXPECT_EQ(runTask(showCurrentConfigAddress(settings, kBuiltIn)), "https://a.example/c.json");

    // A page opened later reads the same.
    auto again = ConfigAddressHistory::create(settings, kBuiltIn);
    EXPECT_EQ(runTask(again->loadConfigAddressHistory()), "https://a.example/c.json");
    EXPECT_EQ(again->addresses(), QStringList{"assets://config/b.json"});
}

TEST_F(AddressHistoryTest, AHistoryThatIsNoArrayReadsAsEmpty) {
    runTask(settings.writeText("api_records", R"({"a": 1})"));
    base::LogCapture log;
    runTask(history->loadConfigAddressHistory());
    EXPECT_TRUE(history->addresses().isEmpty());
    EXPECT_EQ(log.messages(base::LogLevel::Error),
              QStringList{"setting \"api_records\" ignored: not a JSON array"});
}

void writeFile(const QString& path, int ageDays = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush();
    if (ageDays)
        file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays),
                         QFileDevice::FileModificationTime);
}

class ImageCacheFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = imageCacheFolderPath();
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        ASSERT_TRUE(outside.isValid());
    }
    QString folder;
    QTemporaryDir outside;  // what links in the cache point at; must survive
};

TEST_F(ImageCacheFolderTest, LivesInTheUsersCacheFolderForTheUserOnly) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_EQ(folder, cache + "/cacheimage");
    EXPECT_TRUE(folder.startsWith(::quenlo::test::isolatedHome()));
    EXPECT_FALSE(folder.startsWith(QDir::tempPath()));
    EXPECT_TRUE(clearImageCacheFolder());  // nothing there yet
    ASSERT_TRUE(makeImageCacheFolder());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    EXPECT_EQ(QFileInfo(folder).permissions() & (others | owner), owner);
}

TEST_F(ImageCacheFolderTest, ClearsAllOrWhatIsOlderThanTheAge) {
    writeFile(folder + "/old.img", 3);
    writeFile(folder + "/new.img");
    writeFile(folder + "/sub/deep.img", 3);
    EXPECT_TRUE(clearImageCacheFolder(std::chrono::hours(24)));
    EXPECT_FALSE(QFile::exists(folder + "/old.img"));
    EXPECT_TRUE(QFile::exists(folder + "/new.img"));
    EXPECT_TRUE(clearImageCacheFolder());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ImageCacheFolderTest, LinksAreRemovedNeverFollowed) {
    writeFile(outside.filePath("keep/precious.txt"));
    ASSERT_TRUE(makeImageCacheFolder());
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), folder + "/link"));
    EXPECT_TRUE(clearImageCacheFolder(std::chrono::hours(24)));
    EXPECT_FALSE(QFileInfo(folder + "/link").isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath("keep/precious.txt")));

    // The folder itself a link: the link goes, its target stays whole.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), folder));
    EXPECT_TRUE(clearImageCacheFolder());
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath("keep/precious.txt")));
}

class StorageResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        runTask(database.openAt(dir.filePath("records.db")));
        database.insertRowNow(app::kJsStorageTable, {{"k", "site"}, {"v", "1"}});
        writeFile(dir.filePath("quenlo_fs/site/a.txt"));
        writeFile(imageCacheFolderPath() + "/p.img");
    }
    ScriptStorageReset steps() {
        ScriptStorageReset s;
        s.clearMemoryImageCache = [this] { ++memoryClears; };
        s.deleteScriptStorageRows = [this]() -> QCoro::Task<void> {
            co_await database.deleteAllRows(app::kJsStorageTable);
        };
        s.filesBase = dir.path();
        return s;
    }
    QTemporaryDir dir;
    app::RecordsDatabase database;
    int memoryClears = 0;
};

TEST_F(StorageResetTest, EmptiesCachesStoredValuesAndScriptFiles) {
    EXPECT_TRUE(runTask(resetScriptStorage(steps())));
    EXPECT_EQ(memoryClears, 1);
    EXPECT_FALSE(QFileInfo::exists(imageCacheFolderPath()));
    EXPECT_TRUE(database.queryTableNow(app::kJsStorageTable).empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("quenlo_fs")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("records.db")));
}

TEST_F(StorageResetTest, AFailingStepSkipsTheRest) {
    ScriptStorageReset s = steps();
    s.deleteScriptStorageRows = []() -> QCoro::Task<void> {
        throw std::runtime_error("the database is locked");
        co_return;
    };
    base::LogCapture log;
    EXPECT_FALSE(runTask(resetScriptStorage(s)));
    EXPECT_EQ(log.messages(base::LogLevel::Error),
              QStringList{"storage reset: the database is locked"});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("quenlo_fs/site/a.txt")));
}

}  // namespace
}  // namespace quenlo::runtime::test
