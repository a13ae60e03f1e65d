#pragma once

// The one way the site runtime reaches a site's script: call an exported function by name with an
// argument list. The site-call layer makes sure the script is loaded and initialised first and
// sends the call to the script host. UI worker only.

#include "base/value.h"
#include "runtime/source_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quenlo::runtime {

// Gives none when the site's script could not be loaded (nothing was called), else the reply as it
// came: a map, a JSON text of one, or anything else the script returned (none for a call that the
// host answered as failed). Fails when the request itself fails. The site pointer keeps the site
// alive for the call.
using SiteCall = std::function<QCoro::Task<std::optional<base::Value>>(
    SitePtr site, QString functionName, base::ValueList args)>;

}  // namespace quenlo::runtime
