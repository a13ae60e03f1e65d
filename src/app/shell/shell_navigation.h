#pragma once

#include "toolkit/navigator.h"

#include <QColor>
#include <QSize>
#include <QWidget>

#include <functional>

namespace quenlo::app {

// The route that holds `widget` on `navigator`, or null.
toolkit::Route* routeOf(const toolkit::Navigator* navigator, const QWidget* widget);

// Starts the app over from the splash page: closes every dialog, clears the stack and pushes
// "/splashPage", so the new main page that the splash opens is the only one. UI thread.
void startOver(toolkit::Navigator& navigator);

// Barriers of the app's dialogs.
inline const QColor kSettingsDialogBarrier{0, 0, 0, 66};  // black at 26 %
inline const QColor kConfirmBarrier{0, 0, 0, 138};        // black at 54 %
inline const QColor kBlockingBarrier{0, 0, 0, 31};        // black at 12 %

// Pushes `content` as a modal dialog route on `navigator`; with `dismissible` a tap on the
// barrier outside the content closes it. Returns the route (owned by the navigator).
toolkit::Route* showModalDialog(toolkit::Navigator& navigator, QWidget* content, QColor barrier,
                                bool dismissible,
                                std::function<void(const std::any&)> onPopped = {});

// A dialog's content width for a screen: its width, times 0.8 when it is wider than high,
// at most `cap`.
int dialogContentWidth(QSize screen, int cap);

}  // namespace quenlo::app
