/*
 * Registers the builders of the splash page and the main page, and links the two through the
 * shared services. The splash's load step stores the configuration in the services, and the
 * settings page later reads its colours from there. The chosen module travels the other way round
 * the services, as the route argument that the splash passes to the main page.
 */
#include "app/shell/shell_pages.h"

#include "app/ui/route_table.h"

namespace quenlo::app {

namespace {

// The pointer form of any_cast gives null on a missing or different type instead of throwing, so a
// route opened without a usable argument ends in None.
ModuleName startModuleOf(const std::any& argument) {
    const auto* map = std::any_cast<RouteArgumentMap>(&argument);
    if (map == nullptr) return ModuleName::None;
    const auto it = map->find(QStringLiteral("default"));
    if (it == map->end()) return ModuleName::None;
    const auto* module = std::any_cast<ModuleName>(&it->second);
    return module != nullptr ? *module : ModuleName::None;
}

}  // namespace

void registerShellPages(RouteTable& routes, ShellServices& services) {
    // The builders keep this pointer and use it whenever a route is opened, so the services must
    // outlive the table's use.
    ShellServices* s = &services;
    routes.setPage("/splashPage", [s](QWidget* context, const std::any&) -> QWidget* {
        SplashSteps steps;
        steps.loadConfiguration = [s]() -> QCoro::Task<bool> {
            if (!s->loadSourceConfig) co_return false;
            std::optional<runtime::SourceConfig> config = co_await s->loadSourceConfig();
            if (!config) co_return false;
            // Reached only after a successful load, so a failed one leaves the earlier
            // configuration in place.
            s->sources.config = std::move(config);
            co_return true;
        };
        steps.fetchStartPoem = s->fetchStartPoem;
        // The splash calls wait without testing it, so an empty one is replaced here;
        // fetchStartPoem may stay empty because the splash checks it.
        steps.wait = s->wait ? s->wait : std::function<QCoro::Task<void>(qint64)>(waitOnTimer);
        auto* page = new SplashPage(qobject_cast<toolkit::Navigator*>(context), s->settings,
                                    s->clock, std::move(steps), s->frames);
        page->start();
        return page;
    });
    routes.setPage("/appMain", [s](QWidget*, const std::any& argument) -> QWidget* {
        // A copy, so that putting in the settings builder leaves the shared builders as they were.
        ModulePageBuilders builders = s->modulePages;
        builders[std::size_t(moduleTabIndex(ModuleName::Setting))] = [s]() -> QWidget* {
            SettingsPage::Services page{s->settings,
                                        s->settingsAccess,
                                        s->theme,
                                        s->providers,
                                        s->builtInAddress,
                                        [s] {
                                            // Evaluated at each call, so the settings page gets
                                            // the colours of the configuration current at that
                                            // moment.
                                            return s->sources.config ? s->sources.config->colours
                                                                     : runtime::ThemeColorSets{};
                                        },
                                        s->storageReset};
            return new SettingsPage(std::move(page));
        };
        return new MainPage({s->settings, s->frames, s->notices, {}}, startModuleOf(argument),
                            builders);
    });
}

}  // namespace quenlo::app
