#include "script/script_ui_sink.h"

#include "platform/system_clipboard.h"

namespace quenlo::script {

QString ScriptUiSink::clipboardText() {
    return platform::clipboardPlainText();
}

void ScriptUiSink::setClipboardText(const QString& text) {
    platform::setClipboardPlainText(text);
}

}  // namespace quenlo::script
