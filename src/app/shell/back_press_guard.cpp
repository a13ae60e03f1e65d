/*
 * Asks for a second back press before the process ends. onBackPressed compares the clock with the
 * last press that showed the toast and either exits or shows the toast again; from there the frame
 * scheduler drives onFrame, which fades it in and later hides it. The two clocks are separate:
 * microseconds for the exit window, the scheduler's milliseconds for the toast.
 */
#include "app/shell/back_press_guard.h"

#include "platform/process_exit.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <chrono>

namespace quenlo::app {

std::int64_t BackPressGuard::steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

BackPressGuard::BackPressGuard(toolkit::FrameScheduler& frames, MicrosClock nowMicros,
                               QWidget* parent)
    : QWidget(parent), m_frames(frames), m_nowMicros(std::move(nowMicros)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text = new QLabel(QStringLiteral("再按一次退出"), this);
    m_text->setObjectName(QStringLiteral("exitToast"));
    m_text->setAlignment(Qt::AlignCenter);
    QFont font = m_text->font();
    font.setPixelSize(16);
    m_text->setFont(font);
    // White at 80 % on a dark pill, so the text reads over light pages too.
    m_text->setStyleSheet(
        QStringLiteral("QLabel#exitToast { color: rgba(255, 255, 255, 204); "
                       "background: rgba(0, 0, 0, 138); border-radius: 8px; "
                       "padding: 8px 14px; }"));
    m_opacity = new QGraphicsOpacityEffect(m_text);
    m_opacity->setOpacity(0);
    m_text->setGraphicsEffect(m_opacity);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text, 0, Qt::AlignCenter);
    m_text->hide();
}

// The scheduler is given a plain pointer to this object, so it has to be taken back before the
// object goes.
BackPressGuard::~BackPressGuard() {
    m_frames.remove(this);
}

bool BackPressGuard::onBackPressed() {
    const std::int64_t now = m_nowMicros();
    // After a first press at 1,000,000, one at 3,000,000 exits and one at 3,000,001 counts as a
    // new first press. The window outlasts the toast by 700 ms.
    if (m_lastBackPress && now - *m_lastBackPress <= kExitWindowUs) {
        platform::exitProcess(0);
        return false;
    }
    m_lastBackPress = now;
    showExitToast();
    return false;
}

double BackPressGuard::toastOpacity() const {
    return m_text->isHidden() ? 0.0 : m_opacity->opacity();
}

void BackPressGuard::showExitToast() {
    hideExitToast();
    m_shownAtMs = m_frames.now();
    m_opacity->setOpacity(0);
    m_text->show();
    m_frames.add(this);
}

void BackPressGuard::hideExitToast() {
    m_frames.remove(this);
    m_shownAtMs.reset();
    m_opacity->setOpacity(0);
    m_text->hide();
}

void BackPressGuard::onFrame(qint64 nowMs) {
    if (!m_shownAtMs) return;
    const qint64 elapsed = nowMs - *m_shownAtMs;
    if (elapsed >= kToastMs) {
        hideExitToast();
        return;
    }
    // 50 ms after the start gives 0.25; from 200 ms on the value stays at 1.
    m_opacity->setOpacity(std::min(1.0, double(elapsed) / double(kFadeInMs)));
}

}  // namespace quenlo::app
