/*
 * Ties a widget's frame registration to its visibility: showing it stamps the zero of its elapsed
 * time and registers it, while hiding or destroying it unregisters it.
 */
#include "toolkit/animated_widget.h"

namespace quenlo::toolkit {

AnimatedWidget::AnimatedWidget(FrameScheduler& frames, QWidget* parent)
    : QWidget(parent), m_frames(frames) {}

AnimatedWidget::~AnimatedWidget() {
    m_frames.remove(this);
}

void AnimatedWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shownAt = m_frames.now();
    m_frames.add(this);
}

void AnimatedWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_frames.remove(this);
}

}  // namespace quenlo::toolkit
