#pragma once

#include "app/app_enums.h"
#include "app/shell/poem_record.h"
#include "platform/clock.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/navigator.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenlo::app {

class LoadingRow;
class SettingsStore;

// What the splash page does at the edges it does not own.
struct SplashSteps {
    // Loads the configuration document and makes it current; false when none became current
    // (the page then shows "加载配置失败...").
    std::function<QCoro::Task<bool>()> loadConfiguration;
    // Fetches the next start's poem; started without waiting.
    std::function<QCoro::Task<void>()> fetchStartPoem;
    // Completes after `ms` milliseconds.
    std::function<QCoro::Task<void>(qint64 ms)> wait;
};

// A wait on a real timer.
QCoro::Task<void> waitOnTimer(qint64 ms);

// "/splashPage": shows the poem and a loading line while it loads the configuration, stays at
// least 1,200 ms (200 ms more when the load took over a second), then replaces itself on the
// navigator it was built for with "/appMain" on the stored module. Back requests are refused.
// None of its steps throws out of the page: failures are logged. UI thread; the services
// outlive the page.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    SplashPage(toolkit::Navigator* navigator, SettingsStore& settings, const platform::Clock& clock,
               SplashSteps steps,
               toolkit::FrameScheduler& frames = toolkit::FrameScheduler::shared(),
               QWidget* parent = nullptr);

    // Starts the sequence from the event loop's next turn.
    void start();
    QLabel* poemLabel() const { return m_poem; }
    LoadingRow* statusRow() const { return m_status; }
    const PoemRecord& poem() const { return m_poemRecord; }
    // The wait the last run asked for, in ms (-1 before).
    qint64 lastWaitMs() const { return m_lastWait; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> splashStart(QPointer<SplashPage> page);
    QCoro::Task<bool> loadConfiguration();
    void setPoem(PoemRecord poem);
    void setStatus(const QString& text);

    QPointer<toolkit::Navigator> m_navigator;
    SettingsStore& m_settings;
    const platform::Clock& m_clock;
    SplashSteps m_steps;
    QLabel* m_poem;
    LoadingRow* m_status;
    PoemRecord m_poemRecord;
    qint64 m_lastWait = -1;
};

// The module a stored `last_module` names: its position in none, video, read, comic, pan,
// setting when that is one of the four content modules, else video.
ModuleName storedModule(std::int64_t lastModule);

}  // namespace quenlo::app
