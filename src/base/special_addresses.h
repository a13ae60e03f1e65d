#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlo::base {

// The special addresses that the configuration and script loaders admit, and the built-in
// configuration address. Pure functions; any thread.

// The address to open for a script address. An address that begins with "js2p:" or with
// "http://127.0.0.1:<port>" has every "js2p://_WEB_" replaced by "http://127.0.0.1:<port>" and,
// when it splits at "/" into fewer than 10 pieces, "/.bin" appended; any other address comes back
// unchanged. `loopbackPort` is the loopback server's port, none before it is bound (the address
// then carries "null" in its place).
QString resolveLoopbackScriptUrl(const QString& address, std::optional<int> loopbackPort);

// The bundle's own form of an address at which the loopback server serves a bundle file:
// "http://127.0.0.1:<port>/assets/<path>", of any port, is "assets://<path>" (a trailing "/.bin"
// dropped, as the server drops it); any other address comes back unchanged. What is kept across
// runs (a record's cover) is kept in this form: the server is bound to another port each run.
QString bundleFormOfAddress(const QString& address);
// The address at which the loopback server serves a bundle file now: "assets://<path>" gives
// "http://127.0.0.1:<port>/assets/<path>"; any other address, and any address before the server
// is bound (no port), comes back unchanged.
QString servedBundleAddress(const QString& address, std::optional<int> loopbackPort);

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

}  // namespace quenlo::base
