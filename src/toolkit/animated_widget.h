#pragma once

#include "toolkit/frame_scheduler.h"

#include <QWidget>

namespace quenlo::toolkit {

// A widget that gets frames from its scheduler for as long as it is shown: frameShown(ms since
// it was shown) on each one. The base of views that move by themselves (spinners, marquees).
class AnimatedWidget : public QWidget, private FrameClient {
public:
    ~AnimatedWidget() override;

protected:
    AnimatedWidget(FrameScheduler& frames, QWidget* parent);
    virtual void frameShown(qint64 elapsedMs) = 0;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onFrame(qint64 nowMs) override { frameShown(nowMs - m_shownAt); }

    FrameScheduler& m_frames;
    qint64 m_shownAt = 0;
};

}  // namespace quenlo::toolkit
