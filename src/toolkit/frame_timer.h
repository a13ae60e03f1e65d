#pragma once

#include "toolkit/frame_scheduler.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quenlo::toolkit {

// A one-shot or periodic timer on a FrameScheduler's clock, so that tests step it with the clock
// instead of waiting. It checks its time on each frame while it runs. The callback may restart or
// stop the timer. UI thread.
class FrameTimer : public QObject, private FrameClient {
public:
    explicit FrameTimer(FrameScheduler& frames, QObject* parent = nullptr);
    ~FrameTimer() override;

    // Starts (or restarts) the timer: `fire` runs `ms` from now, and every `ms` after that when
    // periodic.
    void start(qint64 ms, std::function<void()> fire, bool periodic = false);
    void stop();
    bool isActive() const { return m_dueAt.has_value(); }

private:
    void onFrame(qint64 nowMs) override;

    FrameScheduler& m_frames;
    std::optional<qint64> m_dueAt;
    qint64 m_interval = 0;
    bool m_periodic = false;
    bool m_registered = false;
    std::function<void()> m_fire;
};

}  // namespace quenlo::toolkit
