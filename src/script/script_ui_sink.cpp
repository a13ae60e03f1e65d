#include "script/script_ui_sink.h"

#include "platform/system_clipboard.h"

namespace quenlo::script {

QString ScriptUiSink::clipboardText() {
    return platform::clipboardPlainText();
}

void ScriptUiSink::setClipboardText(const QString& text) {
    platform::setClipboardPlainText(text);
}

QString ScriptUiSink::uiText(const char*, const QString& fallback) {
    return fallback;
}

void ScriptUiSink::showToast(const QString&) {}

bool ScriptUiSink::hasSite(ScriptSiteList, const QString&) {
    return false;
}

QCoro::Task<void> ScriptUiSink::callSiteAction(ScriptSiteList, QString, QString, QString) {
    co_return;
}

QCoro::Task<QString> ScriptUiSink::askAlertInput(std::optional<QString>) {
    co_return QString();
}

QCoro::Task<void> ScriptUiSink::showAlertDialog(ScriptAlertDialog) {
    co_return;
}

}  // namespace quenlo::script
