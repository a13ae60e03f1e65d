// The whole app started over every bad state that its stored files can be found in: each settings
// key with a row of the wrong type, and the records database cut short, overwritten, replaced by a
// folder, unwritable or on a full disk. The app reaches its main page each time; where the
// database could not be taken as it was, a notice over the main page says where the old file went
// or that this run saves nothing, and the old file is kept.
#include "startup_fixture.h"

#include "app/app_paths.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_keys.h"
#include "app/shell/main_page.h"
#include "app/shell/startup_notices.h"
#include "support/event_wait.h"
#include "support/failing_vfs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace quenlo::startup {
namespace {

using quenlo::test::DiskFault;
using test::finish;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything at and beside the database's path, gone.
void clearDatabaseFiles() {
    const QFileInfo db(app::recordsDatabasePath());
    QDir folder(db.path());
    for (const QString& name : folder.entryList({db.fileName() + "*"}, QDir::AllEntries)) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// The database with rows as a user leaves it: records and a setting.
void writeGoodDatabase(const QString& path) {
    app::RecordsDatabase db;
    finish(db.openAt(path));
    auto transaction = db.transaction();
    for (int i = 0; i < 200; ++i)
        db.insertRowNow("vod_records", {{"site", "s"},
                                        {"vid", QString::number(i)},
                                        {"name", QString(300, 'n')},
                                        {"pic", ""},
                                        {"time", i}});
    transaction->commit();
}

struct DatabaseCase {
    const char* name;
    std::function<void(const QString& path)> prepare;
    DiskFault fault;
    bool movedAside;  // else: this run in memory
};

void PrintTo(const DatabaseCase& c, std::ostream* out) {
    *out << c.name;
}

const DatabaseCase kDatabaseCases[] = {
    {"truncated",
     [](const QString& path) {
         writeGoodDatabase(path);
         QFile file(path);
         ASSERT_TRUE(file.resize(file.size() / 2));
     },
     DiskFault::None, true},
    {"random bytes",
     [](const QString& path) {
         std::mt19937 random(7);
         QByteArray bytes(20000, '\0');
         for (char& c : bytes) c = char(random());
         test::writeFile(path, bytes);
     },
     DiskFault::None, true},
    {"a folder", [](const QString& path) { test::writeFile(path + "/kept.txt", "mine"); },
     DiskFault::None, true},
    {"read-only", writeGoodDatabase, DiskFault::Unwritable, false},
    {"full disk", writeGoodDatabase, DiskFault::Full, false},
    {"full disk, no file yet", [](const QString&) {}, DiskFault::Full, false},
};

class BadDatabaseTest : public test::StartupFixture,
                        public ::testing::WithParamInterface<DatabaseCase> {
protected:
    void SetUp() override { clearDatabaseFiles(); }
    void TearDown() override { clearDatabaseFiles(); }
};

// The notice over the main page, once it is shown; null when it does not come.
QWidget* storageNotice(AppServices& services) {
    QWidget* notice = nullptr;
    (void)quenlo::test::spinUntil([&] {
        notice = services.root().findChild<QWidget*>(QStringLiteral("storageNotice"));
        return notice != nullptr && notice->isVisible();
    });
    return notice;
}

TEST_P(BadDatabaseTest, TheAppReachesItsMainPageAndSaysWhatBecameOfTheFile) {
    const DatabaseCase& c = GetParam();
    const QString path = app::recordsDatabasePath();
    QDir().mkpath(QFileInfo(path).path());
    c.prepare(path);
    const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();
    {
        quenlo::test::ScopedDiskFault fault(c.fault);
        AppServices services(options);
        ASSERT_EQ(start(services, QStringLiteral("ftp://nowhere/config.json")), 0)
            << reports.join('\n').toStdString();
        ASSERT_NE(mainPage(services), nullptr) << "the main page did not come";
        QWidget* notice = storageNotice(services);
        ASSERT_NE(notice, nullptr) << "no notice about the database";
        const QString body = notice->findChild<QLabel*>(QStringLiteral("noticeBody"))->text();
        const QString aside = path + ".corrupt-" + QDate::currentDate().toString(Qt::ISODate);
        if (c.movedAside)
            EXPECT_TRUE(body.contains(QDir::toNativeSeparators(aside))) << body.toStdString();
        else
            EXPECT_TRUE(body.contains(QStringLiteral("不会被保存"))) << body.toStdString();
        // This run's settings are kept, on file or in memory.
        EXPECT_EQ(
            finish(services.settings().readSetting<QString>(app::SettingKey::ApiUrl, QString())),
            "ftp://nowhere/config.json");

        if (c.movedAside) {
            if (before.isEmpty())
                EXPECT_EQ(readAll(aside + "/kept.txt"), "mine");
            else
                EXPECT_EQ(readAll(aside), before) << "the old file was not kept as it was";
            EXPECT_TRUE(QFileInfo(path).isFile()) << "no fresh database";
        } else {
            EXPECT_EQ(readAll(path), before) << "the file that could not be written was changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StoredFiles, BadDatabaseTest, ::testing::ValuesIn(kDatabaseCases),
                         [](const ::testing::TestParamInfo<DatabaseCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Every settings key holding a row of another type than its own, in the forms found in the
// field: the app starts on the keys' defaults, and nothing about the database is shown.
class BadSettingsTest : public test::StartupFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { clearDatabaseFiles(); }
    void TearDown() override { clearDatabaseFiles(); }
};

TEST_P(BadSettingsTest, TheAppStartsOnTheDefaultsOfKeysThatDoNotRead) {
    const int form = GetParam();
    {
        app::RecordsDatabase db;
        finish(db.openAt(app::recordsDatabasePath()));
        for (int k = 0; k <= int(app::SettingKey::HotUserAgent); ++k) {
            const app::SettingSpec& spec = app::settingSpec(app::SettingKey(k));
            if (spec.key == app::SettingKey::ApiUrl) continue;  // the fixture stores one
            const QString key =
                spec.isPrefix ? app::panLastPathKey("d1") : app::settingName(spec.key);
            const QStringList wrong = spec.type == app::SettingType::Text
                                          ? QStringList{"2:5", "3:1.5", "1:true"}
                                          : QStringList{"0:abc", "3:1.5", "2:99999999999999999999"};
            QString text = wrong[form];
            if (spec.type == app::SettingType::Real && form == 1) text = "2:7";
            db.insertRowNow("app_pref", {{"k", key}, {"v", text}});
        }
    }
    AppServices services(options);
    ASSERT_EQ(start(services, QStringLiteral("ftp://nowhere/config.json")), 0)
        << reports.join('\n').toStdString();
    ASSERT_NE(mainPage(services), nullptr) << "the main page did not come";
    EXPECT_EQ(services.settings().orientationSetting(), 1);
    EXPECT_TRUE(services.settings().seekSpuSetting());
    EXPECT_TRUE(services.settings().autoCleanCacheSetting());
    EXPECT_EQ(services.root().findChild<QWidget*>(QStringLiteral("storageNotice")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, BadSettingsTest, ::testing::Values(0, 1, 2));

// The disk fills while the app runs: the first record that cannot be saved brings the app's toast
// up, once in the run; the record stays in its store.
class SaveFailureTest : public test::StartupFixture {
protected:
    void SetUp() override { clearDatabaseFiles(); }
    void TearDown() override { clearDatabaseFiles(); }
};

TEST_F(SaveFailureTest, AFailedSaveIsToldOnceByTheAppsToast) {
    AppServices services(options);
    ASSERT_EQ(start(services, QStringLiteral("ftp://nowhere/config.json")), 0)
        << reports.join('\n').toStdString();
    ASSERT_NE(mainPage(services), nullptr);
    auto toasts = [&] {
        int shown = 0;
        for (QLabel* label : services.root().findChildren<QLabel*>())
            shown += label->text() == app::saveFailureToastText() && label->isVisible();
        return shown;
    };
    ASSERT_EQ(toasts(), 0);
    quenlo::test::ScopedDiskFault fault(DiskFault::Full);
    for (const char* vid : {"a", "b"}) {
        const app::HistoryRecordPtr record = app::recordForItem({"s", vid, "N", "", {}});
        EXPECT_THROW(finish(app::saveRecord(services.records().video, record)), app::DatabaseError);
        EXPECT_NE(services.records().video.findRecord("s", vid), nullptr);
    }
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return toasts() > 0; })) << "no toast";
    EXPECT_EQ(toasts(), 1) << "told more than once";
}

}  // namespace
}  // namespace quenlo::startup
