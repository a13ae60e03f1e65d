/*
 * Reads and writes plain text through QClipboard, both ways passing one check.
 */
#include "platform/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenlo::platform {

namespace {

// Having no application object at all fails like a console one, since qobject_cast of null gives
// null.
QClipboard& clipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw NoClipboardError("the clipboard needs a GUI application");
    return *QGuiApplication::clipboard();
}

}  // namespace

QString clipboardPlainText() {
    return clipboard().text();
}

void setClipboardPlainText(const QString& text) {
    clipboard().setText(text);
}

}  // namespace quenlo::platform
