#pragma once

// What the program's entry does around its services, shared with the tests that drive the whole
// app: the application object's set-up, and the start-up sequence run so that a failed step ends
// the event loop with its status. UI thread.

#include "app/shell/startup_sequence.h"

#include <QApplication>
#include <QCoro/QCoroTask>

namespace quenlo::startup {

// The program's name, as the window system and the media controls see it.
inline constexpr const char* kAppName = "Quenlo";

// Names the application and its version, sets the numeric locale libmpv needs, loads the icon
// fonts and the app font, and installs the start-up report when the environment asks for it.
// Call once, after the application object exists and before the services are made.
void prepareApplication(QApplication& application);

// Runs the start-up sequence over `steps` (which must outlive it) and writes its status into
// `*status` (which stays -1 until the sequence ends); a failed sequence ends the event loop with
// its status, after the failure's message was printed.
QCoro::Task<void> runProgramStartup(const app::StartupSteps* steps, int* status);

}  // namespace quenlo::startup
