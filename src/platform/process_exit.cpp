#include "platform/process_exit.h"

#include <QCoreApplication>

#include <cstdlib>

namespace quenlo::platform {

namespace {
std::function<void(int)>& currentHook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void exitProcess(int status) {
    if (auto& hook = currentHook()) {
        hook(status);
        return;
    }
    // Leave the event loop when one runs so that destructors get their turn; else end at once.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::exit(status);
        return;
    }
    std::exit(status);
}

ScopedProcessExitHook::ScopedProcessExitHook(std::function<void(int)> hook)
    : m_previous(std::exchange(currentHook(), std::move(hook))) {}

ScopedProcessExitHook::~ScopedProcessExitHook() {
    currentHook() = std::move(m_previous);
}

}  // namespace quenlo::platform
