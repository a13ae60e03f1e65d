#pragma once

// Addresses of the loopback proxy route: the process's proxy token, the loopback port of the
// script host worker and `js2Proxy`, which builds the addresses that the route answers.

#include "base/value.h"

#include <QCoroTask>
#include <QString>

namespace quenlo::script {

// The six letters (A-Z, a-z, 0-9) of the uuid segment of every proxy address. Drawn once per
// process from the system's random source; the proxy route answers 403 to any other, so only
// addresses that this process handed out drive a site's proxy. Any thread.
const QString& proxyToken();

// The loopback port of the calling worker: set by the loopback server when it binds (on the
// script host worker), 0 before and on every other worker.
void setWorkerLoopbackPort(int port);
int workerLoopbackPort();

// The proxy address for a script: "js2p://_WEB_" when web is true, else
// "http://127.0.0.1:<this worker's port>", then "/jp/<token>/<stype>/<site>/<header>/<url>".
// stype and the site key are percent-encoded as URI components (the route decodes them), so a key
// holding "/" or "%" stays one segment. The header segment is "_" for no headers, else the
// percent-encoded JSON of the map: a list value becomes its values joined by ",", an empty list
// drops its header, any other value stays. The url is percent-encoded.
QString buildProxyUrl(bool web, const QString& stype, const QString& siteKey, const QString& url,
                      const base::ValueMap& headers);

// encodeURIComponent: every character but A-Z a-z 0-9 - _ . ! ~ * ' ( ) percent-encoded as UTF-8.
QString percentEncodeUriPart(const QString& text);

// js2Proxy(web, stype, siteKey, url, headers): a plain host function (it runs in the script
// host worker, next to the port it reads). Throws a TypeError into the script on bad arguments.
base::Value js2ProxyFunction();
// Sets the global js2Proxy through the globalSetter; UI worker.
QCoro::Task<void> installJs2Proxy(base::Value globalSetter);

}  // namespace quenlo::script
