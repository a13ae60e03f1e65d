#pragma once

// The `req` and `reqCancel` globals: scripts send HTTP requests through the request wrapper and
// get result maps; a body can stream into script callbacks, a JSProxyStream or a JSFile.

#include "base/value.h"
#include "script/script_host.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quenlo::script {

// What the request API needs from the site runtime, which this layer cannot reach itself: the
// test for the built-in special addresses (and addresses with a user name and password), and the
// loader that turns such an address into its text. Unset, no address is special. Both run in the
// script host worker.
struct RequestApiHooks {
    std::function<bool(const QString& url)> isSpecialAddress;
    ScriptSourceLoader loadSource;
};

// Sets `reqCancel`, then `req`, through the globalSetter: plain host functions that run in the
// script host worker and share one table of request tags there.
//
// req(url, options) answers a promise of the result map {code, headers, error, content}. Request
// failures never reject it: they fill "error" (and, without a response, code 500 and headers {}).
// It rejects only for options it cannot use: a "timeout" that is neither an integer nor a list of
// integers, "headers" that are not a map, a content-type header that is not text, or "buffer" 3
// without a "stream" map. reqCancel(tag) cancels every unfinished request started under the tag
// and forgets the tag.
QCoro::Task<void> installRequestApi(base::Value globalSetter, RequestApiHooks hooks = {});

}  // namespace quenlo::script
