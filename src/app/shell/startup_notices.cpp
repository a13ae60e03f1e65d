/*
 * Puts notices over the main page: first the collected messages about the records storage, then at
 * most one of two dialogs, a sum to solve when the day has changed or a shorter notice when more
 * than four hours have passed. scheduleCheck is the entry and starts showDailyNotice as a detached
 * coroutine. That coroutine compares two scrambled stamps from the settings, the day in AppRun0
 * and the time in milliseconds in AppRun1, and the dialogs' buttons write them anew. m_pending
 * stays set until a check has found the main page visible, and m_running keeps a second check out
 * while the first one reads.
 */
#include "app/shell/startup_notices.h"

#include "app/detached_task.h"
#include "app/hidden_text.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "app/shell/shell_navigation.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "platform/process_exit.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace quenlo::app {

namespace {

constexpr std::int64_t kPeriodMs = 14'400'000;  // four hours

// The notices' texts, scrambled with the hidden-text routine.
constexpr const char* kHiddenTitle = "p_b7suDC";
constexpr const char* kHiddenBody =
    "p-XHvfnXi_Pyj-Dsou_E1_n5j-3unenNocTWrsXtjqPJnNzwof3Yp_jmh8Hun9GYpcHms8voi_bfjtT9oMr-1sf8jvv9m-"
    "_"
    "KrMXYr8XCjp3JnNbGoeTfrvf_ivjPkdimqd7vuvj0i_PBjfvuoM3l1uzfj-zknNXsot_upcT1";
constexpr const char* kHiddenClose = "p_H6stvdhsnXjtXA";
constexpr const char* kHiddenExit = "qPnrsMPC";

QString plain(const char* hidden) {
    return decodeHiddenText(QString::fromLatin1(hidden));
}

// A notice: title, body and a row of text buttons; each button's action gets the dialog.
QWidget* noticeDialog(const QString& title, const QString& body,
                      const std::vector<std::pair<QString, std::function<void()>>>& buttons) {
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("noticeDialog"));
    dialog->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    auto* titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(20);
    titleLabel->setFont(titleFont);
    column->addWidget(titleLabel);
    auto* bodyLabel = new QLabel(body, dialog);
    bodyLabel->setObjectName(QStringLiteral("noticeBody"));
    bodyLabel->setWordWrap(true);
    column->addWidget(bodyLabel);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto& [label, action] : buttons) {
        auto* button = new QPushButton(label, dialog);
        button->setFlat(true);
        // The action is called without arguments and reaches its dialog through what it captured.
        // Using the dialog as the connection's context ends the connection when the dialog is
        // destroyed.
        QObject::connect(button, &QPushButton::clicked, dialog, action);
        row->addWidget(button);
    }
    column->addLayout(row);
    dialog->setMinimumWidth(300);
    return dialog;
}

// Shows a start-up notice: neither a tap on its barrier nor the back key closes it, only its
// own buttons do (they pop its route directly), so the app stays out of reach until it is
// answered.
void showNotice(toolkit::Navigator& navigator, QWidget* dialog) {
    toolkit::Route* route = showModalDialog(navigator, dialog, kConfirmBarrier, false);
    route->setWillPop([] { return false; });
}

void closeDialog(QWidget* dialog) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(dialog);
    if (navigator == nullptr) return;
    toolkit::Route* route = routeOf(navigator, dialog);
    // Does nothing unless the dialog's route is on top, since pop() would otherwise close whatever
    // lies above it.
    if (route != nullptr && navigator->currentRoute() == route) navigator->pop();
}

}  // namespace

// Builds one of three texts: file moved aside and a new database made, nothing can be saved, or
// both the move and the unsaved state. An empty movedTo leaves out the part about the move.
QString storageNoticeText(const DatabaseOpening& opening) {
    const QString moved = QStringLiteral("记录数据库已损坏，无法读取。原文件已保留并移至：\n%1\n")
                              .arg(QDir::toNativeSeparators(opening.movedTo));
    if (opening.kind == DatabaseOpening::Kind::MovedAside)
        return moved + QStringLiteral("已新建一个空的数据库。");
    // In memory; after a move aside too when no fresh file could be made either.
    const QString unsaved =
        QStringLiteral("记录数据库无法打开或写入（%1）。本次运行中的设置和记录都不会被保存。")
            .arg(opening.reason);
    return opening.movedTo.isEmpty() ? unsaved : moved + unsaved;
}

QString saveFailureToastText() {
    return QStringLiteral("记录无法保存：磁盘已满或数据库不可写");
}

QString noticeTitle() {
    return plain(kHiddenTitle);
}
QString noticeBody() {
    return plain(kHiddenBody);
}
QString noticeCloseLabel() {
    return plain(kHiddenClose);
}
QString noticeExitLabel() {
    return plain(kHiddenExit);
}

// Picks the position of the right answer first and then fills the three slots in order, so the
// wrong answers can be checked against it even when it comes last.
DailyQuestion drawDailyQuestion(std::mt19937& random) {
    std::uniform_int_distribution<int> term(0, 99);
    std::uniform_int_distribution<int> slot(0, 2);
    std::uniform_int_distribution<int> wrong(2, 201);
    DailyQuestion q;
    q.a = term(random);
    q.b = term(random);
    q.right = slot(random);
    for (int i = 0; i < 3; ++i) {
        if (i == q.right) {
            q.answers[std::size_t(i)] = q.answer();
            continue;
        }
        // Each wrong answer differs from the right one and from the wrong ones drawn before it:
        // the three buttons never offer one number twice.
        const auto taken = [&](int n) {
            if (n == q.answer()) return true;
            for (int j = 0; j < i; ++j)
                if (q.answers[std::size_t(j)] == n) return true;
            return false;
        };
        // Draws again until the number is free. At most two of the 200 numbers from 2 to 201 are
        // taken at this point, so repeats are rare.
        int n = wrong(random);
        while (taken(n)) n = wrong(random);
        q.answers[std::size_t(i)] = n;
    }
    return q;
}

// The day is the local calendar date and the time is microseconds since the epoch. Both come
// through functions, so the constructor can be given another clock.
StartupNotices::Clock StartupNotices::systemClock() {
    return {[] { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); },
            [] {
                using namespace std::chrono;
                return std::int64_t(
                    duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
            }};
}

StartupNotices::StartupNotices(SettingsStore& settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock)), m_random(std::random_device{}()) {}

// Only collects the text; the dialog appears with the next scheduleCheck that has a main page with
// a navigator. Several texts share one dialog, separated by a blank line.
void StartupNotices::addStorageNotice(const QString& body) {
    m_storageNotices << body;
}

void StartupNotices::scheduleCheck(QWidget* mainPage) {
    if (!m_storageNotices.isEmpty() && mainPage != nullptr) {
        if (toolkit::Navigator* navigator = toolkit::Navigator::of(mainPage)) {
            // The button's action is made before the dialog exists, so it captures the address of
            // the member and reads it at the click. This object must therefore outlive the dialog.
            QPointer<QWidget>* dialogSlot = &m_storageDialog;
            m_storageDialog = noticeDialog(
                lookupUiText(QStringLiteral("注意"), QStringLiteral("attention")),
                m_storageNotices.join(QStringLiteral("\n\n")),
                {{lookupUiText(QStringLiteral("确认"), QStringLiteral("confirm")), [=] {
                      if (*dialogSlot) closeDialog(*dialogSlot);
                  }}});
            m_storageDialog->setObjectName(QStringLiteral("storageNotice"));
            showModalDialog(*navigator, m_storageDialog, kConfirmBarrier, false);
            // Cleared only after showing: without a navigator the texts are kept for a later call,
            // and once shown they do not come up again.
            m_storageNotices.clear();
        }
    }
    // The storage notice above does not depend on these flags; they guard just the daily check.
    if (!m_pending || m_running) return;
    runDetached(showDailyNotice(QPointer<QWidget>(mainPage)), QStringLiteral("start-up notice"));
}

QCoro::Task<void> StartupNotices::showDailyNotice(QPointer<QWidget> mainPage) {
    if (!m_pending || m_running) co_return;
    m_running = true;
    QString stored;
    try {
        stored = co_await m_settings.readSetting(SettingKey::AppRun0, QString());
    } catch (...) {
        // Without this reset a failed read would leave the flag set, and later calls would be
        // turned away as if a check were still running.
        m_running = false;
        throw;
    }
    // Day and time are taken once here and handed to the dialogs. An answer given after midnight
    // therefore still stores the day on which the check was made.
    const QString today = m_clock.today();
    const QString nowMs = QString::number(m_clock.nowMicros() / 1000);
    bool dayChanged = true;
    try {
        dayChanged = decodeHiddenText(stored) != today;
    } catch (const std::exception& e) {
        // A stamp that does not decode would fail every check: it counts as a new day, and the
        // answered notice writes a good one.
        base::logError(QStringLiteral("start-up notice: stored day unreadable: %1")
                           .arg(QString::fromUtf8(e.what())));
    }
    m_running = false;
    // Leaving here keeps m_pending set, so a later scheduleCheck can try again once the main page
    // is visible.
    if (!mainPage || !mainPage->isVisible()) co_return;
    m_pending = false;
    if (dayChanged) {
        showDailyDialog(mainPage, today, nowMs);
        co_return;
    }
    // The default is a scrambled 0, so a time that was never stored reads as the epoch and counts
    // as more than four hours ago.
    const QString storedTime =
        co_await m_settings.readSetting(SettingKey::AppRun1, encodeHiddenText(QStringLiteral("0")));
    bool ok = false;
    std::int64_t last = 0;
    try {
        // Two kinds of bad stamp end up as not ok: one that fails to decode throws, and one that
        // decodes to something other than a number makes toLongLong clear the flag.
        last = decodeHiddenText(storedTime).toLongLong(&ok);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!mainPage || !mainPage->isVisible()) co_return;
    if (!ok) {
        base::logError(QStringLiteral("start-up notice: stored time unreadable"));
        // Falls back to the daily dialog because its right answer writes both stamps, which
        // replaces the unreadable time.
        showDailyDialog(mainPage, today, nowMs);
        co_return;
    }
    // The gap must be larger than the period: with a last time of 1,000,000 the notice stays away
    // at 15,400,000 and appears at 15,400,001.
    if (nowMs.toLongLong() - last > kPeriodMs) showPeriodicDialog(mainPage, nowMs);
}

void StartupNotices::showDailyDialog(QWidget* mainPage, const QString& today,
                                     const QString& nowMs) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(mainPage);
    if (navigator == nullptr) return;
    const DailyQuestion q = drawDailyQuestion(m_random);
    // The terms are drawn from 0 to 99 and shown one higher, so a = 4 and b = 9 appear as "5 + 10
    // = ?".
    const QString body = noticeBody() + QStringLiteral("\n\n") + QString::number(q.a + 1) +
                         QStringLiteral(" + ") + QString::number(q.b + 1) +
                         QStringLiteral(" = ?\n");
    std::vector<std::pair<QString, std::function<void()>>> buttons;
    QPointer<QWidget>* dialogSlot = &m_dialog;
    SettingsStore* settings = &m_settings;
    for (int i = 0; i < 3; ++i) {
        buttons.emplace_back(QString::number(q.answers[i]), [=] {
            // A wrong answer exits before either stamp is written, so the stored day stays old and
            // the next start asks again.
            if (i != q.right) {
                platform::exitProcess(0);
                return;
            }
            runDetached(
                settings->writeSetting(SettingKey::AppRun0, base::Value(encodeHiddenText(today))),
                QStringLiteral("notice day"));
            // The time is stored along with the day, so the four hours count from this check and
            // the shorter notice does not follow soon after a right answer.
            runDetached(
                settings->writeSetting(SettingKey::AppRun1, base::Value(encodeHiddenText(nowMs))),
                QStringLiteral("notice time"));
            if (*dialogSlot) closeDialog(*dialogSlot);
        });
    }
    m_dialog = noticeDialog(noticeTitle(), body, buttons);
    showNotice(*navigator, m_dialog);
}

// Closing this notice renews only the time stamp; the day stays as it is, because this path is
// reached when it already matches today. The exit button stores nothing, so the old time still
// counts at the next start.
void StartupNotices::showPeriodicDialog(QWidget* mainPage, const QString& nowMs) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(mainPage);
    if (navigator == nullptr) return;
    QPointer<QWidget>* dialogSlot = &m_dialog;
    SettingsStore* settings = &m_settings;
    m_dialog = noticeDialog(
        noticeTitle(), noticeBody(),
        {{noticeCloseLabel(),
          [=] {
              if (*dialogSlot) closeDialog(*dialogSlot);
              runDetached(
                  settings->writeSetting(SettingKey::AppRun1, base::Value(encodeHiddenText(nowMs))),
                  QStringLiteral("notice time"));
          }},
         {noticeExitLabel(), [] { platform::exitProcess(0); }}});
    showNotice(*navigator, m_dialog);
}

}  // namespace quenlo::app
