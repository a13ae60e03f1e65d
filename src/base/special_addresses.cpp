#include "base/special_addresses.h"

#include "base/errors.h"
#include "base/hidden_text.h"

namespace quenlo::base {

namespace {

// Scrambled with the default key (hidden_text.h); turned into plain text at each use.
constexpr const char* kHiddenPrefixes[] = {"IAoYMDALVWdr", "JhAfPTEaVWdr", "JhAfMCFCQGc"};
constexpr char kHiddenConfigAddress[] = "IAoYMDALVWdrCQAoIh4MHCUcBjpqEhwnKg";

}  // namespace

QString resolveLoopbackScriptUrl(const QString& address, std::optional<int> loopbackPort) {
    const QString origin = QStringLiteral("http://127.0.0.1:") +
                           (loopbackPort ? QString::number(*loopbackPort) : QStringLiteral("null"));
    if (!address.startsWith(QLatin1String("js2p:")) && !address.startsWith(origin)) return address;
    const qsizetype pieces = address.count(QLatin1Char('/')) + 1;
    QString out = address;
    out.replace(QLatin1String("js2p://_WEB_"), origin);
    if (pieces < 10) out += QStringLiteral("/.bin");
    return out;
}

namespace {
const QString kBundleScheme = QStringLiteral("assets://");
}  // namespace

QString bundleFormOfAddress(const QString& address) {
    static const QRegularExpression kServed(
        QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]{1,5}/assets/(.+?)(/\\.bin)?\\z"));
    // Most addresses are not the loopback server's: the prefix alone turns them away.
    if (!address.startsWith(QLatin1String("http://127.0.0.1:"))) return address;
    const QRegularExpressionMatch match = kServed.match(address);
    return match.hasMatch() ? kBundleScheme + match.captured(1) : address;
}

QString servedBundleAddress(const QString& address, std::optional<int> loopbackPort) {
    if (!loopbackPort || !address.startsWith(kBundleScheme) ||
        address.size() == kBundleScheme.size())
        return address;
    return QStringLiteral("http://127.0.0.1:%1/assets/").arg(*loopbackPort) +
           address.mid(kBundleScheme.size());
}

QStringList splitUrlUserInfo(const QString& address) {
    const qsizetype start = address.indexOf(QLatin1String("//"));
    if (start < 0) throw RangeError(QStringLiteral("no \"//\" in the address"));
    qsizetype from = start + 2;
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const qsizetype slash = address.indexOf(QLatin1Char('/'), from);
        if (slash < 0) throw RangeError(QStringLiteral("the address lacks a \"/\" part"));
        parts << address.mid(from, slash - from);
        from = slash + 1;
    }
    const qsizetype at = parts[0].indexOf(QLatin1Char('@'));
    if (at >= 0) parts[0] = parts[0].left(at);
    QString path = address.mid(from);
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0) path.truncate(query);
    parts << path;
    return parts;
}

const QRegularExpression& basicAuthUrlPattern() {
    static const QRegularExpression kPattern(QStringLiteral("(^https?://)([^:]+):([^@]+)@(.*)"));
    return kPattern;
}

QStringList specialAddressPrefixes() {
    QStringList out;
    for (const char* hidden : kHiddenPrefixes) out << decodeHiddenText(QString::fromLatin1(hidden));
    return out;
}

bool matchesHiddenValue(const QString& address) {
    for (const QString& prefix : specialAddressPrefixes())
        if (address.startsWith(prefix)) return true;
    return basicAuthUrlPattern().match(address).hasMatch();
}

QString builtInConfigAddress() {
    return decodeHiddenText(QString::fromLatin1(kHiddenConfigAddress));
}

}  // namespace quenlo::base
