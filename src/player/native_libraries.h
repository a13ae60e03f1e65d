#pragma once

#include <QCoroTask>
#include <QString>

namespace quenlo::player {

// Process-wide set-up of the native libraries the player needs. UI worker only.

// Once per process, before the first player: the Android VM hand-over (Android only), then
// locateLibmpv, then bindPlayerEventLibrary. Throws what locateLibmpv throws; later calls do
// nothing.
void initPlayerNativeOnce();

// initPlayerNativeOnce in two halves, so that opening libmpv and its dependencies (the slow part,
// over 100 ms) runs beside the rest of start-up instead of before it. startPlayerNativeLoad
// begins the Android VM hand-over and locateLibmpv on a worker thread and returns at once;
// awaitPlayerNativeLoad waits for them without blocking the UI worker, then binds the event
// library on the UI worker and marks the libraries done. It throws what locateLibmpv threw. Both
// do nothing once initPlayerNativeOnce (or a completed load) has run. UI worker only.
void startPlayerNativeLoad();
QCoro::Task<void> awaitPlayerNativeLoad();

// Tries the platform's libmpv file names in order; every one that opens becomes libmpvPath (the
// last wins). Throws std::runtime_error with the platform's message when none opens, or
// "Unsupported operating system: <name>".
void locateLibmpv();

// The libmpv file that locateLibmpv last opened; empty before.
QString libmpvPath();

// Sets up the engine event route. On Linux the route is libmpv's wakeup callback posting to the UI
// worker; when that cannot be set up, writes "murvo_player_ffi: WARNING: package:murvo_player_event
// not found." to the debug output. Never throws.
void bindPlayerEventLibrary();
// Whether bindPlayerEventLibrary set the route up.
bool playerEventLibraryBound();

// Android: passes the VM pointer to libmpv once the player library knows it (bounded wait).
// Elsewhere nothing. Never throws.
void bindAndroidJavaVm();

bool isAndroidEmulator();
int androidApiLevel();
bool isAndroidDevice();

// Whether the running platform has the native player (Windows, Linux, macOS, iOS, Android).
bool hasNativePlayer();

// The text a platform kind goes by in the library tables ("windows", "linux", ...).
QString operatingSystemName();

}  // namespace quenlo::player
