#pragma once

#include "app/app_enums.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_table.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <array>
#include <functional>

namespace quenlo::app {

class BackPressGuard;
class SettingsStore;
class StartupNotices;

// The five modules in menu and page order; a module's position here is its tab index.
struct ModuleEntry {
    ModuleName module;
    const char* textKey;  // UI text key of the menu label
    toolkit::IconRole icon;
};
const std::array<ModuleEntry, 5>& moduleOrder();
// The module's position in moduleOrder(), -1 for none.
int moduleTabIndex(ModuleName module);

// The room the main page's menu button takes at the top left of a module page: the module
// pages start their top bar's content right of it, so the button covers nothing of theirs.
inline constexpr int kMenuButtonRoom = 56;

// Makes the page of one module; an empty builder gives the fallback page.
using ModulePageBuilder = std::function<QWidget*()>;
using ModulePageBuilders = std::array<ModulePageBuilder, 5>;

class ModuleMenu;

// "/appMain": one module page at a time, chosen in the side menu (opened by the menu button
// in its top corner), with the back-press guard over the pages and, after it is first drawn,
// the start-up notice check. A menu tap on a content module stores it as `last_module` (tab
// index + 1), without waiting. UI thread; the services outlive the page.
class MainPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        SettingsStore& settings;
        toolkit::FrameScheduler& frames;
        StartupNotices* notices = nullptr;          // none: no notices
        std::function<std::int64_t()> nowMicros{};  // for the back guard; empty: steady clock
    };
    MainPage(Services services, ModuleName start, const ModulePageBuilders& builders,
             QWidget* parent = nullptr);

    ModuleName currentModule() const { return m_current; }
    QStackedWidget* modulePager() const { return m_pager; }
    QWidget* modulePage(int index) const { return m_pager->widget(index); }
    ModuleMenu* menu() const { return m_menu; }
    BackPressGuard* backGuard() const { return m_guard; }
    bool isMenuOpen() const;

    void openMenu();
    void closeMenu();
    void onMainTabSelected(int index);

signals:
    void currentModuleChanged(ModuleName module);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutOverlays();

    Services m_services;
    ModuleName m_current = ModuleName::None;
    QStackedWidget* m_pager;
    QWidget* m_menuButton;
    QWidget* m_scrim;
    ModuleMenu* m_menu;
    BackPressGuard* m_guard;
};

// The drawer of the main page: the header (title, slogan, version over a faint mark) and one
// entry per module; the entry of the current module is marked.
class ModuleMenu : public QWidget {
    Q_OBJECT
public:
    explicit ModuleMenu(QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QWidget* entry(int index) const { return m_entries.at(std::size_t(index)); }
    // Runs the tap of an entry, as a click does.
    void tapEntry(int index);

    static constexpr const char* kVersionText = "open_1.1.2";

signals:
    void entryTapped(int index);

private:
    std::array<QWidget*, 5> m_entries{};
    int m_selected = -1;
};

}  // namespace quenlo::app
