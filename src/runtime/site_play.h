#pragma once

// The one "play" call of the detail pages: the play data of one episode or chapter. UI worker.

#include "base/value.h"
#include "runtime/site_call.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace quenlo::runtime {

// Calls the site's "play" with [flag, id, []] and gives the reply map: the map itself or the map
// a JSON text holds. The empty map when the script cannot be loaded or anything fails (logged
// at error level); never fails.
QCoro::Task<base::ValueMap> callSitePlay(SiteCall call, SitePtr site, QString flag, QString id);

// The request headers of a play reply: its "header" map with every value in its text form; empty
// when there is no such map.
base::ValueMap playReplyHeaders(const base::ValueMap& reply);

// Whether an address from a site may be played: its scheme is http, https, data or js2p (the
// script proxy, served by the loopback server). No local file or other protocol: a site never
// makes the player open a file of this machine.
bool isNetworkPlayAddress(const QString& address);

}  // namespace quenlo::runtime
