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
using base::resolveLoopbackScriptUrl;
using base::specialAddressPrefixes;
using base::splitUrlUserInfo;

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

// The address as it may be shown or logged: the password of "user:password@" replaced by "***".
QString maskedAddress(const QString& address);
// The address the person means by what they entered in a line that showed `stored` masked: the
// masked form of `stored` itself gives `stored`; an entry whose password is still the mask "***"
// for the same user as `stored` gets the stored password back (the rest of the address as
// entered), so that editing the rest of the address keeps the password. Anything else (a typed
// password, another user, no stored password) is the entry as it is.
QString unmaskedAddress(const QString& entered, const QString& stored);

// How much of an address a view lays out: a stored address may be of any length, and laying out
// megabytes of text holds the UI for minutes.
inline constexpr qsizetype kShownAddressLength = 256;
// The masked address cut to kShownAddressLength characters (never inside a surrogate pair), with
// "…" where it was cut.
QString shownAddress(const QString& address);

}  // namespace quenlo::app
