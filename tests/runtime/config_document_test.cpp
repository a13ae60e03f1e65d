#include "runtime/config_document.h"

#include "base/json.h"
#include "runtime_test_support.h"

#include <QStringList>

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueMap;

const QString kBase = QStringLiteral("https://conf.example/dir/config.json");

QStringList keysOf(const SiteList& sites) {
    QStringList out;
    for (const SitePtr& s : sites) out << s->key;
    return out;
}

TEST(ConfigDocument, EmptyObjectGivesFiveEmptySections) {
    const SourceConfig config = parseConfigDocument("{}", kBase, {});
    EXPECT_TRUE(config.video.sites.empty());
    EXPECT_FALSE(config.video.pushAgent);
    EXPECT_TRUE(config.read.sites.empty() && config.comic.sites.empty() &&
                config.music.sites.empty() && config.pan.sites.empty());
    EXPECT_TRUE(config.colours.empty());
    // A section that is not an object counts as one without sites.
    EXPECT_TRUE(parseConfigDocument(R"({"read": 5, "pan": null})", kBase, {}).read.sites.empty());
}

TEST(ConfigDocument, ReadsEverySectionWithItsRules) {
    const QString text = QStringLiteral(R"({
      "video": {"sites": [
        {"key": " a ", "name": " Alpha ", "api": "sites/a.js", "type": 3, "indexs": 1,
         "ext": {"x": [1, 2]}},
        {"key": "a", "name": "dup", "api": "x.js", "type": 1},
        {"key": "push_agent", "name": "Push", "api": "/root/p.js", "type": 0},
        {"key": "push_agent", "name": "Push 2", "api": "p2.js", "type": 0},
        {"key": "b", "name": "B", "api": "//bc inline", "type": 1, "indexs": "1", "ext": null},
        {"key": "hidden", "name": "H", "api": "https://other.example/h.js", "type": 9}
      ], "hlsAds": [{"name": "ads", "hosts": ["x.example", 5], "regex": ["#EXT-X-DISC.*?\\n"]}]},
      "read": {"sites": [{"key": "push_agent", "name": "R", "api": "//bb code", "type": 10}]},
      "comic": {"sites": [{"key": "c", "name": "C", "api": "../c.js", "type": 20}]},
      "music": {"sites": [{"key": "m", "name": "M", "api": "m.js", "type": 30}]},
      "pan": {"sites": [{"key": "hidden", "name": "P", "api": "p.js", "type": 40}]},
      "color": [{"light": {"primary": "0xFF112233", "bgMask": 5}, "dark": {"primary": "0xFF445566"}}]
    })");
    SearchExclusions exclusions;
    exclusions.video = QStringList{"hidden"};
    const SourceConfig config = parseConfigDocument(text, kBase, exclusions);

    ASSERT_EQ(keysOf(config.video.sites), (QStringList{"a", "b", "hidden"}));
    const SiteSource& a = *config.video.sites[0];
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.api, "https://conf.example/dir/sites/a.js");
    EXPECT_EQ(a.type, 3);
    EXPECT_TRUE(a.indexs);
    EXPECT_TRUE(a.searchable);
    EXPECT_EQ(a.ext, base::parseJson(QStringLiteral(R"({"x": [1, 2]})")));
    EXPECT_FALSE(a.scriptId);
    const SiteSource& b = *config.video.sites[1];
    EXPECT_EQ(b.api, "//bc inline");
    EXPECT_FALSE(b.indexs);
    EXPECT_EQ(b.ext, Value());
    EXPECT_FALSE(config.video.sites[2]->searchable);
    EXPECT_EQ(config.video.sites[2]->api, "https://other.example/h.js");

    ASSERT_TRUE(config.video.pushAgent);
    EXPECT_EQ(config.video.pushAgent->name, "Push");
    EXPECT_EQ(config.video.pushAgent->api, "https://conf.example/root/p.js");
    EXPECT_EQ(config.video.pushAgent->ext, Value(""));

    // Only the video section takes out its push agent; the exclusion list is the video one.
    ASSERT_EQ(keysOf(config.read.sites), QStringList{"push_agent"});
    EXPECT_EQ(config.read.sites[0]->api, "//bb code");
    EXPECT_EQ(config.comic.sites[0]->api, "https://conf.example/c.js");
    EXPECT_EQ(config.music.sites[0]->type, 30);
    ASSERT_EQ(keysOf(config.pan.sites), QStringList{"hidden"});
    EXPECT_TRUE(config.pan.sites[0]->searchable);

    ASSERT_EQ(config.colours.size(), 1u);
    EXPECT_EQ(config.colours[0].light, (ValueMap{{"primary", "0xFF112233"}, {"bgMask", "5"}}));
    EXPECT_EQ(config.colours[0].entry()["dark"], Value(ValueMap{{"primary", "0xFF445566"}}));
}

TEST(ConfigDocument, ColourSetWithoutBothMapsIsSkippedAndLogged) {
    base::LogCapture log;
    const SourceConfig config = parseConfigDocument(
        R"({"color": [{"light": {"a": "1"}}, {"light": {"b": "2"}, "dark": {"c": "3"}}]})", kBase,
        {});
    ASSERT_EQ(config.colours.size(), 1u);
    EXPECT_EQ(config.colours[0].light, (ValueMap{{"b", "2"}}));
    EXPECT_EQ(log.messages(base::LogLevel::Error),
              QStringList{"colour set skipped: \"light\" or \"dark\" is no map"});
    EXPECT_TRUE(parseConfigDocument(R"({"color": "none"})", kBase, {}).colours.empty());
}

TEST(ConfigDocument, OneBadPartFailsTheWholeDocument) {
    const QString site = QStringLiteral(R"("key": "k", "name": "N", "api": "a.js")");
    struct Case {
        QString text;
        const char* message;
    };
    const Case kCases[] = {
        {QStringLiteral("[]"), "the document is not an object"},
        {QStringLiteral(R"({"video": {}})"), "a section has no \"sites\" array"},
        {QStringLiteral(R"({"pan": {"sites": {}}})"), "a section has no \"sites\" array"},
        {QStringLiteral(R"({"read": {"sites": [1]}})"), "a site is not an object"},
        {QStringLiteral(R"({"video": {"sites": [{%1, "type": "3"}]}})").arg(site),
         "site \"type\" is not an integer"},
        {QStringLiteral(R"({"video": {"sites": [{%1, "type": 1.5}]}})").arg(site),
         "site \"type\" is not an integer"},
        {QStringLiteral(R"({"comic": {"sites": [{"key": "k", "api": "a", "type": 1}]}})"),
         "site \"name\" is not a text"},
        {QStringLiteral(
             R"({"music": {"sites": [{"key": 1, "name": "N", "api": "a", "type": 1}]}})"),
         "site \"key\" is not a text"},
        {QStringLiteral(R"({"video": {"sites": [], "hlsAds": {}}})"), "\"hlsAds\" is not an array"},
        {QStringLiteral(R"({"video": {"sites": [], "hlsAds": [{"name": "n", "regex": []}]}})"),
         "an \"hlsAds\" entry lacks its name, hosts or regex"},
        {QStringLiteral(R"({"video": {"sites": [], "hlsAds": [{"name": "n", "hosts": [],
           "regex": [1]}]}})"),
         "an \"hlsAds\" regex is not a text"},
        // One pattern that does not compile fails the document, even beside a good one.
        {QStringLiteral(R"({"video": {"sites": [{%1, "type": 1}],
           "hlsAds": [{"name": " ads ", "hosts": [], "regex": ["ok+", "("]}]}})")
             .arg(site),
         "hlsAds \"ads\": pattern \"(\" does not compile: "},
        {QStringLiteral(R"({"color": [1]})"), "a \"color\" element is not an object"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            parseConfigDocument(c.text, kBase, {});
            ADD_FAILURE() << "no error";
        } catch (const ConfigDocumentError& e) {
            // A message ending in ": " is followed by the regular expression library's reason.
            const std::string message = c.message;
            if (message.ends_with(": "))
                EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
            else
                EXPECT_EQ(e.what(), message);
        }
    }
    EXPECT_THROW(parseConfigDocument("{not json", kBase, {}), base::JsonParseError);
}

// The configuration edge: the stored address, the admission test and a loader that gives texts
// by address.
class ParseSourceConfigTest : public ::testing::Test {
protected:
    ConfigDocumentSource source() {
        ConfigDocumentSource s;
        s.readConfigAddress = [this]() -> QCoro::Task<QString> {
            co_return co_await settings.readText(QStringLiteral("api_url"),
                                                 QStringLiteral("assets://config/demo.json"));
        };
        s.isAdmittedAddress = [](const QString& a) { return a.startsWith("assets://"); };
        s.loadConfigText = [this](QString address) -> QCoro::Task<ConfigText> {
            co_return ConfigText{texts.value(address), failures.value(address)};
        };
        return s;
    }
    ConfigParseResult parse() { return runTask(parseSourceConfig(source(), settings)); }
    void setAddress(const QString& a) { runTask(settings.writeText("api_url", a)); }

    StoreSettings settings;
    QHash<QString, QString> texts;
    QHash<QString, QString> failures;  // why the loader gave no text
    base::LogCapture log;
};

TEST_F(ParseSourceConfigTest, LoadsTheStoredAddressWithTheStoredExclusions) {
    texts["assets://config/demo.json"] = QStringLiteral(
        R"({"video": {"sites": [{"key": "v1", "name": "V", "api": "v.js", "type": 1},
                                {"key": "v2", "name": "W", "api": "w.js", "type": 1}]},
            "comic": {"sites": [{"key": "7", "name": "C", "api": "c.js", "type": 1}]}})");
    runTask(settings.writeText("vsf", R"(["v2"])"));
    runTask(settings.writeText("csf", "[7]"));
    runTask(settings.writeText("rsf", "not json"));
    runTask(settings.writeText("msf", R"({"a": 1})"));
    const ConfigParseResult result = parse();
    EXPECT_EQ(result.outcome, ConfigOutcome::Loaded);
    EXPECT_TRUE(result.problem.isEmpty());
    ASSERT_TRUE(result.config);
    ASSERT_EQ(result.config->video.sites.size(), 2u);
    EXPECT_TRUE(result.config->video.sites[0]->searchable);
    EXPECT_FALSE(result.config->video.sites[1]->searchable);
    EXPECT_EQ(result.config->video.sites[1]->api, "assets://config/w.js");
    EXPECT_FALSE(result.config->comic.sites[0]->searchable);  // the number 7 as its text
    // Two stored lists that are no JSON arrays count as empty and are logged.
    const QStringList errors = log.messages(base::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("setting \"rsf\" ignored: "));
    EXPECT_EQ(errors[1], "setting \"msf\" ignored: not a JSON array");
}

TEST_F(ParseSourceConfigTest, EveryFailureIsReportedToTheCallerAndLogged) {
    struct Case {
        QString address;
        QString text;
        ConfigOutcome outcome;
        bool hasConfig;
        QString problem;
    };
    const Case kCases[] = {
        {"", "", ConfigOutcome::NoAddress, false, "no configuration address is set"},
        {"https://user:secret@x.example/c.json", "{}", ConfigOutcome::AddressRefused, false,
         "the configuration address is not admitted"},
        {"assets://config/missing.json", "", ConfigOutcome::NotLoaded, true,
         "the configuration could not be loaded"},
        {"assets://config/bad.json", R"({"video": {"sites": [{"key": "k"}]}})",
         ConfigOutcome::Malformed, true,
         "the configuration is malformed: site \"name\" is not a text"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.problem.toStdString());
        log.clear();
        setAddress(c.address);
        texts[c.address] = c.text;
        const ConfigParseResult result = parse();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.problem, c.problem);
        ASSERT_EQ(result.config.has_value(), c.hasConfig);
        if (c.hasConfig) {
            EXPECT_TRUE(result.config->video.sites.empty());
        }
        // At warning level, with the address masked.
        EXPECT_EQ(log.messages(base::LogLevel::Warning),
                  QStringList{QStringLiteral("the configuration at \"%1\" is not used: %2")
                                  .arg(maskedSourceAddressForLog(c.address), c.problem)});
        EXPECT_FALSE(log.messages(base::LogLevel::Warning).join("").contains("secret"));
        EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());
    }
}

TEST(MaskedSourceAddressForLog, MasksEveryCredentialAnAddressCanCarry) {
    struct Case {
        const char* address;
        QString logged;
    };
    const QString inlineText = QStringLiteral("//bb") + QString(300, QLatin1Char('x'));
    const Case kCases[] = {
        {"assets://config/demo.json", "assets://config/demo.json"},
        {"github://tok123@x/own/priv/main/f.json", "github://***@x/own/priv/main/f.json"},
        {"gitee://tok123@x/own/priv/dev/f.json", "gitee://***@x/own/priv/dev/f.json"},
        {"https://user:secret@x.example/c.json", "https://user:***@x.example/c.json"},
        {"https://x.example/c.json?access_token=secret&page=2",
         "https://x.example/c.json?access_token=***&page=2"},
        {"http://127.0.0.1:8080/c.json", "http://127.0.0.1:8080/c.json"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(maskedSourceAddressForLog(QString::fromLatin1(c.address)), c.logged) << c.address;
    EXPECT_EQ(maskedSourceAddressForLog(inlineText),
              inlineText.left(200) + QStringLiteral("… (304 characters)"));
}

}  // namespace
}  // namespace quenlo::runtime::test
