#pragma once

// What the script APIs that run on the UI worker need of the app's user interface, without the
// script layer knowing any widget: the clipboard, the dialog that confirms opening an address,
// the address launcher, the app's asset bundle, and the toast, input popup and dialog popup of
// `alertX` with the sites whose functions its buttons call. The app provides the real one; tests
// fake the dialogs, the launcher and the assets.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace quenlo::script {

// The site lists that a script's site type selects (`alertX`'s "stype").
enum class ScriptSiteList { Video, Novel, Comic, Fourth, CloudDrive };

// One button of a script's dialog popup: its label, and the site function it calls with one text.
struct ScriptAlertAction {
    QString text;
    QString function;
    QString argument;
};

// A dialog popup that a site script asks for. The sink shows it over the current page and calls
// back; the script layer decides what a press or a link does.
struct ScriptAlertDialog {
    std::optional<QString> title;
    QString message;  // markup text; its links go to onLink
    std::vector<ScriptAlertAction> actions;
    // A press of actions[index]; once it has finished the sink closes the popup (if still open).
    std::function<QCoro::Task<void>(int index)> onAction;
    // A tapped link's target; the popup closes when the answer is true.
    std::function<QCoro::Task<bool>(QString target)> onLink;
};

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

    // The UI text of a key; the fallback unless the app overrides it with its UI texts.
    virtual QString uiText(const char* key, const QString& fallback);

    // `alertX`'s side. Without a page to show them on (the default), it shows nothing.
    virtual bool hasMountedPage() { return false; }
    virtual void showToast(const QString& message);
    // Whether the list holds a site with the key (none by default).
    virtual bool hasSite(ScriptSiteList list, const QString& siteKey);
    // Runs a site function as a site action does, with one text argument. Throws on failure.
    virtual QCoro::Task<void> callSiteAction(ScriptSiteList list, QString siteKey, QString function,
                                             QString argument);
    // A popup with the title (when given), a one-line field and confirm/cancel; the field's text
    // when confirmed, "" when cancelled or closed otherwise.
    virtual QCoro::Task<QString> askAlertInput(std::optional<QString> title);
    // Shows the dialog popup and finishes when it closes.
    virtual QCoro::Task<void> showAlertDialog(ScriptAlertDialog dialog);
};

}  // namespace quenlo::script
