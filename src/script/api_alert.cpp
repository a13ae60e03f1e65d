#include "script/api_alert.h"

#include "base/app_log.h"
#include "base/json.h"
#include "base/value_future.h"
#include "script/api_class.h"
#include "script/api_console.h"
#include "script/script_error.h"

#include <utility>
#include <vector>

namespace quenlo::script {
namespace {

const QString kLinkPrefix = QStringLiteral("js:");

// An option's text: a text as it is, a missing key or another type gives the fallback.
QString optionText(const base::ValueMap& map, const char* key, const QString& fallback) {
    const base::Value* v = map.find(QString::fromLatin1(key));
    return v && v->isText() ? v->toText() : fallback;
}

std::int64_t optionInteger(const base::ValueMap& map, const char* key, std::int64_t fallback) {
    const base::Value* v = map.find(QString::fromLatin1(key));
    return v && v->isInt() ? v->toInt() : fallback;
}

// A value of an action or a link payload turned into a text: texts as they are, numbers and
// the rest in their ordinary text form; a missing key gives the fallback.
QString textFormOf(const base::ValueMap& map, const char* key, const QString& fallback) {
    const base::Value* v = map.find(QString::fromLatin1(key));
    if (!v) return fallback;
    return v->isText() ? v->toText() : scriptValueText(*v);
}

std::vector<ScriptAlertAction> alertActions(ScriptUiSink& sink, const base::ValueMap& options) {
    const base::Value* given = options.find(QStringLiteral("actions"));
    if (!given || !given->isList())
        return {ScriptAlertAction{sink.uiText("confirm", QStringLiteral("确认")), {}, {}}};
    std::vector<ScriptAlertAction> actions;
    for (const base::Value& item : given->toList()) {
        if (!item.isMap())
            throwScriptError(QStringLiteral("alertX: an action is not an object: ") +
                             scriptValueText(item));
        const base::ValueMap& action = item.toMap();
        actions.push_back({textFormOf(action, "text", QStringLiteral("close")),
                           textFormOf(action, "func", QString()),
                           textFormOf(action, "args", QString())});
    }
    return actions;
}

// A tapped link: a "js:" target calls the site function of its JSON payload; true when the
// payload asks the popup to close. Other targets are ignored.
QCoro::Task<bool> followAlertLink(ScriptUiSink* sink, ScriptSiteList list, QString siteKey,
                                  QString target) {
    try {
        if (!target.startsWith(kLinkPrefix)) co_return false;
        const base::Value payload = base::parseJson(target.mid(kLinkPrefix.size()));
        if (!payload.isMap())
            throwScriptError(QStringLiteral("alertX: a link payload is not a JSON object: ") +
                             target);
        const base::ValueMap& map = payload.toMap();
        const bool dismiss = optionInteger(map, "dismiss", 0) == 1;
        co_await sink->callSiteAction(list, siteKey, textFormOf(map, "func", QString()),
                                      textFormOf(map, "args", QString()));
        co_return dismiss;
    } catch (...) {
        base::logError(base::describeCurrentException());
    }
    co_return false;
}

QCoro::Task<void> runAlertAction(ScriptUiSink* sink, ScriptSiteList list, QString siteKey,
                                 std::vector<ScriptAlertAction> actions, int index) {
    try {
        if (index < 0 || std::size_t(index) >= actions.size())
            throwScriptError(QStringLiteral("alertX: no action ") + QString::number(index));
        const ScriptAlertAction& action = actions[std::size_t(index)];
        co_await sink->callSiteAction(list, siteKey, action.function, action.argument);
    } catch (...) {
        base::logError(base::describeCurrentException());
    }
}

}  // namespace

std::optional<ScriptSiteList> siteListForType(std::int64_t siteType) {
    static constexpr ScriptSiteList kLists[] = {ScriptSiteList::Video, ScriptSiteList::Novel,
                                                ScriptSiteList::Comic, ScriptSiteList::Fourth,
                                                ScriptSiteList::CloudDrive};
    if (siteType < 1 || siteType > 49) return std::nullopt;
    return kLists[siteType / 10];
}

QCoro::Task<QString> scriptAlert(ScriptUiSink& sink, base::Value options) {
    QString answer;
    try {
        if (!sink.hasMountedPage()) co_return answer;
        const base::ValueMap map = options.isMap() ? options.toMap() : base::ValueMap{};
        const QString siteKey = optionText(map, "skey", QString());
        const std::int64_t siteType = optionInteger(map, "stype", 0);
        if (siteType <= 0) co_return answer;
        const QString style = optionText(map, "style", QStringLiteral("toast"));
        const QString message = optionText(map, "msg", QString());
        if (message.isEmpty()) co_return answer;
        if (style == QLatin1String("toast")) {
            sink.showToast(message);
            co_return answer;
        }
        std::optional<QString> title;
        if (map.find(QStringLiteral("title"))) title = optionText(map, "title", QString());
        const std::optional<ScriptSiteList> list = siteListForType(siteType);
        if (!list || !sink.hasSite(*list, siteKey)) co_return answer;
        if (style == QLatin1String("input")) {
            answer = co_await sink.askAlertInput(std::move(title));
            co_return answer;
        }
        ScriptAlertDialog dialog;
        dialog.title = std::move(title);
        dialog.message = message;
        dialog.actions = alertActions(sink, map);
        ScriptUiSink* ui = &sink;
        const ScriptSiteList siteList = *list;
        dialog.onAction = [ui, siteList, siteKey, actions = dialog.actions](int index) {
            return runAlertAction(ui, siteList, siteKey, actions, index);
        };
        dialog.onLink = [ui, siteList, siteKey](QString target) {
            return followAlertLink(ui, siteList, siteKey, std::move(target));
        };
        co_await sink.showAlertDialog(std::move(dialog));
    } catch (...) {
        base::logError(base::describeCurrentException());
    }
    co_return answer;
}

QCoro::Task<void> installAlertX(base::Value globalSetter, ScriptUiSink& sink) {
    ScriptUiSink* ui = &sink;
    const base::Value alertX =
        uiWorkerFunction(1, 1, [ui](const base::ValueList& args, const base::Value&) {
            auto answer = [](ScriptUiSink* sink, base::Value options) -> QCoro::Task<base::Value> {
                co_return base::Value(co_await scriptAlert(*sink, std::move(options)));
            };
            return base::futureValue(base::futureOfTask(answer(ui, args[0])));
        });
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("alertX"), alertX);
}

}  // namespace quenlo::script
