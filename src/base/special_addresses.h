#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quenlo::base {

// The special addresses that the configuration and script loaders admit, and the built-in
// configuration address. Pure functions; any thread.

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
