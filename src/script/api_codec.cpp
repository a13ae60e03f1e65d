/*
 * Builds two codec objects whose encode and decode functions check the type of their argument,
 * hand the conversion to Qt's global thread pool and return a future at once. The promise links
 * the two sides: the pool job settles it, and the caller holds its future. Both codecs get their
 * shape from codecObject and differ just in the conversions passed to it.
 */
#include "script/api_codec.h"

#include "base/value_future.h"
#include "codec/gbk_codec.h"
#include "script/api_class.h"

#include <QThreadPool>

#include <functional>

namespace quenlo::script {

namespace {

using Conversion = std::function<base::Value(const base::Value&)>;

// Runs the conversion on a pool worker; the future completes from there.
base::Value convertOnWorker(base::Value input, Conversion conversion) {
    base::ValuePromise promise;
    // The job owns its input and conversion, because the call that queued it may have returned
    // before it runs.
    QThreadPool::globalInstance()->start(
        [promise, input = std::move(input), conversion = std::move(conversion)] {
            // Qt does not support exceptions leaving a pool job, so a failed conversion becomes a
            // rejection of the future.
            try {
                promise.resolve(conversion(input));
            } catch (...) {
                promise.reject(std::current_exception());
            }
        });
    return base::futureValue(promise.future());
}

base::Value codecObject(Conversion encode, Conversion decode) {
    const base::Value encodeFn =
        hostHandler(1, [encode](const base::ValueList& args, const base::Value&) {
            // Checked before queueing: a wrong type starts no job, and the script sees the message
            // as an ordinary result, not as a rejection.
            if (!args[0].isText()) return base::futureValue(base::readyFuture(kOnlySupportString));
            return convertOnWorker(args[0], encode);
        });
    const base::Value decodeFn =
        hostHandler(1, [decode](const base::ValueList& args, const base::Value&) {
            if (!args[0].isBytes())
                return base::futureValue(base::readyFuture(kOnlySupportArrayBuffer));
            return convertOnWorker(args[0], decode);
        });
    return base::ValueMap{{QStringLiteral("encode"), encodeFn},
                          {QStringLiteral("decode"), decodeFn}};
}

}  // namespace

QCoro::Task<void> installCodecApis(base::Value globalSetter) {
    // These conversions run on pool threads, possibly several at once, so the shared codec has to
    // allow concurrent calls.
    const base::Value gbk = codecObject(
        [](const base::Value& text) { return codec::GbkCodec::shared().encode(text.toText()); },
        [](const base::Value& bytes) {
            return codec::GbkCodec::shared().decode(bytes.toBytes(), true);
        });
    const base::Value utf8 =
        codecObject([](const base::Value& text) { return text.toText().toUtf8(); },
                    [](const base::Value& bytes) { return QString::fromUtf8(bytes.toBytes()); });
    co_await setScriptGlobal(globalSetter, QStringLiteral("gbk"), gbk);
    co_await setScriptGlobal(globalSetter, QStringLiteral("utf8"), utf8);
}

}  // namespace quenlo::script
