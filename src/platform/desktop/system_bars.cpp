#include "platform/desktop/system_bars.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace quenlo::platform {

SystemBars::SystemBars(QObject* parent) : QObject(parent), m_lastBrightness(platformBrightness()) {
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
    return brightnessOfPalette(QGuiApplication::palette());
}

void SystemBars::setBrightnessChangedCallback(std::function<void()> callback) {
    m_callback = std::move(callback);
}

bool SystemBars::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const Brightness now = platformBrightness();
        if (now != m_lastBrightness) {
            m_lastBrightness = now;
            if (m_callback) m_callback();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenlo::platform
