#include "runtime/site_play.h"

#include "base/app_log.h"
#include "runtime/site_records.h"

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

}  // namespace quenlo::runtime
