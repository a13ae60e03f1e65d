#include "script/api_small.h"

#include "base/app_log.h"
#include "base/value_future.h"
#include "platform/platform_kind.h"
#include "script/api_class.h"
#include "script/cross_worker.h"
#include "script/script_error.h"

#include <QSysInfo>

namespace quenlo::script {

namespace {

QString platformName(platform::PlatformKind kind) {
    switch (kind) {
        case platform::PlatformKind::Windows:
            return QStringLiteral("windows");
        case platform::PlatformKind::Fuchsia:
            return QStringLiteral("fuchsia");
        case platform::PlatformKind::MacOS:
            return QStringLiteral("macos");
        case platform::PlatformKind::Linux:
            return QStringLiteral("linux");
        case platform::PlatformKind::IOS:
            return QStringLiteral("ios");
        case platform::PlatformKind::Android:
            return QStringLiteral("android");
    }
    return QStringLiteral("unknown");
}

// Resumes on this worker's loop, never inside the engine call that started the task.
QCoro::Task<void> leaveEngineCall() {
    base::ValuePromise hop;
    base::Mailbox::current()->post([hop] { hop.resolve(base::Value()); });
    co_await hop.future();
}

// Settles `answer` with the evaluated value (undefined on any failure, which is logged).
QCoro::Task<void> evaluateFurtherScript(ScriptSourceLoader loader, base::ValueList args,
                                        base::ValuePromise answer) {
    base::Value result;
    try {
        co_await leaveEngineCall();
        const QString address = args.size() > 0 ? args[0].textOr(QString()) : QString();
        const QString text = co_await loader(address);
        if (ScriptRuntime* runtime = currentHostRuntime()) {
            std::optional<QString> unitName;
            if (args.size() > 1 && args[1].isText()) unitName = args[1].toText();
            const bool module = args.size() > 2 && args[2].boolOr(false);
            result = runtime->evaluateScript(text, module ? 1 : 0, unitName);
            if (auto future = base::asFuture(result)) result = co_await *future;
        }
    } catch (...) {
        base::logError(base::describeCurrentException());
        releaseAllIn(result);
        result = base::Value();
    }
    // Resolving posts the settling of the script's promise, which takes its own references from
    // the value; the host's hold on them ends in the task posted after it.
    answer.resolve(result);
    base::Mailbox::current()->post([result] { releaseAllIn(result); });
}

QCoro::Task<base::Value> openAddress(ScriptUiSink* sink, QString text) {
    const QUrl address(text, QUrl::StrictMode);
    if (text.isEmpty() || !address.isValid() || address.scheme().isEmpty())
        throwScriptError(QStringLiteral("FormatError: not an address: ") + text);
    const QString scheme = address.scheme().toLower();
    // A web address opens at once; anything else (files, other programs' schemes) only with the
    // user's consent.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (!co_await sink->confirmOpenAddress(address)) co_return false;
    }
    co_return sink->launchAddress(address);
}

}  // namespace

QCoro::Task<void> installEvalX(base::Value globalSetter, ScriptSourceLoader loader) {
    const base::Value evalX = newHostCallable(
        [loader](const base::ValueList& args, const base::Value&) {
            base::ValuePromise answer;
            evaluateFurtherScript(loader, args, answer);
            return base::futureValue(answer.future());
        },
        {0, 3, false});
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("evalX"), evalX);
}

QCoro::Task<void> installVerX(base::Value globalSetter) {
    const base::Value verX = hostHandler(0, [](const base::ValueList&, const base::Value&) {
        return base::Value(
            base::ValueMap{{QStringLiteral("ver"), QString::fromLatin1(kScriptApiVersion)},
                           {QStringLiteral("os"), platformName(platform::currentPlatformKind())},
                           {QStringLiteral("os_ver"), QSysInfo::kernelVersion()}});
    });
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("verX"), verX);
}

QCoro::Task<void> installClipboardApi(base::Value globalSetter, ScriptUiSink& sink) {
    ScriptUiSink* ui = &sink;
    const base::Value get = uiWorkerFunction(
        0, 0, [ui](const base::ValueList&, const base::Value&) { return ui->clipboardText(); });
    const base::Value set =
        uiWorkerFunction(0, 1, [ui](const base::ValueList& args, const base::Value&) {
            const base::Value& text = args.empty() ? base::Value::none() : args[0];
            if (!text.isNone()) ui->setClipboardText(textArgument(text, "text"));
            return base::Value();
        });
    base::ValueMap clipboard{{QStringLiteral("get"), get}, {QStringLiteral("set"), set}};
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("clipboard"),
                             std::move(clipboard));
}

QCoro::Task<void> installOpenUrl(base::Value globalSetter, ScriptUiSink& sink) {
    ScriptUiSink* ui = &sink;
    const base::Value openUrl =
        uiWorkerFunction(1, 1, [ui](const base::ValueList& args, const base::Value&) {
            const QString text = textArgument(args[0], "address");
            return base::futureValue(base::futureOfTask(openAddress(ui, text)));
        });
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("openUrl"), openUrl);
}

void answerAssetRequest(ScriptUiSink& sink, const base::Value& message) {
    if (!message.isList() || message.toList().size() != 3) return;
    const auto& parts = message.toList();
    const base::SendPortPtr reply = base::asSendPort(parts[0]);
    if (!reply) return;
    const QString path = parts[1].textOr(QString());
    base::Value answer;
    try {
        if (parts[2].intOr(1) == 0)
            answer = sink.assetText(path).value_or(QString());
        else
            answer = sink.assetBytes(path).value_or(QByteArray());
    } catch (...) {
        base::logError(base::describeCurrentException());
        answer = parts[2].intOr(1) == 0 ? base::Value(QString()) : base::Value(QByteArray());
    }
    reply->send(std::move(answer));
}

std::unique_ptr<base::ReceivePort> openAssetPort(ScriptUiSink& sink) {
    ScriptUiSink* ui = &sink;
    return std::make_unique<base::ReceivePort>(
        [ui](const base::Value& message) { answerAssetRequest(*ui, message); });
}

}  // namespace quenlo::script
