/*
 * Turns a poem service's JSON reply into a record and keeps it as the start word setting.
 * fetchStartPoem awaits fetchPoem, which reads the address from the settings, sends the request
 * and hands the parsed map to PoemRecord::fromJson; toJson then gives the text to store.
 */
#include "app/shell/poem_record.h"

#include "app/app_errors.h"
#include "app/settings_store.h"
#include "base/json.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace quenlo::app {

namespace {

// {"author": null} and {} both give none, while {"author": 5} throws and names the member.
std::optional<QString> memberText(const base::ValueMap& map, const QString& name) {
    const base::Value* member = map.find(name);
    if (member == nullptr || member->isNone()) return std::nullopt;
    if (!member->isText())
        throw TypeError(QStringLiteral("PoemRecord: \"%1\" is not a text").arg(name));
    return member->toText();
}

base::Value textOrNull(const std::optional<QString>& text) {
    return text ? base::Value(*text) : base::Value();
}

}  // namespace

// The values are matched to the fields by position and share one type, so this order must follow
// the struct's.
PoemRecord PoemRecord::fromJson(const base::ValueMap& map) {
    return {memberText(map, QStringLiteral("content")), memberText(map, QStringLiteral("author")),
            memberText(map, QStringLiteral("category"))};
}

base::ValueMap PoemRecord::toJson() const {
    base::ValueMap map;
    map.insert(QStringLiteral("content"), textOrNull(content));
    map.insert(QStringLiteral("author"), textOrNull(author));
    map.insert(QStringLiteral("category"), textOrNull(category));
    return map;
}

QCoro::Task<std::optional<PoemRecord>> fetchPoem(SettingsStore& settings,
                                                 QNetworkAccessManager& network) {
    QString base = co_await settings.readSetting(SettingKey::PoemServiceUrl, QString());
    base = base.trimmed();
    if (base.isEmpty()) co_return std::nullopt;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QUrl url(base + QStringLiteral("/all"));
    if (!url.isValid()) co_return std::nullopt;

    QPointer<QNetworkReply> reply = network.get(QNetworkRequest(url));
    co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply) co_return std::nullopt;
    // Deferred deletion comes before the returns below, so they need no clean-up of their own, and
    // the body can still be read.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) co_return std::nullopt;
    base::Value body;
    try {
        body = base::parseJson(QString::fromUtf8(reply->readAll()));
    } catch (const std::exception&) {
        co_return std::nullopt;  // a body that is no JSON is a failed request
    }
    // "null" counts as no poem, "[]" throws, and "{}" gives a record with three empty members.
    if (body.isNone()) co_return std::nullopt;
    if (!body.isMap()) throw TypeError(QStringLiteral("PoemRecord: the reply is not a map"));
    co_return PoemRecord::fromJson(body.toMap());
}

// When no poem came or fetchPoem throws, the write is not reached and the earlier start word
// stays.
QCoro::Task<void> fetchStartPoem(SettingsStore& settings, QNetworkAccessManager& network) {
    const std::optional<PoemRecord> poem = co_await fetchPoem(settings, network);
    if (!poem) co_return;
    co_await settings.writeSetting(SettingKey::StartWord,
                                   base::Value(base::toJsonText(base::Value(poem->toJson()))));
}

}  // namespace quenlo::app
