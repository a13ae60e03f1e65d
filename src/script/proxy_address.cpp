#include "script/proxy_address.h"

#include "base/json.h"
#include "script/api_class.h"
#include "script/script_error.h"
#include "script/script_reference.h"

#include <QRandomGenerator>
#include <QUrl>

namespace quenlo::script {

namespace {
thread_local int t_loopbackPort = 0;

QString drawToken() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    for (int i = 0; i < 6; ++i)
        token += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(62)]);
    return token;
}

// A header value as it goes into the header segment: a list joined by ",", none for an empty
// list (the header is dropped).
std::optional<base::Value> headerSegmentValue(const base::Value& value) {
    if (!value.isList()) return value;
    const base::ValueList& items = value.toList();
    if (items.empty()) return std::nullopt;
    if (items.size() == 1) return items.front();
    QStringList texts;
    for (const base::Value& item : items)
        texts << (item.isText() ? item.toText() : base::toJsonText(item));
    return base::Value(texts.join(QLatin1Char(',')));
}

// The text form of a stype argument: a number as decimal text, a text as it is.
QString stypeText(const base::Value& value) {
    if (value.isInt()) return QString::number(value.toInt());
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isText()) return value.toText();
    throwScriptError(QStringLiteral("TypeError: js2Proxy: stype must be a number or a text"));
}
}  // namespace

const QString& proxyToken() {
    static const QString token = drawToken();
    return token;
}

void setWorkerLoopbackPort(int port) {
    t_loopbackPort = port;
}

int workerLoopbackPort() {
    return t_loopbackPort;
}

QString percentEncodeUriPart(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString buildProxyUrl(bool web, const QString& stype, const QString& siteKey, const QString& url,
                      const base::ValueMap& headers) {
    base::ValueMap segment;
    for (const auto& [name, value] : headers)
        if (auto v = headerSegmentValue(value)) segment.insert(name, std::move(*v));
    const QString header =
        segment.empty() ? QStringLiteral("_")
                        : percentEncodeUriPart(base::toJsonText(base::Value(std::move(segment))));
    const QString base =
        web ? QStringLiteral("js2p://_WEB_")
            : QStringLiteral("http://127.0.0.1:") + QString::number(workerLoopbackPort());
    return base + QStringLiteral("/jp/") + proxyToken() + u'/' + percentEncodeUriPart(stype) +
           u'/' + percentEncodeUriPart(siteKey) + u'/' + header + u'/' + percentEncodeUriPart(url);
}

base::Value js2ProxyFunction() {
    return newHostCallable(
        [](const base::ValueList& args, const base::Value&) {
            const base::ValueMap none;
            const base::Value& headers = args.size() > 4 ? args[4] : base::Value::none();
            if (!headers.isNone() && !headers.isMap())
                throwScriptError(QStringLiteral("TypeError: js2Proxy: headers must be an object"));
            return base::Value(buildProxyUrl(
                args[0].boolOr(false), stypeText(args[1]), textArgument(args[2], "site key"),
                textArgument(args[3], "url"), headers.isMap() ? headers.toMap() : none));
        },
        {4, 5, false});
}

QCoro::Task<void> installJs2Proxy(base::Value globalSetter) {
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("js2Proxy"),
                             js2ProxyFunction());
}

}  // namespace quenlo::script
