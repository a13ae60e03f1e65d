#pragma once

#include "base/value.h"

#include <QString>
#include <QStringList>

#include <mpv/client.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace quenlo::player {

// The libmpv entry points of one opened library, each looked up by its exported name on first use
// and kept; a name the library lacks fails (std::runtime_error) only when it is first called.
// Texts cross as NUL-terminated UTF-8 copies freed right after each call. Every call that takes an
// engine handle refuses a null one with std::runtime_error instead of passing it on. Status codes
// are returned unchanged. UI worker only; the library stays loaded for the process.
class MpvBindings {
public:
    // Opens the library at `libraryPath` (a file name is searched the usual way). Throws
    // std::runtime_error when it does not open.
    explicit MpvBindings(const QString& libraryPath);
    MpvBindings(const MpvBindings&) = delete;
    MpvBindings& operator=(const MpvBindings&) = delete;

    const QString& libraryPath() const { return m_path; }
    // Whether the library exports `name` (without binding it).
    bool exports(const char* name) const;

    mpv_handle* create();
    int initialize(mpv_handle* handle);
    int setOptionString(mpv_handle* handle, const QString& name, const QString& value);
    int commandString(mpv_handle* handle, const QString& command);
    // The words as one command through a null-ended argument array (at most 127 words).
    int command(mpv_handle* handle, const QStringList& words);
    int setPropertyInt64(mpv_handle* handle, const QString& name, std::int64_t value);
    int setPropertyDouble(mpv_handle* handle, const QString& name, double value);
    // Sets `name` to a node list of texts (num 0 for an empty list).
    int setPropertyTextList(mpv_handle* handle, const QString& name, const QStringList& items);
    int setPropertyString(mpv_handle* handle, const QString& name, const QString& value);
    // Reads a flag property; absent when the engine refuses.
    std::optional<bool> getPropertyFlag(mpv_handle* handle, const QString& name);
    // Reads a property as text; the engine's copy is released with mpv_free. Absent on null.
    std::optional<QString> getPropertyString(mpv_handle* handle, const QString& name);
    int observeProperty(mpv_handle* handle, std::uint64_t userdata, const QString& name,
                        mpv_format format);
    int requestLogMessages(mpv_handle* handle, const QString& minimumLevel);
    int hookAdd(mpv_handle* handle, std::uint64_t userdata, const QString& name, int priority);
    int hookContinue(mpv_handle* handle, std::uint64_t id);
    QString errorString(int error);
    void terminateDestroy(mpv_handle* handle);

    // The event stand-in: a wakeup callback, and draining with a zero timeout.
    void setWakeupCallback(mpv_handle* handle, void (*callback)(void*), void* context);
    mpv_event* waitEvent(mpv_handle* handle, double timeout);

private:
    template <class Fn>
    Fn bind(Fn& slot, const char* name);
    // Calls the entry point bound in `slot` (looked up by `name` at its first use) with three
    // arguments and gives its result as an integer.
    template <class Fn, class A, class B, class C>
    int callBoundNativeEntry(Fn& slot, const char* name, A a, B b, C c) {
        return int(bind(slot, name)(a, b, c));
    }
    static mpv_handle* require(mpv_handle* handle);

    QString m_path;
    void* m_library = nullptr;

    decltype(&mpv_create) m_create = nullptr;
    decltype(&mpv_initialize) m_initialize = nullptr;
    decltype(&mpv_set_option_string) m_setOptionString = nullptr;
    decltype(&mpv_command) m_command = nullptr;
    decltype(&mpv_command_string) m_commandString = nullptr;
    decltype(&mpv_set_property) m_setProperty = nullptr;
    decltype(&mpv_set_property_string) m_setPropertyString = nullptr;
    decltype(&mpv_get_property) m_getProperty = nullptr;
    decltype(&mpv_get_property_string) m_getPropertyString = nullptr;
    decltype(&mpv_free) m_free = nullptr;
    decltype(&mpv_observe_property) m_observeProperty = nullptr;
    decltype(&mpv_request_log_messages) m_requestLogMessages = nullptr;
    decltype(&mpv_hook_add) m_hookAdd = nullptr;
    decltype(&mpv_hook_continue) m_hookContinue = nullptr;
    decltype(&mpv_error_string) m_errorString = nullptr;
    decltype(&mpv_terminate_destroy) m_terminateDestroy = nullptr;
    decltype(&mpv_set_wakeup_callback) m_setWakeupCallback = nullptr;
    decltype(&mpv_wait_event) m_waitEvent = nullptr;
};

// A copy of an engine node: text, flag (bool), int64, double, list and ordered map; every other
// format becomes none.
base::Value nodeToValue(const mpv_node& node);

}  // namespace quenlo::player
