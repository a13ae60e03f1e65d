#include "app/shell/startup_notices.h"

#include "app/records_database.h"
#include "shell_fixture.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quenlo::app {
namespace {

using test::runTask;
using test::settle;

constexpr std::int64_t kNowMs = 1'750'000'000'000;

class StartupNoticesTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The splash stays, so nothing replaces the notices' dialogs.
        startRootUnderSplash();
        notices.emplace(settings, StartupNotices::Clock{[] { return QStringLiteral("2026-12-31"); },
                                                        [] { return kNowMs * 1000; }});
        page.setParent(root->navigator());
        page.show();
    }
    void store(SettingKey key, const QString& plain) {
        runTask(settings.writeSetting(key, base::Value(encodeHiddenText(plain))));
    }
    // Which notice the check shows: "daily", "periodic" or "" for none.
    QString check() {
        runTask(notices->showDailyNotice(&page));
        settle();
        QWidget* dialog = notices->shownDialog();
        if (dialog == nullptr) return {};
        return dialog->findChildren<QPushButton*>().size() == 3 ? "daily" : "periodic";
    }
    QList<QPushButton*> buttons() { return notices->shownDialog()->findChildren<QPushButton*>(); }

    std::optional<StartupNotices> notices;
    QWidget page;
};

TEST_F(StartupNoticesTest, TheDayAndFourHourRulesChooseTheNotice) {
    struct Case {
        const char* name;
        std::optional<QString> day;   // plain, none: not stored
        std::optional<QString> time;  // plain, none: not stored
        const char* shown;
    };
    const Case cases[] = {
        {"fresh install", std::nullopt, std::nullopt, "daily"},
        {"another day", QString("2026-12-30"), QString::number(kNowMs), "daily"},
        {"exactly four hours", QString("2026-12-31"), QString::number(kNowMs - 14'400'000), ""},
        {"just over four hours", QString("2026-12-31"), QString::number(kNowMs - 14'400'001),
         "periodic"},
        {"default time", QString("2026-12-31"), std::nullopt, "periodic"},
        {"recent", QString("2026-12-31"), QString::number(kNowMs - 1000), ""},
    };
    for (const Case& c : cases) {
        runTask(db.deleteAllRows(QStringLiteral("app_pref")));
        if (c.day) store(SettingKey::AppRun0, *c.day);
        if (c.time) store(SettingKey::AppRun1, *c.time);
        notices.emplace(settings, StartupNotices::Clock{[] { return QStringLiteral("2026-12-31"); },
                                                        [] { return kNowMs * 1000; }});
        EXPECT_EQ(check(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_FALSE(notices->checkPending()) << c.name;
        while (navigator().canPop()) navigator().pop();
        settle();
    }
}

TEST_F(StartupNoticesTest, ACorruptStampCountsAsANewDay) {
    for (SettingKey key : {SettingKey::AppRun0, SettingKey::AppRun1}) {
        runTask(db.deleteAllRows(QStringLiteral("app_pref")));
        store(SettingKey::AppRun0, "2026-12-31");
        runTask(settings.writeSetting(key, base::Value(QStringLiteral("%%not base64%%"))));
        notices.emplace(settings, StartupNotices::Clock{[] { return QStringLiteral("2026-12-31"); },
                                                        [] { return kNowMs * 1000; }});
        EXPECT_EQ(check(), "daily") << settingName(key).toStdString();
        while (navigator().canPop()) navigator().pop();
        settle();
    }
}

TEST_F(StartupNoticesTest, TheRightAnswerStoresTheCheckTimesAWrongOneExitsStoringNothing) {
    ASSERT_EQ(check(), "daily");
    const QString body = notices->shownDialog()->findChild<QLabel*>("noticeBody")->text();
    const QStringList sum = body.section("\n\n", 1).remove(" = ?\n").split(" + ");
    ASSERT_EQ(sum.size(), 2) << body.toStdString();
    const int right = sum[0].toInt() + sum[1].toInt();
    QPushButton* wrong = nullptr;
    QPushButton* correct = nullptr;
    for (QPushButton* b : buttons()) (b->text().toInt() == right ? correct : wrong) = b;
    ASSERT_NE(correct, nullptr);
    ASSERT_NE(wrong, nullptr);
    wrong->click();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(stored("app_run0"), "<none>");
    correct->click();
    settle();
    EXPECT_EQ(decodeHiddenText(stored("app_run0")), "2026-12-31");
    EXPECT_EQ(decodeHiddenText(stored("app_run1")), QString::number(kNowMs));
    EXPECT_EQ(notices->shownDialog(), nullptr);
}

TEST_F(StartupNoticesTest, ClosingThePeriodicNoticeStoresTheCheckTime) {
    store(SettingKey::AppRun0, "2026-12-31");
    ASSERT_EQ(check(), "periodic");
    ASSERT_EQ(buttons().size(), 2);
    EXPECT_EQ(buttons()[0]->text(), noticeCloseLabel());
    buttons()[0]->click();
    settle();
    EXPECT_EQ(decodeHiddenText(stored("app_run1")), QString::number(kNowMs));
    EXPECT_TRUE(exits.empty());
}

// Only an answer closes a notice: the back key, where the dialog holds the focus, leaves it.
TEST_F(StartupNoticesTest, TheBackKeyLeavesEitherNotice) {
    for (const char* stamp : {"", "2026-12-31"}) {
        runTask(db.deleteAllRows(QStringLiteral("app_pref")));
        if (*stamp != 0) store(SettingKey::AppRun0, QString::fromLatin1(stamp));
        notices.emplace(settings, StartupNotices::Clock{[] { return QStringLiteral("2026-12-31"); },
                                                        [] { return kNowMs * 1000; }});
        const QString shown = check();
        ASSERT_FALSE(shown.isEmpty()) << stamp;
        QWidget* dialog = notices->shownDialog();
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) QTest::keyClick(target, key);
        settle();
        EXPECT_EQ(notices->shownDialog(), dialog) << shown.toStdString();
        EXPECT_EQ(navigator().routes().size(), 2u) << shown.toStdString();
        EXPECT_TRUE(exits.empty());
        while (navigator().canPop()) navigator().pop();
        settle();
    }
}

TEST_F(StartupNoticesTest, AtMostOneNoticePerRun) {
    notices->scheduleCheck(&page);
    notices->scheduleCheck(&page);
    settle();
    notices->scheduleCheck(&page);
    settle();
    EXPECT_EQ(routeNames().size(), 2u) << "the splash and one notice";
}

TEST(DailyQuestionTest, TheRightAnswerIsInItsSlotAndTheThreeAnswersAreDistinct) {
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        const DailyQuestion q = drawDailyQuestion(random);
        ASSERT_GE(q.answer(), 2);
        ASSERT_LE(q.answer(), 200);
        ASSERT_EQ(q.answers[std::size_t(q.right)], q.answer());
        for (int i = 0; i < 3; ++i) {
            if (i == q.right) continue;
            ASSERT_NE(q.answers[std::size_t(i)], q.answer());
            ASSERT_GE(q.answers[std::size_t(i)], 2);
            ASSERT_LE(q.answers[std::size_t(i)], 201);
        }
        // No number is offered twice (75 + 36 once offered 111, 140, 140).
        ASSERT_NE(q.answers[0], q.answers[1]);
        ASSERT_NE(q.answers[0], q.answers[2]);
        ASSERT_NE(q.answers[1], q.answers[2]);
    }
}

}  // namespace
}  // namespace quenlo::app

namespace quenlo::app {
namespace {

// What the storage notice says for each way the database was not taken as it was.
TEST(StorageNoticeTextTest, SaysWhereTheOldFileWentAndWhetherThisRunSaves) {
    using Kind = DatabaseOpening::Kind;
    struct Case {
        DatabaseOpening opening;
        QStringList says, saysNot;
    };
    const Case kCases[] = {
        {{Kind::MovedAside, "/d/open_app_db_v9.db.corrupt-2027-01-01", "file is not a database"},
         {"/d/open_app_db_v9.db.corrupt-2027-01-01", "已新建"},
         {"不会被保存"}},
        {{Kind::InMemory, "", "database or disk is full"},
         {"database or disk is full", "不会被保存"},
         {"移至"}},
        {{Kind::InMemory, "/d/x.corrupt-2027-01-01", "unable to open database file"},
         {"/d/x.corrupt-2027-01-01", "unable to open database file", "不会被保存"},
         {"已新建"}},
    };
    for (const Case& c : kCases) {
        const QString text = storageNoticeText(c.opening);
        SCOPED_TRACE(text.toStdString());
        for (const QString& part : c.says) EXPECT_TRUE(text.contains(part)) << part.toStdString();
        for (const QString& part : c.saysNot)
            EXPECT_FALSE(text.contains(part)) << part.toStdString();
    }
}

}  // namespace
}  // namespace quenlo::app
