#include "script/api_proxy_stream.h"

#include "script/api_console.h"
#include "script/script_error.h"
#include "script/script_proxy_stream.h"
#include "script/script_shared_buffer.h"

namespace quenlo::script {

namespace {

// Its methods answer at once with what the handler gives.
const char kClassSource[] = R"JS((handler) => {
  class JSProxyStream {
    constructor() { this.__hostObj = handler.new(); }
    head(code, headers) { return handler.head(this.__hostObj, code, headers); }
    write(data) { return handler.write(this.__hostObj, data); }
    done() { return handler.done(this.__hostObj); }
    error(error) { return handler.error(this.__hostObj, error); }
  }
  globalThis.JSProxyStream = JSProxyStream;
})JS";

const ScriptProxyStream& streamArgument(const base::Value& value) {
    auto stream = asProxyStream(value);
    if (!stream) throwScriptError(QStringLiteral("TypeError: not a JSProxyStream"));
    return *stream;
}

base::Value headerValue(const base::Value& value) {
    if (!value.isList()) return scriptValueText(value);
    base::ValueList texts;
    for (const auto& item : value.toList()) texts.push_back(scriptValueText(item));
    return texts;
}

base::Value newStream(const base::ValueList&, const base::Value&) {
    return base::Value(base::HandlePtr(std::make_shared<const ScriptProxyStream>()));
}

base::Value head(const base::ValueList& args, const base::Value&) {
    const ScriptProxyStream& stream = streamArgument(args[0]);
    const std::int64_t code = integerArgument(args[1], "code");
    if (!args[2].isMap()) throwScriptError(QStringLiteral("TypeError: headers must be an object"));
    base::ValueMap headers;
    for (const auto& [key, value] : args[2].toMap()) headers.insert(key, headerValue(value));
    stream.head(int(code), std::move(headers));
    return 1;
}

base::Value write(const base::ValueList& args, const base::Value&) {
    const ScriptProxyStream& stream = streamArgument(args[0]);
    const base::Value& data = args[1];
    if (stream.isClosed()) return int(ScriptProxyStream::WriteAnswer::Closed);
    // A paused stream leaves the chunk with the script, which writes it again later.
    if (stream.isPaused()) return int(ScriptProxyStream::WriteAnswer::Paused);
    QByteArray bytes;
    if (auto buffer = asSharedBuffer(data); buffer && data.isMap()) {
        bytes = buffer->bytes().value_or(QByteArray());
    } else if (data.isBytes()) {
        bytes = data.toBytes();
    } else {
        throwScriptError(
            QStringLiteral("TypeError: write takes an ArrayBuffer or a shared buffer"));
    }
    return int(stream.write(std::move(bytes)));
}

base::Value done(const base::ValueList& args, const base::Value&) {
    streamArgument(args[0]).close();
    return 1;
}

}  // namespace

QCoro::Task<void> installProxyStreamApi(HostEvaluator evaluate) {
    base::ValueMap handlers{{QStringLiteral("new"), hostHandler(0, newStream)},
                            {QStringLiteral("head"), hostHandler(3, head)},
                            {QStringLiteral("write"), hostHandler(2, write)},
                            {QStringLiteral("done"), hostHandler(1, done)},
                            {QStringLiteral("error"), hostHandler(2, done)}};
    co_await installScriptClass(std::move(evaluate), QString::fromUtf8(kClassSource),
                                std::move(handlers));
}

}  // namespace quenlo::script
