#include "runtime/site_play.h"

#include "base/app_log.h"
#include "runtime/site_records.h"

#include <QUrl>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;

QCoro::Task<ValueMap> callSitePlay(SiteCall call, SitePtr site, QString flag, QString id) {
    try {
        auto pending = call(std::move(site), QStringLiteral("play"),
                            ValueList{Value(std::move(flag)), Value(std::move(id)), ValueList{}});
        const std::optional<Value> reply = co_await std::move(pending);
        if (!reply) co_return ValueMap();
        co_return decodeReplyMap(*reply);
    } catch (...) {
        base::logError(QStringLiteral("play call failed: ") + base::describeCurrentException());
    }
    co_return ValueMap();
}

bool isNetworkPlayAddress(const QString& address) {
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("js2p") || scheme == QLatin1String("data");
}

ValueMap playReplyHeaders(const ValueMap& reply) {
    ValueMap headers;
    if (const Value& header = reply.at(QStringLiteral("header")); header.isMap())
        for (const auto& [key, value] : header.toMap()) headers.insert(key, textFormOf(value));
    return headers;
}

}  // namespace quenlo::runtime
