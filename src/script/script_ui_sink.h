#pragma once

// What the script APIs that run on the UI worker need of the app's user interface, without the
// script layer knowing any widget: the clipboard, the dialog that confirms opening an address,
// the address launcher and the app's asset bundle. The app provides the real one; tests fake the
// dialog, the launcher and the assets.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace quenlo::script {

// UI worker only; must outlive every script API installed with it.
class ScriptUiSink {
public:
    virtual ~ScriptUiSink() = default;

    // The system clipboard (platform/system_clipboard.h) unless overridden. Throw on failure.
    virtual QString clipboardText();
    virtual void setClipboardText(const QString& text);

    // Asks the user whether to open an address that is not a web address; true to open it.
    virtual QCoro::Task<bool> confirmOpenAddress(QUrl address) = 0;
    // Opens the address with the platform's default handler; true when it was opened.
    virtual bool launchAddress(const QUrl& address) = 0;

    // An asset of the app's bundle by its path: the bytes, or the text through the bundle's
    // cache; none when it cannot be read.
    virtual std::optional<QByteArray> assetBytes(const QString& path) = 0;
    virtual std::optional<QString> assetText(const QString& path) = 0;
};

}  // namespace quenlo::script
