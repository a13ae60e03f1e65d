/*
 * Carries commands to the native library and brings its events back as Qt signals. A public method
 * stores the new state and awaits a send step, which looks up an entry point, opens a port and
 * suspends until the reply is posted there. The library may post from any thread, so each message
 * is turned into a Value at once and delivered through the application's event loop. Events take
 * the same way over three ports that stay open as long as the controls live. Loading the library
 * and giving it the posting function come before any other call.
 */
#include "platform/smtc_media_controls.h"

#include "base/app_log.h"
#include "platform/platform_kind.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QLibrary>

#include <cstring>
#include <functional>
#include <unordered_map>

namespace quenlo::platform {

using base::Value;
using base::ValueList;

namespace {

struct ButtonName {
    SmtcButton button;
    const char* name;
};
// Matched by exact text, case included: "fast_forward" gives FastForward, while "Fast_Forward"
// matches no row.
constexpr ButtonName kButtons[] = {
    {SmtcButton::Play, "play"},
    {SmtcButton::Pause, "pause"},
    {SmtcButton::Next, "next"},
    {SmtcButton::Previous, "previous"},
    {SmtcButton::FastForward, "fast_forward"},
    {SmtcButton::Rewind, "rewind"},
    {SmtcButton::Stop, "stop"},
    {SmtcButton::Record, "record"},
    {SmtcButton::ChannelUp, "channel_up"},
    {SmtcButton::ChannelDown, "channel_down"},
};

struct RepeatName {
    SmtcRepeatMode mode;
    const char* name;
};
constexpr RepeatName kRepeatModes[] = {
    {SmtcRepeatMode::None, "none"},
    {SmtcRepeatMode::Track, "track"},
    {SmtcRepeatMode::List, "list"},
};

}  // namespace

// The base class is built before the members, so `message` is still whole when its text is copied
// for what(); only then is it moved into m_message.
SmtcError::SmtcError(QString code, QString message, Value details)
    : std::runtime_error(message.toStdString()),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details)) {}

SmtcButton parseSmtcButton(const QString& text) {
    for (const auto& b : kButtons)
        if (text == QLatin1String(b.name)) return b.button;
    throw SmtcError(QStringLiteral("UNKNOWN"), QStringLiteral("Unknown button: ") + text);
}

SmtcRepeatMode parseSmtcRepeatMode(const QString& text) {
    for (const auto& r : kRepeatModes)
        if (text == QLatin1String(r.name)) return r.mode;
    throw SmtcError(QStringLiteral("UNKNOWN"), QStringLiteral("Unknown repeat mode: ") + text);
}

SmtcReply decodeSmtcReply(const Value& message) {
    // The emptiness test has to come before the look at element 0. Anything but a list that starts
    // with an integer is a "WIRE" error, kept apart from failures the library itself reports.
    if (!message.isList() || message.toList().empty() || !message.toList()[0].isInt())
        throw SmtcError(QStringLiteral("WIRE"), QStringLiteral("Malformed reply from murvo_smtc"));
    const ValueList& m = message.toList();
    switch (m[0].toInt()) {
        case 0:
            // A bare [0] is a success without a value, as from a command that returns nothing.
            return SmtcReply{m.size() > 1 ? m[1] : Value(), false};
        case 1: {
            // Fields past the end read as an empty Value, so a short failure such as [1, "X"]
            // still throws with code "X" instead of reading outside the list.
            auto at = [&](size_t i) { return i < m.size() ? m[i] : Value(); };
            throw SmtcError(at(1).textOr(QString()), at(2).textOr(QString()), at(3));
        }
        case 2:
            return SmtcReply{Value(), true};
        default:
            throw SmtcError(QStringLiteral("WIRE"),
                            QStringLiteral("Unknown reply kind from murvo_smtc"));
    }
}

// The remembered state changes first, then the library is told, as the bridge does.
QCoro::Task<> SmtcControls::enable() {
    // The flag stays changed when the send throws: enabled() tells what was last asked for, not
    // what the library confirmed. The update methods below treat their stored values the same way.
    m_enabled = true;
    co_await sendEnabled(true);
}
QCoro::Task<> SmtcControls::disable() {
    m_enabled = false;
    co_await sendEnabled(false);
}
QCoro::Task<> SmtcControls::updateConfig(SmtcConfig config) {
    m_config = config;
    co_await sendConfig(m_config);
}
QCoro::Task<> SmtcControls::updateTimeline(SmtcTimeline timeline) {
    m_timeline = timeline;
    co_await sendTimeline(m_timeline);
}
QCoro::Task<> SmtcControls::updatePlaybackStatus(SmtcPlaybackStatus status) {
    // The status is only passed on; unlike the other updates it leaves nothing behind to read
    // back.
    co_await sendPlaybackStatus(status);
}
QCoro::Task<> SmtcControls::updateMetadata(SmtcMetadata metadata) {
    m_metadata = metadata;
    co_await sendMetadata(m_metadata);
}

namespace {

// The runtime message object that the library posts to ports (its C layout).
struct WireObject {
    // The library writes these numbers, so the order is part of the binary interface: Null is 0,
    // Array is 6, ExternalTypedData is 8. A new or moved entry would make valueOfWire read the
    // wrong union member.
    enum Type : std::int32_t {
        Null,
        Bool,
        Int32,
        Int64,
        Double,
        String,
        Array,
        TypedData,
        ExternalTypedData
    };
    std::int32_t type;
    union {
        bool asBool;
        std::int32_t asInt32;
        std::int64_t asInt64;
        double asDouble;
        char* asString;
        struct {
            intptr_t length;
            WireObject** values;
        } asArray;
        struct {
            std::int32_t type;
            intptr_t length;
            const std::uint8_t* values;
        } asTypedData;
    } value;
};

// Makes a deep copy: texts and bytes are copied and arrays are walked recursively, so the result
// stays valid after the library frees or reuses the message. A null pointer, Null and an unknown
// type all give an empty Value. The Int32 pair [0, 5] becomes a list of two 64-bit integers.
Value valueOfWire(const WireObject* o) {
    if (!o) return Value();
    switch (o->type) {
        case WireObject::Bool:
            return o->value.asBool;
        case WireObject::Int32:
            return std::int64_t(o->value.asInt32);
        case WireObject::Int64:
            return std::int64_t(o->value.asInt64);
        case WireObject::Double:
            return o->value.asDouble;
        case WireObject::String:
            return QString::fromUtf8(o->value.asString);
        case WireObject::Array: {
            ValueList list;
            for (intptr_t i = 0; i < o->value.asArray.length; ++i)
                list.push_back(valueOfWire(o->value.asArray.values[i]));
            return list;
        }
        // Both kinds are read through the same member. The element type is ignored and the length
        // is taken as a count of bytes.
        case WireObject::TypedData:
        case WireObject::ExternalTypedData:
            return QByteArray(reinterpret_cast<const char*>(o->value.asTypedData.values),
                              qsizetype(o->value.asTypedData.length));
        default:
            return Value();
    }
}

struct WireHandle {
    const void* ptr;
};
// A counted buffer without a terminator; `len` is in bytes, not characters.
struct WireBytes {
    std::uint8_t* ptr;
    std::int32_t len;
};
// These records are shared with the library by layout, and the send steps fill them by position.
// Two swapped bool fields would still compile and switch the wrong button, so change the order
// here and in sendConfig together.
struct WireConfig {
    bool play, pause, stop, next, prev, fastForward, rewind;
};
struct WireTimeline {
    std::int64_t start, end, position;
    std::int64_t* minSeek;
    std::int64_t* maxSeek;
};
struct WireMetadata {
    WireBytes* title;
    WireBytes* artist;
    WireBytes* album;
    WireBytes* albumArtist;
    WireBytes* thumbnail;
};

// Receives the one message a port is given, or the messages of an event stream.
class PortReceiver : public QObject {
    Q_OBJECT
public:
    std::vector<Value> messages;
    // The message is stored before the signal goes out, because a directly connected slot, or a
    // coroutine resumed by the signal, looks for it in `messages`.
    void receive(Value message) {
        messages.push_back(std::move(message));
        emit arrived();
    }
signals:
    void arrived();
};

// The library and its ports, made once per process at first use.
class SmtcLibrary {
public:
    // When the constructor throws, the static stays uninitialised, so the next call tries to load
    // the library again and an earlier failure is not remembered.
    static SmtcLibrary& instance() {
        static SmtcLibrary* library = new SmtcLibrary;  // lives for the process
        return *library;
    }

    // Finds an entry point by name and remembers its address. `Fn` is the caller's word for the
    // signature: nothing checks it, and a wrong one is undefined behaviour at the call.
    template <class Fn>
    Fn entry(const char* name) {
        auto& slot = m_entries[name];
        // A name that was not found leaves a null slot, so it is looked up again at the next
        // request.
        if (!slot) slot = reinterpret_cast<void*>(m_library.resolve(name));
        if (!slot)
            throw SmtcError(QStringLiteral("LIBRARY"),
                            QStringLiteral("murvo_smtc lacks ") + QLatin1String(name));
        return reinterpret_cast<Fn>(slot);
    }

    // A new port; its messages reach `receiver` on the UI worker.
    std::int64_t openPort(PortReceiver* receiver) {
        // Numbers are not reused, so a late message for a closed port cannot reach the receiver of
        // a newer one.
        const std::int64_t port = m_nextPort++;
        m_ports[port] = receiver;
        return port;
    }
    void closePort(std::int64_t port) { m_ports.erase(port); }

private:
    // The posting function is handed over here, before instance() returns to its first caller,
    // because replies and events can arrive only through it.
    SmtcLibrary() : m_library(QStringLiteral("murvo_smtc")) {
        if (!m_library.load()) throw SmtcError(QStringLiteral("LIBRARY"), m_library.errorString());
        entry<void (*)(bool (*)(std::int64_t, WireObject*))>("store_dart_post_cobject")(&post);
    }

    // Any thread: the library's post-to-port function.
    static bool post(std::int64_t port, WireObject* message) {
        // Converted on the calling thread, before queuing, so the queued step holds no pointer
        // into the library's message.
        Value value = valueOfWire(message);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [port, value = std::move(value)] {
                // The port is looked up only on delivery. One closed in the meantime is no longer
                // in the table and its message is dropped, so closing a port is what makes
                // destroying its receiver possible.
                auto& ports = instance().m_ports;
                if (auto it = ports.find(port); it != ports.end()) it->second->receive(value);
            },
            Qt::QueuedConnection);
        return true;
    }

    QLibrary m_library;
    std::unordered_map<std::string, void*> m_entries;
    std::unordered_map<std::int64_t, PortReceiver*> m_ports;  // UI worker only
    std::int64_t m_nextPort = 1;
};

// Copies a text into a buffer allocated by the library, as UTF-8: "é" takes 2 bytes. An absent
// text gives null, while an empty one gives a buffer of length 0, so the two stay distinct on the
// wire.
WireBytes* wireText(const std::optional<QString>& text) {
    if (!text) return nullptr;
    const QByteArray utf8 = text->toUtf8();
    auto* bytes = SmtcLibrary::instance().entry<WireBytes* (*)(std::int32_t)>("new_uint_8_list_0")(
        std::int32_t(utf8.size()));
    std::memcpy(bytes->ptr, utf8.constData(), size_t(utf8.size()));
    return bytes;
}

// The controls over the library: one handle, one port per call, three event streams.
class SmtcWireControls : public SmtcControls {
public:
    explicit SmtcWireControls(const void* handle) : m_handle(handle) {}
    ~SmtcWireControls() override {
        auto& lib = SmtcLibrary::instance();
        // The ports go first: a message still queued then finds no receiver, and the receivers,
        // being children of this object, are destroyed only afterwards.
        for (auto port : m_streamPorts) lib.closePort(port);
        try {
            // Looking up the entry point can throw, and an exception leaving a destructor would
            // end the program, so it is logged instead.
            lib.entry<void (*)(const void*)>("drop_opaque_SmtcInternal")(m_handle);
        } catch (...) {
            base::logError(base::describeCurrentException());
        }
    }

    // Each callback runs inside the slot made by listen(). A button or repeat mode text that the
    // parsers reject throws there, is logged and emits nothing.
    void openStreams() {
        listen("wire_smtc_button_press_event",
               [this](const Value& v) { emit buttonPressed(parseSmtcButton(v.toText())); });
        listen("wire_smtc_shuffle_request_event",
               [this](const Value& v) { emit shuffleRequested(v.boolOr(false)); });
        listen("wire_smtc_repeat_mode_request_event", [this](const Value& v) {
            emit repeatModeRequested(parseSmtcRepeatMode(v.toText()));
        });
    }

protected:
    QCoro::Task<> sendEnabled(bool enabled) override {
        co_await call(enabled ? "wire_smtc_enable_smtc" : "wire_smtc_disable_smtc",
                      [](auto fn, std::int64_t port, WireHandle* h) {
                          reinterpret_cast<void (*)(std::int64_t, WireHandle*)>(fn)(port, h);
                      });
    }
    QCoro::Task<> sendConfig(const SmtcConfig& c) override {
        // The record is allocated by the library and filled in place. A default SmtcConfig gives
        // true, true, false, true, true, false, false in the order of WireConfig.
        auto* wire =
            SmtcLibrary::instance().entry<WireConfig* (*)()>("new_box_autoadd_smtc_config_0")();
        *wire = WireConfig{c.playEnabled, c.pauseEnabled,       c.stopEnabled,  c.nextEnabled,
                           c.prevEnabled, c.fastForwardEnabled, c.rewindEnabled};
        co_await call("wire_smtc_update_config", [wire](auto fn, std::int64_t port, WireHandle* h) {
            reinterpret_cast<void (*)(std::int64_t, WireHandle*, WireConfig*)>(fn)(port, h, wire);
        });
    }
    QCoro::Task<> sendTimeline(const SmtcTimeline& t) override {
        auto* wire = SmtcLibrary::instance().entry<WireTimeline* (*)()>(
            "new_box_autoadd_playback_timeline_0")();
        *wire = WireTimeline{t.startTime, t.endTime, t.position, nullptr, nullptr};
        co_await call("wire_smtc_update_timeline", [wire](auto fn, std::int64_t port,
                                                          WireHandle* h) {
            reinterpret_cast<void (*)(std::int64_t, WireHandle*, WireTimeline*)>(fn)(port, h, wire);
        });
    }
    QCoro::Task<> sendPlaybackStatus(SmtcPlaybackStatus status) override {
        // The enumerator's number is what travels, so Playing is sent as 3; renumbering
        // SmtcPlaybackStatus would change what the library receives.
        const auto value = std::int32_t(status);
        co_await call("wire_smtc_update_playback_status", [value](auto fn, std::int64_t port,
                                                                  WireHandle* h) {
            reinterpret_cast<void (*)(std::int64_t, WireHandle*, std::int32_t)>(fn)(port, h, value);
        });
    }
    QCoro::Task<> sendMetadata(const SmtcMetadata& m) override {
        auto* wire = SmtcLibrary::instance().entry<WireMetadata* (*)()>(
            "new_box_autoadd_music_metadata_0")();
        *wire = WireMetadata{wireText(m.title), wireText(m.artist), wireText(m.album), nullptr,
                             wireText(m.thumbnail)};
        co_await call("wire_smtc_update_metadata", [wire](auto fn, std::int64_t port,
                                                          WireHandle* h) {
            reinterpret_cast<void (*)(std::int64_t, WireHandle*, WireMetadata*)>(fn)(port, h, wire);
        });
    }

private:
    using Invoke = std::function<void(void*, std::int64_t, WireHandle*)>;

    // A handle record holding a new shared reference, which the call consumes.
    WireHandle* handleRecord() {
        auto& lib = SmtcLibrary::instance();
        auto* record = lib.entry<WireHandle* (*)()>("new_SmtcInternal")();
        record->ptr =
            m_handle
                ? lib.entry<const void* (*)(const void*)>("share_opaque_SmtcInternal")(m_handle)
                : nullptr;
        return record;
    }

    // Runs one command and completes when its single reply is in. The reply's value is dropped; a
    // failure reply is thrown as SmtcError to whoever awaits the command.
    QCoro::Task<> call(const char* name, Invoke invoke) {
        auto& lib = SmtcLibrary::instance();
        // Looked up before the port is opened, so a missing entry point throws without leaving a
        // port registered.
        void* fn = lib.entry<void*>(name);
        // Lives in the coroutine frame, so its address holds across the suspension; the port has
        // to be closed before the frame goes.
        PortReceiver receiver;
        const std::int64_t port = lib.openPort(&receiver);
        invoke(fn, port, handleRecord());
        // Waits only if nothing is in yet, since `arrived` is not repeated for a message already
        // stored.
        if (receiver.messages.empty()) co_await qCoro(&receiver, &PortReceiver::arrived);
        lib.closePort(port);
        decodeSmtcReply(receiver.messages.front());
    }

    // Opens a lasting port for one event stream. The receiver belongs to this object and the port
    // number is kept for the destructor to close.
    void listen(const char* name, std::function<void(const Value&)> onValue) {
        auto& lib = SmtcLibrary::instance();
        auto* receiver = new PortReceiver;
        receiver->setParent(this);
        const std::int64_t port = lib.openPort(receiver);
        m_streamPorts.push_back(port);
        QObject::connect(receiver, &PortReceiver::arrived, this, [receiver, onValue] {
            // Copied out before the list is cleared, which would destroy it. Clearing at each
            // event keeps a long-lived stream from piling up old messages.
            const Value message = receiver->messages.back();
            receiver->messages.clear();
            try {
                const SmtcReply reply = decodeSmtcReply(message);
                // The end marker [2] carries no event, so it is not passed on.
                if (!reply.ended) onValue(reply.value);
            } catch (...) {
                // One bad event is logged and later ones are still handled; an exception must not
                // escape from a slot into Qt's event loop.
                base::logError(QStringLiteral("Media controls event: ") +
                               base::describeCurrentException());
            }
        });
        reinterpret_cast<void (*)(std::int64_t, WireHandle*)>(lib.entry<void*>(name))(
            port, handleRecord());
    }

    const void* m_handle;
    std::vector<std::int64_t> m_streamPorts;
};

}  // namespace

QCoro::Task<std::unique_ptr<SmtcControls>> createSmtcMediaControls() {
    // Checked before the library is touched, so other systems get "UNSUPPORTED" and not a loading
    // error.
    if (currentPlatformKind() != PlatformKind::Windows)
        throw SmtcError(QStringLiteral("UNSUPPORTED"), QString::fromLatin1(kSmtcOnlyOnWindows));
    auto& lib = SmtcLibrary::instance();
    // This one call answers directly instead of through a port. The reply is copied into a Value
    // before it is given back to the library to free.
    const Value result = [&] {
        auto* enabled = lib.entry<bool* (*)(bool)>("new_box_autoadd_bool_0")(false);
        WireObject* reply = nullptr;
        try {
            reply = lib.entry<WireObject* (*)(bool*)>("wire_smtc_new")(enabled);
        } catch (const SmtcError&) {
            // Passed on unchanged, so that a missing entry point keeps its "LIBRARY" code instead
            // of becoming "EXECUTE_SYNC_ABORT".
            throw;
        } catch (...) {
            throw SmtcError(QStringLiteral("EXECUTE_SYNC_ABORT"), base::describeCurrentException());
        }
        Value v = valueOfWire(reply);
        lib.entry<void (*)(WireObject*)>("free_WireSyncReturn")(reply);
        return v;
    }();
    const ValueList* list = result.isList() ? &result.toList() : nullptr;
    // The answer is a pair of payload and success flag. [handle, true] goes on, ["busy", false]
    // throws "EXECUTE_SYNC" with the message "busy", and anything that is not such a pair throws
    // with an empty message or the text found first.
    if (!list || list->size() < 2 || !(*list)[1].boolOr(false)) {
        const QString why = list && !list->empty() ? (*list)[0].textOr(QString()) : QString();
        throw SmtcError(QStringLiteral("EXECUTE_SYNC"), why);
    }
    const Value& handle = (*list)[0];
    // The address comes either as a plain integer or as the first element of a nested list:
    // [[4096], true] and [4096, true] both give 4096.
    const auto address =
        handle.isList() && !handle.toList().empty() ? handle.toList()[0].intOr(0) : handle.intOr(0);
    // From here the object owns the handle, so if opening the streams or sending the configuration
    // throws, its destructor closes the ports and drops the handle.
    auto controls = std::make_unique<SmtcWireControls>(reinterpret_cast<const void*>(address));
    controls->openStreams();
    co_await controls->updateConfig(SmtcConfig{});
    co_return controls;
}

}  // namespace quenlo::platform

#include "smtc_media_controls.moc"
