#pragma once

#include "toolkit/frame_scheduler.h"

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace quenlo::app {

// The main page's exit guard: a back request never leaves the page; the first one shows
// "再按一次退出" for 1,300 ms (fading in over 200 ms), and another within 2,000,000 µs of the
// last one that showed it (the boundary included) ends the process with status 0 through the
// process exit hook. Time for the window comes from `nowMicros`, the toast runs on the frame
// scheduler's clock. Takes no pointer events. UI thread.
class BackPressGuard : public QWidget, private toolkit::FrameClient {
    Q_OBJECT
public:
    using MicrosClock = std::function<std::int64_t()>;
    static constexpr std::int64_t kExitWindowUs = 2'000'000;
    static constexpr qint64 kToastMs = 1300;
    static constexpr qint64 kFadeInMs = 200;

    // A steady clock in microseconds.
    static std::int64_t steadyMicros();

    explicit BackPressGuard(toolkit::FrameScheduler& frames, MicrosClock nowMicros = steadyMicros,
                            QWidget* parent = nullptr);
    ~BackPressGuard() override;

    // Whether the route may be left: always false (or the process ends).
    bool onBackPressed();

    // The toast's opacity now: 0 hidden, 1 fully shown.
    double toastOpacity() const;
    bool isToastShown() const { return toastOpacity() > 0; }
    QLabel* toastLabel() const { return m_text; }

private:
    void showExitToast();
    void hideExitToast();
    void onFrame(qint64 nowMs) override;

    toolkit::FrameScheduler& m_frames;
    MicrosClock m_nowMicros;
    QLabel* m_text;
    QGraphicsOpacityEffect* m_opacity;
    std::optional<std::int64_t> m_lastBackPress;  // µs of the request that last showed the toast
    std::optional<qint64> m_shownAtMs;            // frame time of the toast's start; none: hidden
};

}  // namespace quenlo::app
