#pragma once

#include <QUrl>

namespace quenlo::platform {

// Asks the desktop to open the address with its default handler (browser, mail program, file
// manager). True when the desktop took it. GUI thread only.
bool launchAddress(const QUrl& address);

}  // namespace quenlo::platform
