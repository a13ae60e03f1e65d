#include "app/app_enums.h"

#include "app/app_errors.h"
#include "platform/smtc_media_controls.h"

namespace quenlo::app {

// The wire texts are the bridge's; the app reports an unknown one as a format error.
PressedButton pressedButtonFromWire(const QString& text) {
    try {
        return platform::parseSmtcButton(text);
    } catch (const platform::SmtcError& e) {
        throw FormatError(QString::fromStdString(e.what()));
    }
}

RepeatMode repeatModeFromWire(const QString& text) {
    try {
        return platform::parseSmtcRepeatMode(text);
    } catch (const platform::SmtcError& e) {
        throw FormatError(QString::fromStdString(e.what()));
    }
}

}  // namespace quenlo::app
