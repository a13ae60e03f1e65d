#include "script/api_file.h"

#include "base/app_log.h"
#include "script/files_root.h"
#include "script/script_error.h"
#include "script/script_file.h"
#include "script/script_shared_buffer.h"

#include <cstring>

#include <sys/stat.h>

namespace quenlo::script {

namespace {

// Every method answers with a promise; optional arguments reach the handler as undefined.
const char kClassSource[] = R"JS((handler) => {
  class JSFile {
    constructor(path) { this.__hostObj = handler.new(path); }
    async path() { return handler.path(this.__hostObj); }
    async open(mode) { return handler.open(this.__hostObj, mode); }
    async read(length, position) { return handler.read(this.__hostObj, length, position); }
    async shared() { return handler.shared(this.__hostObj); }
    async write(data, position) { return handler.write(this.__hostObj, data, position); }
    async flush() { return handler.flush(this.__hostObj); }
    async size() { return handler.size(this.__hostObj); }
    async exist() { return handler.exist(this.__hostObj); }
    async close() { return handler.close(this.__hostObj); }
    async move(npath) { return handler.move(this.__hostObj, npath); }
    async copy(npath) { return handler.copy(this.__hostObj, npath); }
    async delete() { return handler.delete(this.__hostObj); }
  }
  globalThis.JSFile = JSFile;
})JS";

const ScriptFile& fileArgument(const base::Value& value) {
    auto file = asScriptFile(value);
    if (!file) throwScriptError(QStringLiteral("TypeError: not a JSFile"));
    return *file;
}

QString resolve(const ScriptFile& file) {
    return ensureFilesRoot(file, workerFilesBase());
}

// Runs a disk step whose failure the script never sees: logged, then the fallback answers.
template <class Step>
base::Value logged(base::Value fallback, Step step) {
    try {
        return step();
    } catch (...) {
        base::logError(base::describeCurrentException());
        return fallback;
    }
}

[[noreturn]] void fail(const QFile& file, const char* what) {
    throwScriptError(QStringLiteral("FileSystemException: %1 failed, path = '%2' (%3)")
                         .arg(what, file.fileName(), file.errorString()));
}

// Moves the handle to position unless it is absent or -1.
void seekTo(QFile& file, const base::Value& position) {
    if (position.isNone()) return;
    const std::int64_t at = integerArgument(position, "position");
    if (at == -1) return;
    if (at < 0 || !file.seek(at)) fail(file, "seek");
}

QFile& readableHandle(const ScriptFile& file) {
    QFile* handle = file.handle();
    if (!handle->isReadable()) fail(*handle, "read");
    return *handle;
}

base::Value newFile(const base::ValueList& args, const base::Value&) {
    return base::Value(
        base::HandlePtr(std::make_shared<const ScriptFile>(textArgument(args[0], "path"))));
}

base::Value path(const base::ValueList& args, const base::Value&) {
    return resolve(fileArgument(args[0]));
}

base::Value open(const base::ValueList& args, const base::Value&) {
    return openScriptFile(fileArgument(args[0]), args[1].textOr(QString()));
}

base::Value read(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    const std::int64_t length = integerArgument(args[1], "length");
    if (!args[2].isNone()) integerArgument(args[2], "position");
    if (length < 0) throwScriptError(QStringLiteral("RangeError: length must not be negative"));
    if (!file.handle()) return QByteArray();
    QFile& handle = readableHandle(file);
    seekTo(handle, args[2]);
    QByteArray bytes = handle.read(length);
    if (bytes.isEmpty() && length > 0 && handle.error() != QFileDevice::NoError)
        fail(handle, "read");
    return bytes;
}

base::Value shared(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    if (!file.handle()) return {};
    QFile& handle = readableHandle(file);
    const qint64 length = handle.size();
    // Bytes past what can still be read from the current position stay 0.
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 got = length > 0 ? handle.read(bytes.data(), length) : 0;
    if (got < 0) fail(handle, "read");
    std::memset(bytes.data() + got, 0, size_t(length - got));
    return sharedBufferMap(newSharedBuffer(std::move(bytes)));
}

base::Value write(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    if (!args[2].isNone()) integerArgument(args[2], "position");
    // Answers false after a successful write too: scripts were written against that answer.
    if (!file.handle()) return false;
    QFile& handle = *file.handle();
    seekTo(handle, args[2]);
    const base::Value& data = args[1];
    QByteArray bytes;
    if (data.isBytes())
        bytes = data.toBytes();
    else if (data.isText())
        bytes = data.toText().toUtf8();
    else if (auto buffer = asSharedBufferObject(data))
        bytes = buffer->bytes().value_or(QByteArray());
    writeScriptFile(file, bytes);
    return false;
}

base::Value flush(const base::ValueList& args, const base::Value&) {
    flushScriptFile(fileArgument(args[0]));
    return {};
}

base::Value size(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    return logged(0, [&]() -> base::Value {
        const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
        const auto info = place ? place->root.status(place->below) : std::nullopt;
        return info && S_ISREG(info->st_mode) ? base::Value(qint64(info->st_size)) : base::Value(0);
    });
}

base::Value exist(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    return logged(false, [&]() -> base::Value {
        const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
        return place && place->root.status(place->below).has_value();
    });
}

base::Value close(const base::ValueList& args, const base::Value&) {
    fileArgument(args[0]).closeHandle();
    return {};
}

base::Value remove(const base::ValueList& args, const base::Value&) {
    const ScriptFile& file = fileArgument(args[0]);
    return logged(false, [&]() -> base::Value {
        const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
        if (!place || !place->root.entryStatus(place->below)) return false;
        if (!place->root.remove(place->below)) failFileStep("delete", place->path);
        return true;
    });
}

// Move and copy: the new path resolves inside the root as well; an existing file there is
// replaced. Both ends are resolved beneath the root now, and a link is never placed where it
// would lead out (copy writes bytes, move checks the links it carries).
base::Value transfer(const base::ValueList& args, bool keepSource) {
    const ScriptFile& file = fileArgument(args[0]);
    const QString newPath = textArgument(args[1], "path");
    return logged(false, [&]() -> base::Value {
        const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
        const QString to = filesRootPath(workerFilesBase(), newPath);
        if (!place || to.isEmpty()) return false;
        const QString below = belowFilesRoot(workerFilesBase(), to);
        const auto source = place->root.status(place->below);
        if (!source || below.isEmpty()) return false;
        if (S_ISREG(source->st_mode)) {
            const bool done = keepSource ? place->root.copyFile(place->below, below)
                                         : place->root.rename(place->below, below);
            if (!done) failFileStep(keepSource ? "copy" : "move", place->path);
            return true;
        }
        if (S_ISDIR(source->st_mode) && !keepSource) {
            if (!place->root.rename(place->below, below))
                throwScriptError(QStringLiteral("cannot move the folder ") + place->path + " to " +
                                 to);
            return true;
        }
        return false;
    });
}

}  // namespace

QCoro::Task<void> installFileApi(HostEvaluator evaluate) {
    base::ValueMap handlers{
        {QStringLiteral("new"), hostHandler(1, newFile)},
        {QStringLiteral("path"), hostHandler(1, path)},
        {QStringLiteral("open"), hostHandler(2, open)},
        {QStringLiteral("read"), hostHandler(3, read)},
        {QStringLiteral("shared"), hostHandler(1, shared)},
        {QStringLiteral("write"), hostHandler(3, write)},
        {QStringLiteral("flush"), hostHandler(1, flush)},
        {QStringLiteral("size"), hostHandler(1, size)},
        {QStringLiteral("exist"), hostHandler(1, exist)},
        {QStringLiteral("close"), hostHandler(1, close)},
        {QStringLiteral("move"),
         hostHandler(2, [](const base::ValueList& args,
                           const base::Value&) { return transfer(args, false); })},
        {QStringLiteral("copy"),
         hostHandler(2, [](const base::ValueList& args,
                           const base::Value&) { return transfer(args, true); })},
        {QStringLiteral("delete"), hostHandler(1, remove)}};
    co_await installScriptClass(std::move(evaluate), QString::fromUtf8(kClassSource),
                                std::move(handlers));
}

}  // namespace quenlo::script
