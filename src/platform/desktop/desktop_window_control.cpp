/*
 * Keeps one window at a width-to-height ratio by watching its events and resizing it again when
 * the height is off. setAspectRatio(), setBounds() and the event filter all change the size
 * through setSize(), which raises m_correcting so that the filter ignores resize events delivered
 * meanwhile. initialise() attaches the filter, so no correction happens before it.
 */
#include "platform/desktop/desktop_window_control.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>

namespace quenlo::platform {

DesktopWindowControl::DesktopWindowControl(QObject* parent) : QObject(parent) {}

void DesktopWindowControl::initialise(QWidget* window) {
    // The old window must lose the filter first, or it would go on sending its events here.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

void DesktopWindowControl::setAspectRatio(double ratio) {
    // Zero, negative and NaN ratios all store 0, which turns the rule off.
    m_aspectRatio = ratio > 0 ? ratio : 0;
    if (m_window && m_aspectRatio > 0) setSize(m_window->size());
}

void DesktopWindowControl::setMinimumSize(QSize size) {
    if (m_window) m_window->setMinimumSize(size);
}

void DesktopWindowControl::setBounds(const QRect& bounds, bool animate) {
    if (!m_window) return;
    m_window->move(bounds.topLeft());
    setSize(bounds.size(), animate);
}

void DesktopWindowControl::setSize(QSize size, bool) {
    if (!m_window) return;
    // The width wins over the asked height: at ratio 1.5, 900x500 becomes 900x600.
    if (m_aspectRatio > 0) size.setHeight(int(std::lround(size.width() / m_aspectRatio)));
    m_correcting = true;
    m_window->resize(size.expandedTo(m_window->minimumSize()));
    m_correcting = false;
}

void DesktopWindowControl::centre() {
    if (!m_window) return;
    const QRect area = primaryDisplayVisibleArea();
    if (area.isEmpty()) return;
    // move() places the outer frame, so the title bar and borders count in the size being centred.
    QRect frame(QPoint(), m_window->frameGeometry().size());
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

void DesktopWindowControl::setFullScreen(bool on) {
    if (!m_window) return;
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

bool DesktopWindowControl::isFullScreen() const {
    return m_window && m_window->isFullScreen();
}

QRect DesktopWindowControl::primaryDisplayVisibleArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

bool DesktopWindowControl::eventFilter(QObject* watched, QEvent* event) {
    // A resize by the user keeps the width and takes the height the ratio gives; full screen
    // follows the screen instead.
    if (watched == m_window && event->type() == QEvent::Resize && m_aspectRatio > 0 &&
        !m_correcting && !m_window->isFullScreen()) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        const int height = int(std::lround(size.width() / m_aspectRatio));
        // A height that already fits is left alone, which ends the chain of corrections.
        if (height != size.height()) setSize(size);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenlo::platform
