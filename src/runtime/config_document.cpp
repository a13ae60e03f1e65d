#include "runtime/config_document.h"

#include "base/app_log.h"
#include "base/json.h"
#include "runtime/site_records.h"
#include "script/request_wrapper.h"
#include "server/js_regexp.h"

#include <QSet>
#include <QUrl>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

const QString kPushAgentKey = QStringLiteral("push_agent");

[[noreturn]] void fail(const QString& message) {
    throw ConfigDocumentError(message);
}

const Value& requiredText(const ValueMap& site, const char* key) {
    const Value& v = site.at(QString::fromLatin1(key));
    if (!v.isText()) fail(QStringLiteral("site \"%1\" is not a text").arg(key));
    return v;
}

bool isInlineScript(const QString& api) {
    return api.startsWith(QLatin1String("//bb")) || api.startsWith(QLatin1String("//bc"));
}

SitePtr buildSite(const Value& element, const QUrl& base, const QSet<QString>* excluded) {
    if (!element.isMap()) fail(QStringLiteral("a site is not an object"));
    const ValueMap& map = element.toMap();
    auto site = std::make_shared<SiteSource>();
    site->key = requiredText(map, "key").toText().trimmed();
    site->name = requiredText(map, "name").toText().trimmed();
    const QString api = requiredText(map, "api").toText().trimmed();
    site->api = isInlineScript(api) ? api : base.resolved(QUrl(api)).toString(QUrl::FullyEncoded);
    const Value& type = map.at(QStringLiteral("type"));
    if (!type.isInt()) fail(QStringLiteral("site \"type\" is not an integer"));
    site->type = type.toInt();
    if (const Value* ext = map.find(QStringLiteral("ext"))) site->ext = *ext;
    site->indexs = map.at(QStringLiteral("indexs")).intOr(0) == 1;
    site->searchable = !(excluded && excluded->contains(site->key));
    return site;
}

// The section's sites in order; a later site with a key already taken is dropped. The keys seen
// are kept in a hash set, so a document of many sites loads in time linear in their count.
SiteList buildSection(const Value& section, const QUrl& base, const QStringList* excluded) {
    if (!section.isMap()) return {};
    const Value* sites = section.toMap().find(QStringLiteral("sites"));
    if (!sites || !sites->isList()) fail(QStringLiteral("a section has no \"sites\" array"));
    const QSet<QString> excludedKeys =
        excluded ? QSet<QString>(excluded->begin(), excluded->end()) : QSet<QString>();
    const ValueList& elements = sites->toList();
    SiteList out;
    out.reserve(elements.size());
    QSet<QString> keys;
    keys.reserve(qsizetype(elements.size()));
    for (const Value& element : elements) {
        SitePtr site = buildSite(element, base, excluded ? &excludedKeys : nullptr);
        if (keys.contains(site->key)) continue;
        keys.insert(site->key);
        out.push_back(std::move(site));
    }
    return out;
}

// The ad filters of the video section are checked, not kept: a wrong shape or a pattern that does
// not compile fails the whole document, as any other bad part does.
void checkHlsAds(const Value& video) {
    const Value& ads = video[QStringLiteral("hlsAds")];
    if (ads.isNone()) return;
    if (!ads.isList()) fail(QStringLiteral("\"hlsAds\" is not an array"));
    for (const Value& entry : ads.toList()) {
        if (!entry.isMap() || !entry[QStringLiteral("name")].isText() ||
            !entry[QStringLiteral("hosts")].isList() || !entry[QStringLiteral("regex")].isList())
            fail(QStringLiteral("an \"hlsAds\" entry lacks its name, hosts or regex"));
        for (const Value& pattern : entry[QStringLiteral("regex")].toList()) {
            if (!pattern.isText()) fail(QStringLiteral("an \"hlsAds\" regex is not a text"));
            try {
                server::JsRegExp compiled(pattern.toText());
            } catch (const std::exception& e) {
                fail(QStringLiteral("hlsAds \"%1\": pattern \"%2\" does not compile: %3")
                         .arg(entry[QStringLiteral("name")].toText().trimmed(), pattern.toText(),
                              QString::fromUtf8(e.what())));
            }
        }
    }
}

ValueMap textMapOf(const Value& member) {
    ValueMap out;
    for (const auto& [key, value] : member.toMap()) out.insert(key, textFormOf(value));
    return out;
}

ThemeColorSets buildColours(const Value& colours) {
    ThemeColorSets out;
    if (!colours.isList()) return out;
    for (const Value& element : colours.toList()) {
        if (!element.isMap()) fail(QStringLiteral("a \"color\" element is not an object"));
        const Value& light = element[QStringLiteral("light")];
        const Value& dark = element[QStringLiteral("dark")];
        if (!light.isMap() || !dark.isMap()) {
            base::logError(QStringLiteral("colour set skipped: \"light\" or \"dark\" is no map"));
            continue;
        }
        out.push_back(ThemeColorMaps{textMapOf(light), textMapOf(dark)});
    }
    return out;
}

ConfigParseResult failedResult(ConfigOutcome outcome, const QString& problem,
                               const QString& address) {
    base::logWarning(QStringLiteral("the configuration at \"%1\" is not used: %2")
                         .arg(maskedSourceAddressForLog(address), problem));
    ConfigParseResult result;
    result.outcome = outcome;
    if (outcome == ConfigOutcome::NotLoaded || outcome == ConfigOutcome::Malformed)
        result.config = SourceConfig{};
    result.problem = problem;
    result.address = address;
    return result;
}

}  // namespace

SourceConfig parseConfigDocument(const QString& text, const QString& baseAddress,
                                 const SearchExclusions& exclusions) {
    const QUrl base(baseAddress);
    if (!base.isValid()) fail(QStringLiteral("the configuration address is not an address"));
    const Value document = base::parseJson(text);
    if (!document.isMap()) fail(QStringLiteral("the document is not an object"));
    const Value& video = document[QStringLiteral("video")];

    SourceConfig config;
    config.video.sites = buildSection(video, base, &exclusions.video);
    checkHlsAds(video);
    auto agent = std::find_if(config.video.sites.begin(), config.video.sites.end(),
                              [](const SitePtr& s) { return s->key == kPushAgentKey; });
    if (agent != config.video.sites.end()) {
        config.video.pushAgent = *agent;
        config.video.sites.erase(agent);
    }
    config.read.sites = buildSection(document[QStringLiteral("read")], base, &exclusions.read);
    config.comic.sites = buildSection(document[QStringLiteral("comic")], base, &exclusions.comic);
    config.music.sites = buildSection(document[QStringLiteral("music")], base, &exclusions.music);
    config.pan.sites = buildSection(document[QStringLiteral("pan")], base, nullptr);
    config.colours = buildColours(document[QStringLiteral("color")]);
    return config;
}

QCoro::Task<SearchExclusions> readSearchExclusions(SettingsAccess& settings) {
    SearchExclusions out;
    const QString empty = QStringLiteral("[]");
    out.video = decodeStoredTextList(QStringLiteral("vsf"),
                                     co_await settings.readText(QStringLiteral("vsf"), empty));
    out.read = decodeStoredTextList(QStringLiteral("rsf"),
                                    co_await settings.readText(QStringLiteral("rsf"), empty));
    out.comic = decodeStoredTextList(QStringLiteral("csf"),
                                     co_await settings.readText(QStringLiteral("csf"), empty));
    out.music = decodeStoredTextList(QStringLiteral("msf"),
                                     co_await settings.readText(QStringLiteral("msf"), empty));
    co_return out;
}

QCoro::Task<ConfigParseResult> parseSourceConfig(ConfigDocumentSource source,
                                                 SettingsAccess& settings) {
    QString address;
    QString text;
    SearchExclusions exclusions;
    try {
        address = co_await source.readConfigAddress();
        if (address.isEmpty())
            co_return failedResult(ConfigOutcome::NoAddress,
                                   QStringLiteral("no configuration address is set"), address);
        // The address may carry credentials: the log shows it masked.
        if (!source.isAdmittedAddress(address))
            co_return failedResult(ConfigOutcome::AddressRefused,
                                   QStringLiteral("the configuration address is not admitted"),
                                   address);
        const ConfigText loaded = co_await source.loadConfigText(address);
        text = loaded.text;
        // The outcome is the same whatever the cause; the line says which it was.
        if (text.isEmpty())
            co_return failedResult(
                ConfigOutcome::NotLoaded,
                loaded.failure.isEmpty()
                    ? QStringLiteral("the configuration could not be loaded")
                    : QStringLiteral("the configuration could not be loaded: ") + loaded.failure,
                address);
        exclusions = co_await readSearchExclusions(settings);
    } catch (...) {
        co_return failedResult(ConfigOutcome::NotLoaded,
                               QStringLiteral("the configuration could not be loaded: ") +
                                   base::describeCurrentException(),
                               address);
    }
    try {
        ConfigParseResult result;
        result.config = parseConfigDocument(text, address, exclusions);
        result.address = address;
        co_return result;
    } catch (...) {
        co_return failedResult(
            ConfigOutcome::Malformed,
            QStringLiteral("the configuration is malformed: ") + base::describeCurrentException(),
            address);
    }
}

}  // namespace quenlo::runtime
