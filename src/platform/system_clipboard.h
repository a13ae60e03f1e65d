#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::platform {

// The process has no GUI application, so there is no clipboard.
class NoClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system clipboard's plain text ("" when it holds none). GUI thread only; throws
// NoClipboardError when no QGuiApplication exists.
QString clipboardPlainText();
void setClipboardPlainText(const QString& text);

}  // namespace quenlo::platform
