#pragma once

#include <QString>

namespace quenlo::player {

// Process-wide set-up of the native libraries the player needs. UI worker only.

// Once per process, before the first player: the Android VM hand-over (Android only), then
// locateLibmpv, then bindPlayerEventLibrary. Throws what locateLibmpv throws, and then a later
// call tries again; once it has succeeded, later calls do nothing.
void initPlayerNativeOnce();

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
