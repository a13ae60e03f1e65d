#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <random>

namespace quenlo::app {

class SettingsStore;
struct DatabaseOpening;

// The body of the storage notice for an opening that did not take the file as it was: where the
// damaged file went, or that this run saves nothing (with the reason).
QString storageNoticeText(const DatabaseOpening& opening);
// The toast shown once per run when a record could not be saved.
QString saveFailureToastText();

// The sum of the daily notice: shown as (a + 1) + (b + 1), its right answer a + b + 2 in slot
// `right`; the other slots hold numbers from 2 to 201 other than the right one and each other.
struct DailyQuestion {
    int a = 0;
    int b = 0;
    int right = 0;
    std::array<int, 3> answers{};
    int answer() const { return a + b + 2; }
};
DailyQuestion drawDailyQuestion(std::mt19937& random);

// The plain texts of the notices (kept scrambled in the program).
QString noticeTitle();
QString noticeBody();
QString noticeCloseLabel();
QString noticeExitLabel();

// The start-up notices: once per run, after the main page is drawn, the daily notice on the first
// start of a day (a sum to answer; a wrong pick ends the app) or the periodic notice when the
// last one was acknowledged more than 4 hours ago (close or exit). The days and times are kept
// scrambled in `app_run0` and `app_run1`; a stamp that does not decode counts as a new day. Made
// once per process by the start-up code; the dialogs go on the navigator above the main page.
// UI thread; `settings` outlives it.
class StartupNotices {
public:
    struct Clock {
        std::function<QString()> today;           // local date as "yyyy-MM-dd"
        std::function<std::int64_t()> nowMicros;  // since the epoch
    };
    static Clock systemClock();

    StartupNotices(SettingsStore& settings, Clock clock);

    // Runs the check for `mainPage` unless one ran or is running; never throws. A storage
    // notice that waits is shown first.
    void scheduleCheck(QWidget* mainPage);
    // Keeps a notice about the records database (moved aside, or this run saves nothing) to
    // show once over the main page at the next check, in the notices' own dialog with a confirm
    // button.
    void addStorageNotice(const QString& body);
    // The storage notice shown last (null when none is up).
    QWidget* storageDialog() const { return m_storageDialog; }
    QCoro::Task<void> showDailyNotice(QPointer<QWidget> mainPage);

    bool checkPending() const { return m_pending; }
    // The dialog shown last (null when none is up).
    QWidget* shownDialog() const { return m_dialog; }

private:
    void showDailyDialog(QWidget* mainPage, const QString& today, const QString& nowMs);
    void showPeriodicDialog(QWidget* mainPage, const QString& nowMs);

    SettingsStore& m_settings;
    Clock m_clock;
    bool m_pending = true;   // no check has decided yet
    bool m_running = false;  // a check waits for the settings store
    QPointer<QWidget> m_dialog;
    QStringList m_storageNotices;  // waiting for the main page
    QPointer<QWidget> m_storageDialog;
    std::mt19937 m_random;
};

}  // namespace quenlo::app
