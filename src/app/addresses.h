#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlo::app {

// Operations on the addresses that configurations and site scripts give. Pure functions; any
// thread.

// The address to open for a script address. An address that begins with "js2p:" or with
// "http://127.0.0.1:<port>" has every "js2p://_WEB_" replaced by "http://127.0.0.1:<port>" and,
// when it splits at "/" into fewer than 10 pieces, "/.bin" appended; any other address comes back
// unchanged. `loopbackPort` is the loopback server's port, none before it is bound (the address
// then carries "null" in its place).
QString resolveLoopbackScriptUrl(const QString& address, std::optional<int> loopbackPort);

// The five parts of a repository address scheme://token@host/owner/repository/ref/path: the
// user-info (the whole authority when it holds no "@"), owner, repository, ref, and the path cut
// at the first "?". Throws RangeError when a part's "/" is missing.
QStringList splitUrlUserInfo(const QString& address);

// "(^https?://)([^:]+):([^@]+)@(.*)": scheme with "//", user, password, the rest.
const QRegularExpression& basicAuthUrlPattern();

// True when the address needs one of the special loaders: it begins with the asset prefix or one
// of the two repository prefixes (built-in hidden texts, tested in that order) or it carries basic
// credentials (basicAuthUrlPattern). Never fails.
bool matchesHiddenValue(const QString& address);

// The three special prefixes, in the order matchesHiddenValue tests them: assets, repository
// service A, repository service B.
QStringList specialAddressPrefixes();

// The built-in configuration address (the default of the setting `api_url`).
QString builtInConfigAddress();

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

}  // namespace quenlo::app
