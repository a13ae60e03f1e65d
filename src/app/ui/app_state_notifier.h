#pragma once

#include "toolkit/provider_container.h"
#include "toolkit/value_notifier.h"

namespace quenlo::app {

// Carries no data: notifying it rebuilds what watches it (the root view and the settings rows),
// which is how theme changes reach the screen. One per provider container, made on first watch.
class AppStateNotifier : public toolkit::ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
};

inline const toolkit::Provider<AppStateNotifier>& appStateProvider() {
    static const toolkit::Provider<AppStateNotifier> provider{
        QStringLiteral("app_state"), [] { return std::make_unique<AppStateNotifier>(); }};
    return provider;
}

}  // namespace quenlo::app
