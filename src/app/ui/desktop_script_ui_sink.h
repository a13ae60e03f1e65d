#pragma once

#include "script/script_ui_sink.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace quenlo::app {

// The app's side of the script APIs that run on the UI thread: the system clipboard, a dialog
// that asks before an address other than a web address is opened, the desktop's address
// launcher, and the asset bundle as a folder of files. UI thread only.
class DesktopScriptUiSink : public script::ScriptUiSink {
public:
    // assetsFolder: where the bundled assets lie (their paths are relative to it). window: the
    // dialog's parent; may be null or go away.
    DesktopScriptUiSink(QString assetsFolder, QWidget* window);

    // A modal question with the address and "确认"/"取消" (from the UI texts); true when the user
    // confirms. Closing the dialog counts as no.
    QCoro::Task<bool> confirmOpenAddress(QUrl address) override;
    bool launchAddress(const QUrl& address) override;
    std::optional<QByteArray> assetBytes(const QString& path) override;
    // Read once per path, then served from memory.
    std::optional<QString> assetText(const QString& path) override;

private:
    QString assetFile(const QString& path) const;

    QString m_assetsFolder;
    QPointer<QWidget> m_window;
    QHash<QString, QString> m_textCache;
};

}  // namespace quenlo::app
