#pragma once

#include "script/script_ui_sink.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenlo::app {

// The app's side of the script APIs that run on the UI thread: the system clipboard, a dialog
// that asks before an address other than a web address is opened, the desktop's address
// launcher, the asset bundle as a folder of files, and `alertX`'s toast, input popup and dialog
// popup over the window. UI thread only.
class DesktopScriptUiSink : public script::ScriptUiSink {
public:
    // assetsFolder: where the bundled assets lie (their paths are relative to it). window: the
    // dialog's parent; may be null or go away.
    DesktopScriptUiSink(QString assetsFolder, QWidget* window);

    // The sites that `alertX`'s buttons and links reach: start-up gives the site runtime's site
    // lists and site calls. Without them no site is found.
    struct AlertSites {
        std::function<bool(script::ScriptSiteList, const QString&)> has;
        std::function<QCoro::Task<void>(script::ScriptSiteList, QString, QString, QString)> call;
    };
    void setAlertSites(AlertSites sites) { m_sites = std::move(sites); }

    // A modal question with the address and "确认"/"取消" (from the UI texts); true when the user
    // confirms. Closing the dialog counts as no.
    QCoro::Task<bool> confirmOpenAddress(QUrl address) override;
    bool launchAddress(const QUrl& address) override;
    std::optional<QByteArray> assetBytes(const QString& path) override;
    // Read once per path, then served from memory.
    std::optional<QString> assetText(const QString& path) override;

    QString uiText(const char* key, const QString& fallback) override;
    // A page is there while the window is shown.
    bool hasMountedPage() override;
    void showToast(const QString& message) override;
    bool hasSite(script::ScriptSiteList list, const QString& siteKey) override;
    QCoro::Task<void> callSiteAction(script::ScriptSiteList list, QString siteKey, QString function,
                                     QString argument) override;
    // Modal popups over the window (the title a bold line on top); Escape or closing the popup
    // counts as cancel.
    QCoro::Task<QString> askAlertInput(std::optional<QString> title) override;
    // The message as rich text with its links in the palette's highlight colour at weight 500.
    QCoro::Task<void> showAlertDialog(script::ScriptAlertDialog dialog) override;

private:
    QString assetFile(const QString& path) const;

    QString m_assetsFolder;
    QPointer<QWidget> m_window;
    QHash<QString, QString> m_textCache;
    AlertSites m_sites;
};

}  // namespace quenlo::app
