#pragma once

#include "base/special_addresses.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace quenlo::app {

// Operations on the addresses that configurations and site scripts give. Pure functions; any
// thread.

using base::basicAuthUrlPattern;
using base::builtInConfigAddress;
using base::matchesHiddenValue;
using base::specialAddressPrefixes;
using base::splitUrlUserInfo;

// The address to open for a script address. An address that begins with "js2p:" or with
// "http://127.0.0.1:<port>" has every "js2p://_WEB_" replaced by "http://127.0.0.1:<port>" and,
// when it splits at "/" into fewer than 10 pieces, "/.bin" appended; any other address comes back
// unchanged. `loopbackPort` is the loopback server's port, none before it is bound (the address
// then carries "null" in its place).
QString resolveLoopbackScriptUrl(const QString& address, std::optional<int> loopbackPort);

// Helpers of the configuration parser: a site with key `siteKey` is the site named `key`; the
// push agent site has the key "push_agent"; an ad pattern compiles to a regular expression
// (throws FormatError when the text is not a valid pattern).
inline bool sameSiteKey(const QString& siteKey, const QString& key) {
    return siteKey == key;
}
inline bool isPushAgentSite(const QString& siteKey) {
    return siteKey == QLatin1String("push_agent");
}
QRegularExpression compileAdPattern(const QString& text);

}  // namespace quenlo::app
