#include "runtime/source_loaders.h"

#include "base/app_log.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/special_addresses.h"
#include "base/text_bytes.h"
#include "base/value_future.h"
#include "base/worker_mailbox.h"
#include "platform/platform_kind.h"
#include "runtime/config_document.h"
#include "runtime/script_host_client.h"
#include "script/request_wrapper.h"
#include "script/script_host.h"
#include "script/script_ui_sink.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

namespace quenlo::runtime {

using base::logError;

namespace {

const QString kAssetScheme = QStringLiteral("assets://");
const QString kAssetPathPrefix = QStringLiteral("asset/");
const QString kBasicProbeTag = QStringLiteral("basic/");
// Per-service tags of the probed repository keys.
const QString kServiceATag = QStringLiteral("gh");
const QString kServiceBTag = QStringLiteral("ge");

enum class Branch { Asset, RepoA, RepoB, BasicAuth, Plain, None };

bool isPlainHttpAddress(const QString& address) {
    return address.startsWith(QLatin1String("http://")) ||
           address.startsWith(QLatin1String("https://"));
}

// The loader branch of an address, in the order the prefixes are tested.
Branch branchOf(const QString& address) {
    const QStringList prefixes = base::specialAddressPrefixes();
    if (address.startsWith(prefixes[0])) return Branch::Asset;
    if (address.startsWith(prefixes[1])) return Branch::RepoA;
    if (address.startsWith(prefixes[2])) return Branch::RepoB;
    if (base::basicAuthUrlPattern().match(address).hasMatch()) return Branch::BasicAuth;
    if (isPlainHttpAddress(address)) return Branch::Plain;
    return Branch::None;
}

QString utf8Lenient(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);  // malformed sequences become U+FFFD
}

// A user-info part percent-decoded; a bad sequence fails the load.
QString percentDecodeStrict(const QString& text) {
    std::optional<QString> decoded = base::percentDecodeComponent(text);
    if (!decoded)
        throw base::FormatError(QStringLiteral("bad percent sequence in the credentials"));
    return *decoded;
}

QString basicHeader(const QString& user, const QString& password) {
    return QStringLiteral("Basic ") +
           QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
}

// Credentials in clear go only where nobody else can read them: over https, or to this machine.
bool mayCarryCredentials(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

script::RequestOptions bytesOptions(script::RequestHeaders headers, bool anyStatus,
                                    int stallTimeoutMs) {
    script::RequestOptions options;
    options.headers = std::move(headers);
    options.responseType = script::ResponseType::Bytes;
    options.receiveTimeoutMs = stallTimeoutMs;
    options.maxBodyBytes = kMaxSourceBytes;
    if (anyStatus) options.validateStatus = [](int) { return true; };
    return options;
}

// Why a load failed, for the log: the address masked, the status when an answer came, the error.
QString loadFailure(const QString& url) {
    QString status = QStringLiteral("no status");
    try {
        throw;
    } catch (const script::RequestError& e) {
        if (e.response()) status = QStringLiteral("status %1").arg(e.response()->statusCode);
    } catch (...) {
    }
    return QStringLiteral("load of %1 failed (%2): %3")
        .arg(maskedSourceAddressForLog(url), status, base::describeCurrentException());
}

// Keeps why a load failed where the caller asked for it.
void note(QString* why, const QString& reason) {
    if (why) *why = reason;
}

// GET the address as bytes; the response, or none on a failed request (logged, and noted in
// `why`).
QCoro::Task<std::optional<script::HttpResponse>> fetch(QString url, script::RequestHeaders headers,
                                                       bool anyStatus, int stallTimeoutMs,
                                                       QString* why = nullptr) {
    try {
        script::RequestResult result = co_await script::requestWithOptions(
            url, script::ResultKind::Response, std::nullopt, std::nullopt,
            bytesOptions(std::move(headers), anyStatus, stallTimeoutMs));
        co_return std::get<script::HttpResponse>(std::move(result));
    } catch (...) {
        // What a server or an address does wrong is a warning: nothing of ours failed.
        const QString failure = loadFailure(url);
        base::logWarning(failure);
        note(why, failure);
    }
    co_return std::nullopt;
}

QByteArray bodyBytes(const script::HttpResponse& response) {
    if (response.data.isBytes()) return response.data.toBytes();
    if (response.data.isText()) return response.data.toText().toUtf8();
    return {};
}

// The body of an answer; an empty one is noted in `why` with the answer's status.
QByteArray documentOf(const script::HttpResponse& response, QString* why) {
    QByteArray body = bodyBytes(response);
    if (body.isEmpty())
        note(why, QStringLiteral("the server answered status %1 with an empty document")
                      .arg(response.statusCode));
    return body;
}

}  // namespace

SourceLoaders::SourceLoaders(SourceLoaderSetup setup) : m_setup(std::move(setup)) {}

bool SourceLoaders::probedHere(const QString& key) {
    std::lock_guard lock(m_mutex);
    return m_probed[QThread::currentThread()].contains(key);
}

void SourceLoaders::rememberProbed(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_probed[QThread::currentThread()] << key;
}

QCoro::Task<QString> SourceLoaders::loadConfigText(QString address) {
    co_return utf8Lenient(co_await loadSpecial(std::move(address), true));
}

QCoro::Task<ConfigText> SourceLoaders::loadConfigDocument(QString address) {
    ConfigText loaded;
    loaded.text = utf8Lenient(co_await loadSpecial(std::move(address), true, &loaded.failure));
    co_return loaded;
}

QCoro::Task<QByteArray> SourceLoaders::loadSpecialBytes(QString address) {
    co_return co_await loadSpecial(std::move(address), false);
}

QCoro::Task<QByteArray> SourceLoaders::loadSpecial(QString address, bool text, QString* why) {
    try {
        switch (branchOf(address)) {
            case Branch::Asset:
                co_return co_await loadAsset(address.replace(kAssetScheme, kAssetPathPrefix), text,
                                             why);
            case Branch::RepoA:
                co_return co_await loadRepo(Service::A, address, why);
            case Branch::RepoB:
                co_return co_await loadRepo(Service::B, address, why);
            case Branch::BasicAuth:
                co_return co_await loadBasicAuth(address, why);
            case Branch::Plain:
                co_return co_await loadPlain(address, why);
            case Branch::None:
                logError(QStringLiteral("no loader takes the address"));
                note(why, QStringLiteral("no loader takes the address"));
                break;
        }
    } catch (...) {
        logError(base::describeCurrentException());
        note(why, base::describeCurrentException());
    }
    co_return QByteArray();
}

QCoro::Task<QString> SourceLoaders::loadAssetText(QString path) {
    co_return utf8Lenient(co_await loadAsset(std::move(path), true));
}

QCoro::Task<QByteArray> SourceLoaders::loadAssetBytes(QString path) {
    co_return co_await loadAsset(std::move(path), false);
}

QByteArray SourceLoaders::readBundleFile(const QString& path) const {
    const QString file = bundleFilePath(m_setup.bundleFolder, path);
    if (file.isEmpty()) return {};
    QFile bundled(file);
    if (!bundled.open(QIODevice::ReadOnly)) return {};
    return bundled.read(kMaxSourceBytes + 1);  // one byte past the bound is enough to refuse it
}

QString bundleFilePath(const QString& folder, const QString& path) {
    // Only the desktop build keeps its bundle in a folder beside the executable.
    const auto kind = platform::currentPlatformKind();
    if (kind != platform::PlatformKind::Linux && kind != platform::PlatformKind::Windows) return {};
    const QString root =
        folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets")
                         : folder;
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment != QLatin1String(".") && segment != QLatin1String("..")) segments << segment;
    if (segments.isEmpty()) return {};
    return root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QCoro::Task<QByteArray> SourceLoaders::loadAsset(QString path, bool text, QString* why) {
    QByteArray result;
    try {
        if (const base::SendPortPtr assetPort = script::currentHostAssetPort()) {
            // The script host asks the UI worker, which owns the bundle.
            base::ValuePromise answer;
            base::ReceivePort reply(
                [answer](const base::Value& message) { answer.resolve(message); });
            base::ValueList request;
            request.push_back(reply.sendPortValue());
            request.push_back(path);
            request.push_back(base::Value(text ? 0 : 1));
            const bool sent = assetPort->send(base::Value(std::move(request)));
            if (sent) {
                const base::Value message = co_await answer.future();
                if (message.isText()) result = message.toText().toUtf8();
                if (message.isBytes()) result = message.toBytes();
            }
            reply.close();
        } else if (m_setup.bundle) {
            const auto found =
                text ? std::optional<QByteArray>(
                           m_setup.bundle->assetText(path).value_or(QString()).toUtf8())
                     : m_setup.bundle->assetBytes(path);
            if (found) result = *found;
        }
    } catch (...) {
        logError(base::describeCurrentException());
        result.clear();
    }
    if (result.isEmpty()) result = readBundleFile(path);
    if (result.size() > kMaxSourceBytes) {
        const QString failure =
            QStringLiteral("asset larger than %1 bytes: %2").arg(kMaxSourceBytes).arg(path);
        logError(failure);
        note(why, failure);
        result.clear();
    } else if (result.isEmpty()) {
        logError(QStringLiteral("asset not found: ") + path);
        note(why, QStringLiteral("asset not found: ") + path);
    }
    co_return result;
}

QCoro::Task<QString> SourceLoaders::loadBasicAuthText(QString address) {
    co_return utf8Lenient(co_await loadBasicAuth(std::move(address)));
}

QCoro::Task<QByteArray> SourceLoaders::loadBasicAuthBytes(QString address) {
    co_return co_await loadBasicAuth(std::move(address));
}

QCoro::Task<QByteArray> SourceLoaders::loadBasicAuth(QString address, QString* why) {
    try {
        const auto match = base::basicAuthUrlPattern().match(address);
        if (!match.hasMatch()) throw base::FormatError(QStringLiteral("not a basic-auth address"));
        const QString bare = match.captured(1) + match.captured(4);
        if (!mayCarryCredentials(QUrl(bare))) {
            const QString failure = QStringLiteral(
                                        "basic-auth credentials are sent only over "
                                        "https or to this machine: ") +
                                    script::maskedAddressForLog(bare);
            logError(failure);
            note(why, failure);
            co_return QByteArray();
        }
        if (!co_await probeBasicAuthOrigin(bare, why)) co_return QByteArray();
        const QString user = percentDecodeStrict(match.captured(2));
        const QString password = percentDecodeStrict(match.captured(3));
        script::RequestHeaders headers;
        headers.emplace_back(QStringLiteral("authorization"), basicHeader(user, password));
        const auto response =
            co_await fetch(bare, std::move(headers), false, m_setup.stallTimeoutMs, why);
        if (response) co_return documentOf(*response, why);
    } catch (...) {
        logError(base::describeCurrentException());
        note(why, base::describeCurrentException());
    }
    co_return QByteArray();
}

QCoro::Task<bool> SourceLoaders::probeBasicAuthOrigin(QString address, QString* why) {
    const QUrl url(address);
    const QString key = kBasicProbeTag + url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                      QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                             .toString();
    if (probedHere(key)) co_return true;
    script::RequestHeaders headers;
    headers.emplace_back(QStringLiteral("authorization"),
                         basicHeader(base::randomAlphanumeric(8), base::randomAlphanumeric(16)));
    const auto response =
        co_await fetch(address, std::move(headers), true, m_setup.stallTimeoutMs, why);
    if (!response) co_return false;
    if (response->statusCode != 401) {
        note(why, QStringLiteral("the server answered status %1 without asking for credentials; "
                                 "they are not sent")
                      .arg(response->statusCode));
        co_return false;
    }
    rememberProbed(key);
    co_return true;
}

QCoro::Task<QString> SourceLoaders::loadRepoContentsWithBearer(QString address) {
    co_return utf8Lenient(co_await loadRepo(Service::A, std::move(address)));
}

QCoro::Task<QByteArray> SourceLoaders::loadRepoBytesWithBearer(QString address) {
    co_return co_await loadRepo(Service::A, std::move(address));
}

QCoro::Task<QString> SourceLoaders::loadRepoContentsWithToken(QString address) {
    co_return utf8Lenient(co_await loadRepo(Service::B, std::move(address)));
}

QCoro::Task<QByteArray> SourceLoaders::loadRepoBytesWithToken(QString address) {
    co_return co_await loadRepo(Service::B, std::move(address));
}

QCoro::Task<bool> SourceLoaders::probeRepoWithBearer(QStringList parts) {
    co_return co_await probeRepo(Service::A, std::move(parts));
}

QCoro::Task<bool> SourceLoaders::probeRepoWithToken(QStringList parts) {
    co_return co_await probeRepo(Service::B, std::move(parts));
}

namespace {

// The contents address of a split repository address, without credentials.
QString contentsAddress(const QString& root, const QStringList& parts) {
    return root + QStringLiteral("/repos/") + parts[1] + QLatin1Char('/') + parts[2] +
           QStringLiteral("/contents/") + parts[4];
}

}  // namespace

QCoro::Task<bool> SourceLoaders::probeRepo(Service service, QStringList parts) {
    if (parts.size() != 5) co_return false;
    const QString key = (service == Service::A ? kServiceATag : kServiceBTag) + QLatin1Char('/') +
                        parts[1] + QLatin1Char('/') + parts[2];
    if (probedHere(key)) co_return true;
    const QString root = service == Service::A ? m_setup.repoApiRootA : m_setup.repoApiRootB;
    script::RequestHeaders headers;
    if (service == Service::A)
        headers.emplace_back(QStringLiteral("Accept"), QString::fromLatin1(kRepoServiceAAccept));
    const auto response =
        co_await fetch(contentsAddress(root, parts) + QStringLiteral("?ref=") + parts[3], headers,
                       true, m_setup.stallTimeoutMs);
    if (!response || response->statusCode != 404) co_return false;
    rememberProbed(key);
    co_return true;
}

QCoro::Task<QByteArray> SourceLoaders::loadRepo(Service service, QString address, QString* why) {
    try {
        const QStringList parts = base::splitUrlUserInfo(address);
        if (!co_await probeRepo(service, parts)) {
            const QString failure =
                QStringLiteral("the repository is public or did not answer; its token is not sent");
            logError(failure);
            note(why, failure);
            co_return QByteArray();
        }
        const QString& token = parts[0];
        QString url;
        script::RequestHeaders headers;
        if (service == Service::A) {
            url = contentsAddress(m_setup.repoApiRootA, parts) + QStringLiteral("?ref=") + parts[3];
            headers.emplace_back(QStringLiteral("Accept"),
                                 QString::fromLatin1(kRepoServiceAAccept));
            headers.emplace_back(QStringLiteral("Authorization"),
                                 QStringLiteral("Bearer ") + token);
        } else {
            url = contentsAddress(m_setup.repoApiRootB, parts) + QStringLiteral("?access_token=") +
                  token + QStringLiteral("&ref=") + parts[3];
        }
        const auto response = co_await fetch(url, headers, false, m_setup.stallTimeoutMs, why);
        if (!response) co_return QByteArray();
        const base::Value answer = base::parseJson(bodyBytes(*response));
        if (!answer.isMap() || !answer.toMap().find(QStringLiteral("content")) ||
            !answer[QStringLiteral("content")].isText())
            throw base::FormatError(QStringLiteral("the repository answer holds no content"));
        QByteArray content = answer[QStringLiteral("content")].toText().toLatin1();
        if (service == Service::A) content.replace('\n', QByteArray());
        const auto decoded =
            QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            throw base::FormatError(QStringLiteral("the repository content is not base64"));
        if (decoded.decoded.isEmpty()) note(why, QStringLiteral("the repository file is empty"));
        co_return *decoded;
    } catch (...) {
        logError(base::describeCurrentException());
        note(why, base::describeCurrentException());
    }
    co_return QByteArray();
}

QCoro::Task<QByteArray> SourceLoaders::loadPlain(QString address, QString* why) {
    const auto response = co_await fetch(std::move(address), script::RequestHeaders(), false,
                                         m_setup.stallTimeoutMs, why);
    co_return response ? documentOf(*response, why) : QByteArray();
}

QCoro::Task<QString> SourceLoaders::loadScriptSource(QString address) {
    if (address.startsWith(QLatin1String("//bb")) || address.startsWith(QLatin1String("//bc")))
        co_return address;
    if (!isAdmittedSourceAddress(address)) co_return QString();
    try {
        const QByteArray bytes = co_await loadSpecial(address, false);
        if (bytes.isEmpty()) co_return QString();
        co_return base::decodeScriptBytes(bytes);
    } catch (...) {
        logError(base::describeCurrentException());
    }
    co_return QString();
}

std::function<QCoro::Task<QString>(QString)> SourceLoaders::scriptSourceLoader() {
    return [this](QString address) { return loadScriptSource(std::move(address)); };
}

ConfigDocumentSource SourceLoaders::configDocumentSource(SettingsAccess& settings) {
    SettingsAccess* store = &settings;
    return ConfigDocumentSource{
        [store]() { return readConfigAddress(*store); },
        &isAdmittedSourceAddress,
        [this](QString address) { return loadConfigDocument(std::move(address)); },
    };
}

QCoro::Task<QString> readConfigAddress(SettingsAccess& settings) {
    co_return co_await settings.readText(QStringLiteral("api_url"), base::builtInConfigAddress());
}

bool isAdmittedSourceAddress(const QString& address) {
    return base::matchesHiddenValue(address) || isPlainHttpAddress(address);
}

QCoro::Task<std::optional<base::Value>> loadAppScript(SourceLoaders& loaders,
                                                      ScriptHostClient& client) {
    try {
        const QString address = QString::fromLatin1(kAppScriptAddress);
        const QString text = co_await loaders.loadScriptSource(address);
        if (text.isEmpty()) throw base::StateError(QStringLiteral("the start script is missing"));
        co_return co_await client.evaluateInScriptHost(text, address, kAppScriptEvalFlags);
    } catch (...) {
        logError(base::describeCurrentException());
    }
    co_return std::nullopt;
}

}  // namespace quenlo::runtime
