#include "platform/desktop/system_bars.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace quenlo::platform {

SystemBars::SystemBars(QObject* parent)
    : QObject(parent), m_lastBrightness(brightnessOfPalette(QGuiApplication::palette())) {
    if (qApp != nullptr) qApp->installEventFilter(this);
}

SystemBars::~SystemBars() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

Brightness SystemBars::brightnessOfPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::Dark
                                                              : Brightness::Light;
}

Brightness SystemBars::platformBrightness() const {
    return m_lastBrightness;
}

void SystemBars::setBrightnessChangedCallback(std::function<void()> callback) {
    m_callback = std::move(callback);
}

bool SystemBars::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        // A palette the app set itself gives roles of its own (a resolve mask); it is the app's
        // theme, not the platform's, and taking it would keep a dark theme's brightness as the
        // platform's once the app follows the platform again.
        const QPalette palette = QGuiApplication::palette();
        if (palette.resolveMask() != 0) return QObject::eventFilter(watched, event);
        const Brightness now = brightnessOfPalette(palette);
        if (now != m_lastBrightness) {
            m_lastBrightness = now;
            if (m_callback) m_callback();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenlo::platform
