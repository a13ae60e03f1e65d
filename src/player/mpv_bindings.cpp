/*
 * Calls libmpv through function pointers found at run time instead of linked symbols. The
 * constructor opens the library; after that a wrapper hands its slot and exported name to bind,
 * which searches once and then reuses the pointer, and sends its engine handle through require.
 * QString arguments become temporary UTF-8 buffers that last until the full call expression ends,
 * so their pointers are good only during the native call. nodeToValue stands apart from the class
 * and turns an engine node tree into the app's own values.
 */
#include "player/mpv_bindings.h"

#include <dlfcn.h>

#include <stdexcept>
#include <vector>

namespace quenlo::player {

namespace {

// The argument array has one slot more for the closing null, so 127 words fill 128 pointers.
constexpr int kMaxCommandWords = 127;

std::runtime_error bindingError(const QString& text) {
    return std::runtime_error(text.toStdString());
}

}  // namespace

MpvBindings::MpvBindings(const QString& libraryPath) : m_path(libraryPath) {
    // RTLD_NOW resolves the library's own references here, so a missing dependency fails in the
    // constructor and not in a later call. RTLD_LOCAL keeps its symbols out of the lookups of
    // libraries loaded afterwards.
    m_library = dlopen(libraryPath.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        // dlerror clears its message as it hands it over, so it is read once and kept.
        const char* why = dlerror();
        throw bindingError(QStringLiteral("Cannot open ") + libraryPath + QStringLiteral(": ") +
                           QString::fromUtf8(why ? why : "unknown error"));
    }
}

bool MpvBindings::exports(const char* name) const {
    return dlsym(m_library, name) != nullptr;
}

// Fn is deduced from the slot, so the cast follows the type the mpv header declares. A failed
// lookup throws before the slot is written, and the next call searches again. The slots have no
// lock, which is why calls must stay on one thread.
template <class Fn>
Fn MpvBindings::bind(Fn& slot, const char* name) {
    if (!slot) {
        void* address = dlsym(m_library, name);
        if (!address) {
            throw bindingError(
                QStringLiteral("%1: undefined symbol: %2").arg(m_path, QString::fromLatin1(name)));
        }
        slot = reinterpret_cast<Fn>(address);
    }
    return slot;
}

// Gives the handle back so that the check can sit inside an argument list and throw before the
// engine is entered.
mpv_handle* MpvBindings::require(mpv_handle* handle) {
    if (!handle) throw std::runtime_error("The player engine is not available.");
    return handle;
}

mpv_handle* MpvBindings::create() {
    return bind(m_create, "mpv_create")();
}

int MpvBindings::initialize(mpv_handle* handle) {
    return bind(m_initialize, "mpv_initialize")(require(handle));
}

int MpvBindings::setOptionString(mpv_handle* handle, const QString& name, const QString& value) {
    // require runs while the arguments are built, so a null handle throws before the helper looks
    // the entry up. The UTF-8 temporaries outlive the helper's native call because they belong to
    // this whole expression.
    return callBoundNativeEntry(m_setOptionString, "mpv_set_option_string", require(handle),
                                name.toUtf8().constData(), value.toUtf8().constData());
}

int MpvBindings::commandString(mpv_handle* handle, const QString& command) {
    return bind(m_commandString, "mpv_command_string")(require(handle),
                                                       command.toUtf8().constData());
}

int MpvBindings::command(mpv_handle* handle, const QStringList& words) {
    auto fn = bind(m_command, "mpv_command");
    require(handle);
    // 127 words pass and 128 throw, before anything is copied.
    if (words.size() > kMaxCommandWords) throw std::invalid_argument("too many command words");
    // Owns the bytes that args points into, so it must live until fn returns. The pointers are
    // taken only once the copies are all in place.
    std::vector<QByteArray> copies;
    copies.reserve(words.size());
    for (const auto& w : words) copies.push_back(w.toUtf8());
    std::vector<const char*> args(copies.size() + 1,
                                  nullptr);  // the slot after the last stays null
    // For the words "seek" and "10", args has three slots: the two texts and a null. An empty list
    // leaves just the null.
    for (size_t i = 0; i < copies.size(); ++i) args[i] = copies[i].constData();
    return fn(handle, args.data());
}

// mpv_set_property takes the address of the data; the by-value parameter stays alive for the
// length of the call.
int MpvBindings::setPropertyInt64(mpv_handle* handle, const QString& name, std::int64_t value) {
    return bind(m_setProperty, "mpv_set_property")(require(handle), name.toUtf8().constData(),
                                                   MPV_FORMAT_INT64, &value);
}

int MpvBindings::setPropertyDouble(mpv_handle* handle, const QString& name, double value) {
    return bind(m_setProperty, "mpv_set_property")(require(handle), name.toUtf8().constData(),
                                                   MPV_FORMAT_DOUBLE, &value);
}

// Builds a chain of locals: node points to list, list to values, values to the bytes in texts.
// None may go before fn returns. For the items "a" and "b", num is 2 and values holds two string
// nodes.
int MpvBindings::setPropertyTextList(mpv_handle* handle, const QString& name,
                                     const QStringList& items) {
    auto fn = bind(m_setProperty, "mpv_set_property");
    require(handle);
    std::vector<QByteArray> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(item.toUtf8());
    std::vector<mpv_node> values(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        // The node field is a plain char pointer because nodes also carry results out; setting a
        // property only reads it.
        values[i].u.string = const_cast<char*>(texts[i].constData());
    }
    // Zeroing leaves keys null, as an array node has no keys.
    mpv_node_list list{};
    list.num = int(values.size());
    list.values = values.empty() ? nullptr : values.data();
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    return fn(handle, name.toUtf8().constData(), MPV_FORMAT_NODE, &node);
}

int MpvBindings::setPropertyString(mpv_handle* handle, const QString& name, const QString& value) {
    return callBoundNativeEntry(m_setPropertyString, "mpv_set_property_string", require(handle),
                                name.toUtf8().constData(), value.toUtf8().constData());
}

std::optional<bool> MpvBindings::getPropertyFlag(mpv_handle* handle, const QString& name) {
    // MPV_FORMAT_FLAG writes an int, so a bool would be too small. The starting 0 is not mistaken
    // for a real false, since a negative status returns first.
    int flag = 0;
    const int status = bind(m_getProperty, "mpv_get_property")(
        require(handle), name.toUtf8().constData(), MPV_FORMAT_FLAG, &flag);
    if (status < 0) return std::nullopt;
    return flag != 0;
}

std::optional<QString> MpvBindings::getPropertyString(mpv_handle* handle, const QString& name) {
    // Both entries are bound before the engine allocates, so a missing mpv_free throws while there
    // is no text to leak.
    auto get = bind(m_getPropertyString, "mpv_get_property_string");
    auto release = bind(m_free, "mpv_free");
    char* text = get(require(handle), name.toUtf8().constData());
    if (!text) return std::nullopt;
    QString result = QString::fromUtf8(text);
    release(text);
    return result;
}

// The engine returns userdata as reply_userdata in the property's change events, which tells one
// observation from another.
int MpvBindings::observeProperty(mpv_handle* handle, std::uint64_t userdata, const QString& name,
                                 mpv_format format) {
    return bind(m_observeProperty, "mpv_observe_property")(require(handle), userdata,
                                                           name.toUtf8().constData(), format);
}

int MpvBindings::requestLogMessages(mpv_handle* handle, const QString& minimumLevel) {
    return bind(m_requestLogMessages, "mpv_request_log_messages")(
        require(handle), minimumLevel.toUtf8().constData());
}

int MpvBindings::hookAdd(mpv_handle* handle, std::uint64_t userdata, const QString& name,
                         int priority) {
    return bind(m_hookAdd, "mpv_hook_add")(require(handle), userdata, name.toUtf8().constData(),
                                           priority);
}

// The id is the one carried by the hook event, not the userdata given to hookAdd. The engine holds
// the hooked step back until this call.
int MpvBindings::hookContinue(mpv_handle* handle, std::uint64_t id) {
    return bind(m_hookContinue, "mpv_hook_continue")(require(handle), id);
}

QString MpvBindings::errorString(int error) {
    const char* text = bind(m_errorString, "mpv_error_string")(error);
    return QString::fromUtf8(text ? text : "");
}

// The handle is invalid afterwards and must not be passed to another method.
void MpvBindings::terminateDestroy(mpv_handle* handle) {
    bind(m_terminateDestroy, "mpv_terminate_destroy")(require(handle));
}

// The callback can run on an engine thread and must not call the mpv API itself; it should only
// wake the thread that drains the events.
void MpvBindings::setWakeupCallback(mpv_handle* handle, void (*callback)(void*), void* context) {
    bind(m_setWakeupCallback, "mpv_set_wakeup_callback")(require(handle), callback, context);
}

// A zero timeout polls and yields MPV_EVENT_NONE when the queue is empty; a negative one waits
// without limit. The event stays valid only until the next wait on the same handle.
mpv_event* MpvBindings::waitEvent(mpv_handle* handle, double timeout) {
    return bind(m_waitEvent, "mpv_wait_event")(require(handle), timeout);
}

// Recurses through arrays and maps, so the result mirrors the nesting of the node and stays usable
// after the engine's tree is freed.
base::Value nodeToValue(const mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
            return base::Value(QString::fromUtf8(node.u.string ? node.u.string : ""));
        case MPV_FORMAT_FLAG:
            return base::Value(node.u.flag != 0);
        case MPV_FORMAT_INT64:
            return base::Value(static_cast<long long>(node.u.int64));
        case MPV_FORMAT_DOUBLE:
            return base::Value(node.u.double_);
        case MPV_FORMAT_NODE_ARRAY: {
            base::ValueList list;
            // A null list gives an empty list value, not none.
            if (node.u.list) {
                for (int i = 0; i < node.u.list->num; ++i)
                    list.push_back(nodeToValue(node.u.list->values[i]));
            }
            return base::Value(std::move(list));
        }
        case MPV_FORMAT_NODE_MAP: {
            base::ValueMap map;
            if (node.u.list) {
                for (int i = 0; i < node.u.list->num; ++i) {
                    // keys and values run in parallel, so index i names and fills the same entry.
                    map.insert(QString::fromUtf8(node.u.list->keys[i]),
                               nodeToValue(node.u.list->values[i]));
                }
            }
            return base::Value(std::move(map));
        }
        // MPV_FORMAT_NONE and byte arrays end up here.
        default:
            return base::Value();
    }
}

}  // namespace quenlo::player
