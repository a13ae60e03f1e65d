/*
 * Prepares the process-wide native state the player rests on. initPlayerNativeOnce sets the order:
 * hand the Java VM to libmpv on Android, find a libmpv file that opens, then test whether engine
 * events can be routed through it. The results sit in file-level globals that the small query
 * functions read without a lock, so set-up and queries belong on one thread. A missing libmpv
 * stops the set-up by throwing, while the other two steps let it go on without them.
 */
#include "player/native_libraries.h"

#include "base/app_log.h"
#include "platform/platform_kind.h"
#include "player/mpv_bindings.h"
#include "player/player_event_port.h"

#include <QLibrary>
#include <QThread>
#include "base/app_log.h"

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace quenlo::player {

using platform::PlatformKind;

namespace {

// system is matched against operatingSystemName, files are tried in their order, and missing is
// the text thrown when none of them opens.
struct LibmpvCandidates {
    const char* system;
    std::initializer_list<const char*> files;
    const char* missing;
};

// Has a row for each platform that hasNativePlayer accepts. A platform added there without a row
// here would make initPlayerNativeOnce throw the unsupported text.
const LibmpvCandidates kLibmpvCandidates[] = {
    {"windows",
     {"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll"},
     "Cannot find libmpv-2.dll in your system %PATH%. One way to deal with this is to ship "
     "libmpv-2.dll with your compiled executable or script in the same directory."},
    {"linux",
     {"libmpv.so", "libmpv.so.2", "libmpv.so.1"},
     "Cannot find libmpv at the usual places. Depending upon your distribution, you can install "
     "the libmpv package to make shared library available globally. On Debian or Ubuntu based "
     "systems, you can install it with: apt install libmpv-dev."},
    {"macos",
     {"Mpv.framework/Mpv"},
     "Cannot find Mpv.framework/Mpv. Please ensure it's presence in the Frameworks folder of the "
     "application."},
    {"ios",
     {"Mpv.framework/Mpv"},
     "Cannot find Mpv.framework/Mpv. Please ensure it's presence in the Frameworks folder of the "
     "application."},
    {"android", {"libmpv.so"}, "Cannot find libmpv.so. Please ensure it's presence in the APK."},
};

constexpr auto kJavaVmPollInterval = std::chrono::milliseconds(40);
constexpr int kJavaVmMaxPolls = 250;  // about 10 s, then start-up goes on without it

// Process-wide, set once at start-up.
QString g_libmpvPath;
bool g_nativeInitDone = false;
bool g_eventRouteBound = false;
using IsEmulatorFn = std::int8_t (*)();
using ApiLevelFn = std::int32_t (*)();
// Both stay null off Android, or when the helper library or its symbol is not found; the queries
// further down then fall back to false and -1.
IsEmulatorFn g_isEmulator = nullptr;
ApiLevelFn g_apiLevel = nullptr;

bool onAndroid() {
    return platform::currentPlatformKind() == PlatformKind::Android;
}

}  // namespace

bool hasNativePlayer() {
    switch (platform::currentPlatformKind()) {
        case PlatformKind::Windows:
        case PlatformKind::Linux:
        case PlatformKind::MacOS:
        case PlatformKind::IOS:
        case PlatformKind::Android:
            return true;
        default:
            return false;
    }
}

// The texts are lookup keys for kLibmpvCandidates, so a change must be made in both places.
// Fuchsia has a name but no row, so locateLibmpv throws "Unsupported operating system: fuchsia"
// there.
QString operatingSystemName() {
    switch (platform::currentPlatformKind()) {
        case PlatformKind::Windows:
            return QStringLiteral("windows");
        case PlatformKind::Fuchsia:
            return QStringLiteral("fuchsia");
        case PlatformKind::MacOS:
            return QStringLiteral("macos");
        case PlatformKind::Linux:
            return QStringLiteral("linux");
        case PlatformKind::IOS:
            return QStringLiteral("ios");
        case PlatformKind::Android:
            return QStringLiteral("android");
    }
    return QStringLiteral("unknown");
}

void locateLibmpv() {
    const QString system = operatingSystemName();
    const LibmpvCandidates* entry = nullptr;
    for (const auto& c : kLibmpvCandidates) {
        if (system == QLatin1String(c.system)) entry = &c;
    }
    if (!entry) throw std::runtime_error(("Unsupported operating system: " + system).toStdString());
    // The loop does not stop at the first success. If libmpv.so and libmpv.so.2 open but
    // libmpv.so.1 does not, the path ends up as libmpv.so.2.
    for (const char* file : entry->files) {
        // A library that opens stays loaded: unloading libmpv and its dependencies again would
        // only cost their start-up work on the next open.
        if (dlopen(file, RTLD_NOW | RTLD_LOCAL)) g_libmpvPath = QString::fromLatin1(file);
    }
    if (g_libmpvPath.isEmpty()) throw std::runtime_error(entry->missing);
}

QString libmpvPath() {
    return g_libmpvPath;
}

void bindPlayerEventLibrary() {
    g_eventRouteBound = false;
    try {
        if (g_libmpvPath.isEmpty()) throw std::runtime_error("no libmpv");
        // Serves only as a probe. MpvBindings does not close its library, so leaving this scope
        // unloads nothing.
        MpvBindings bindings(g_libmpvPath);
        g_eventRouteBound = PlayerEventPort::available(bindings);
    } catch (const std::exception&) {
        g_eventRouteBound = false;
    }
    if (!g_eventRouteBound)
        base::DebugLine() << "murvo_player_ffi: WARNING: package:murvo_player_event not found.";
}

bool playerEventLibraryBound() {
    return g_eventRouteBound;
}

void bindAndroidJavaVm() {
    if (!onAndroid()) return;
    try {
        // Destroying a QLibrary does not unload the library, so the function pointers kept in the
        // globals stay good after this function returns.
        QLibrary mpv(QStringLiteral("libmpv.so"));
        QLibrary player(QStringLiteral("libplayer.so"));
        using SetVmFn = std::int32_t (*)(void*);
        using GetVmFn = void* (*)();
        auto setVm =
            mpv.load() ? reinterpret_cast<SetVmFn>(mpv.resolve("mpv_set_java_vm0")) : nullptr;
        GetVmFn getVm = nullptr;
        if (player.load()) {
            getVm = reinterpret_cast<GetVmFn>(player.resolve("PlayerKitGetJavaVM"));
            g_isEmulator = reinterpret_cast<IsEmulatorFn>(player.resolve("PlayerKitIsEmulator"));
            g_apiLevel = reinterpret_cast<ApiLevelFn>(player.resolve("PlayerKitGetAPILevel"));
        }
        // The emulator and API level entries are stored by now, so those queries work even when
        // the hand-over cannot be made.
        if (!setVm || !getVm) return;
        for (int i = 0; i < kJavaVmMaxPolls; ++i) {
            // Null means the VM is not known yet. The wait blocks the calling thread, and when the
            // polls run out setVm is not called.
            if (void* vm = getVm()) {
                setVm(vm);
                return;
            }
            QThread::msleep(std::uint64_t(kJavaVmPollInterval.count()));
        }
    } catch (...) {
        // Start-up goes on without the VM hand-over.
    }
}

bool isAndroidEmulator() {
    return onAndroid() && g_isEmulator && g_isEmulator() == 1;
}
// -1 means the level is unknown, so a test for a minimum level fails.
int androidApiLevel() {
    return onAndroid() && g_apiLevel ? g_apiLevel() : -1;
}
// Without the helper's emulator check, an Android system counts as a real device.
bool isAndroidDevice() {
    return onAndroid() && !isAndroidEmulator();
}

void initPlayerNativeOnce() {
    if (g_nativeInitDone) return;
    if (hasNativePlayer()) {
        bindAndroidJavaVm();
        locateLibmpv();  // a failure leaves the flag unset, so a later call tries again
        // Needs the path that locateLibmpv has just stored; with an empty path the event route
        // would be reported as not found.
        bindPlayerEventLibrary();
    }
    // Also set on platforms without the native player, where there is nothing to prepare.
    g_nativeInitDone = true;
}

}  // namespace quenlo::player
