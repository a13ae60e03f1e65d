#pragma once

#include <functional>
#include <utility>

namespace quenlo::platform {

// Ends the process with a status code. The start-up code keeps the real hook; tests replace it
// with ScopedProcessExitHook to see the request without ending the test program. UI thread.
void exitProcess(int status);

// For tests: while alive, exitProcess(status) calls `hook` instead of ending the process.
class ScopedProcessExitHook {
public:
    explicit ScopedProcessExitHook(std::function<void(int)> hook);
    ~ScopedProcessExitHook();
    ScopedProcessExitHook(const ScopedProcessExitHook&) = delete;
    ScopedProcessExitHook& operator=(const ScopedProcessExitHook&) = delete;

private:
    std::function<void(int)> m_previous;
};

}  // namespace quenlo::platform
