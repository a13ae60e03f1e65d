/*
 * Passes the address to Qt; true covers the request, not its outcome.
 */
#include "platform/address_launcher.h"

#include <QDesktopServices>

namespace quenlo::platform {

bool launchAddress(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

}  // namespace quenlo::platform
