#pragma once

#include "runtime/config_address_history.h"
#include "runtime/settings_access.h"
#include "runtime/source_config.h"
#include "toolkit/provider_container.h"
#include "toolkit/toggle_switch.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenlo::app {

class SettingsRow;
class SettingsStore;
class ThemeController;

// The settings module: the rows of the configuration address, the dark mode, the colour scheme
// and the automatic cache cleaning, and the button that clears every cache. Choices go to the
// settings store and the theme at once; a new address or a cleaning starts the app over from
// the splash page. UI thread; the services outlive the page.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        SettingsStore& settings;
        runtime::SettingsAccess& settingsAccess;
        ThemeController& theme;
        toolkit::ProviderContainer& providers;
        QString builtInAddress;
        // The colour sets of the current configuration (none loaded: empty).
        std::function<runtime::ThemeColorSets()> colourSets;
        // The storage reset's steps that belong to others.
        std::function<runtime::ScriptStorageReset()> storageReset;
    };
    explicit SettingsPage(Services services, QWidget* parent = nullptr);

    SettingsRow* row(int index) const { return m_rows.at(std::size_t(index)); }
    QLabel* addressLabel() const { return m_address; }
    QLabel* modeLabel() const { return m_modeText; }
    toolkit::ToggleSwitch* autoCleanSwitch() const { return m_autoClean; }
    QWidget* cleanCacheButton() const { return m_cleanButton; }
    // The address row's value (unmasked); "" until it has been read.
    const QString& address() const { return m_addressValue; }

    // The row actions, as taps run them.
    void cycleThemeMode();
    QWidget* openColourChooser();
    QWidget* openConfigDialog();
    QWidget* openCleanCacheConfirm();

private:
    static QCoro::Task<void> readAddress(QPointer<SettingsPage> page);
    static QCoro::Task<void> cleanCaches(QPointer<QWidget> navigator,
                                         runtime::ScriptStorageReset steps);
    void refreshThemeRows();
    int modeIndex() const;
    int schemeIndex() const;
    QSize screenSize() const;

    Services m_services;
    std::vector<SettingsRow*> m_rows;
    QLabel* m_address;
    QLabel* m_modeText;
    QLabel* m_swatch;
    toolkit::ToggleSwitch* m_autoClean;
    QWidget* m_cleanButton;
    QString m_addressValue;
    int m_rowMode = 0;  // the mode the row last showed or asked for, so quick taps keep cycling
};

}  // namespace quenlo::app
