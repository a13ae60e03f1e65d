/*
 * Folds two sources, the application's state and the state of the page's window, into one
 * background flag and calls a callback when that flag flips. Application signals and filtered
 * window events both end in update(), which compares the fresh result with the stored one;
 * watchWindow() moves the filter when the page lands in another top-level widget.
 */
#include "toolkit/app_lifecycle_observer.h"

#include <QEvent>
#include <QGuiApplication>

namespace quenlo::toolkit {

AppLifecycleObserver::AppLifecycleObserver(QWidget* page, std::function<void()> paused,
                                           std::function<void()> resumed)
    : m_page(page),
      m_paused(std::move(paused)),
      m_resumed(std::move(resumed)),
      m_applicationState(QGuiApplication::applicationState()) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                m_applicationState = state;
                update();
            });
    m_page->installEventFilter(this);
    m_window = m_page->window();
    if (m_window != m_page) m_window->installEventFilter(this);
    // Where the page starts is no change: nothing is told until the state moves.
    m_background = computeBackground();
}

bool AppLifecycleObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page &&
        (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        watchWindow();
    else if (watched == m_window && event->type() == QEvent::WindowStateChange)
        update();
    return QObject::eventFilter(watched, event);
}

void AppLifecycleObserver::watchWindow() {
    QWidget* window = m_page ? m_page->window() : nullptr;
    if (window == m_window) return;
    // A page that is its own window keeps its filter, since the Show and ParentChange events that
    // lead here come through it.
    if (m_window && m_window != m_page) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != m_page) m_window->installEventFilter(this);
    update();
}

bool AppLifecycleObserver::computeBackground() const {
    if (m_applicationState == Qt::ApplicationHidden ||
        m_applicationState == Qt::ApplicationSuspended)
        return true;
    return m_window && m_window->windowState().testFlag(Qt::WindowMinimized);
}

void AppLifecycleObserver::update() {
    const bool background = computeBackground();
    // Minimising the window and then hiding the application gives true both times, so the second
    // change tells nothing.
    if (background == m_background) return;
    m_background = background;
    const auto& tell = background ? m_paused : m_resumed;
    if (tell) tell();
}

}  // namespace quenlo::toolkit
