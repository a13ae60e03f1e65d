#include "app/text_forms.h"

#include "app/addresses.h"
#include "app/app_errors.h"
#include "app_test_support.h"

#include <QRandomGenerator>
#include <QSet>

namespace quenlo::app::test {
namespace {

using base::Value;
using base::ValueMap;

TEST(TextForms, ResolveLoopbackScriptUrl) {
    struct Case {
        const char* address;
        std::optional<int> port;
        const char* expected;
    };
    const Case kCases[] = {
        {"js2p://_WEB_/jp/uuid/1/site/e30=/aHR0cA==", 4567,
         "http://127.0.0.1:4567/jp/uuid/1/site/e30=/aHR0cA==/.bin"},
        {"js2p://_WEB_/jp/uuid/1/site/e30=/a/b/c", 4567,
         "http://127.0.0.1:4567/jp/uuid/1/site/e30=/a/b/c"},  // ten pieces: nothing appended
        {"http://127.0.0.1:4567/jp/x", 4567, "http://127.0.0.1:4567/jp/x/.bin"},
        {"http://127.0.0.1:80/jp/x", 4567, "http://127.0.0.1:80/jp/x"},  // another port
        {"https://example.com/a.m3u8", 4567, "https://example.com/a.m3u8"},
        {"js2p://_WEB_/x", std::nullopt, "http://127.0.0.1:null/x/.bin"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(resolveLoopbackScriptUrl(c.address, c.port), c.expected) << c.address;
}

// A bundle file's address as the loopback server of some run served it, and back at the port of
// this run.
TEST(TextForms, BundleFileAddresses) {
    struct Case {
        const char* served;
        const char* kept;  // its bundle form
    };
    const Case kCases[] = {
        {"http://127.0.0.1:41234/assets/media/cover_1.jpg", "assets://media/cover_1.jpg"},
        {"http://127.0.0.1:80/assets/media/cover_1.jpg/.bin", "assets://media/cover_1.jpg"},
        {"http://127.0.0.1:9/assets/a%20b.png", "assets://a%20b.png"},
        // Not the server's bundle route: kept as given.
        {"http://127.0.0.1:41234/proxy/x.jpg", "http://127.0.0.1:41234/proxy/x.jpg"},
        {"http://127.0.0.1/assets/x.jpg", "http://127.0.0.1/assets/x.jpg"},
        {"http://127.0.0.1:41234/assets/", "http://127.0.0.1:41234/assets/"},
        {"https://127.0.0.1:41234/assets/x.jpg", "https://127.0.0.1:41234/assets/x.jpg"},
        {"http://127.0.0.10:41234/assets/x.jpg", "http://127.0.0.10:41234/assets/x.jpg"},
        {"https://img/x.jpg?u=http://127.0.0.1:1/assets/y",
         "https://img/x.jpg?u=http://127.0.0.1:1/assets/y"},
        {"", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(base::bundleFormOfAddress(c.served), c.kept) << c.served;

    EXPECT_EQ(base::servedBundleAddress("assets://media/cover_1.jpg", 5555),
              "http://127.0.0.1:5555/assets/media/cover_1.jpg");
    EXPECT_EQ(base::servedBundleAddress("assets://media/cover_1.jpg", std::nullopt),
              "assets://media/cover_1.jpg");  // no server yet
    EXPECT_EQ(base::servedBundleAddress("https://img/x.jpg", 5555), "https://img/x.jpg");
    EXPECT_EQ(base::servedBundleAddress("assets://", 5555), "assets://");
    // Round trip through another run's port.
    EXPECT_EQ(base::servedBundleAddress(
                  base::bundleFormOfAddress("http://127.0.0.1:1111/assets/m/c.jpg"), 2222),
              "http://127.0.0.1:2222/assets/m/c.jpg");
}

TEST(TextForms, DecodeScriptBytes) {
    EXPECT_EQ(decodeScriptBytes("MVQO\x01\x02"),
              "//bb" + QString::fromLatin1(QByteArray("MVQO\x01\x02").toBase64()));
    EXPECT_EQ(decodeScriptBytes("MVQOx"), "//bbTVZRT3g=");
    EXPECT_EQ(decodeScriptBytes("MVQO"), "MVQO");
    EXPECT_EQ(decodeScriptBytes("var a = '\xE4\xB8\xAD';"), QString::fromUtf8("var a = '中';"));
    EXPECT_EQ(decodeScriptBytes("\xEF\xBB\xBFx"), QString(QChar(0xFEFF)) + "x");  // BOM kept
    EXPECT_THROW(decodeScriptBytes("bad \xC3\x28"), FormatError);
    EXPECT_THROW(decodeScriptBytes("\xED\xA0\x80"), FormatError);  // an encoded surrogate
}

TEST(TextForms, ParseHexColor) {
    struct Case {
        const char* text;
        QRgb argb;
    };
    const Case kCases[] = {
        {"0xFF3366CC", 0xFF3366CC}, {"ff3366cc", 0xFF3366CC},
        {"3366cc", 0x003366CC},     {"0x0xFF000001", 0xFF000001},
        {"1FF3366CC", 0xFF3366CC},  {"-1", 0xFFFFFFFF},
        {"", 0xFF000000},           {"#FF3366CC", 0xFF000000},
        {"zz", 0xFF000000},
    };
    for (const Case& c : kCases) EXPECT_EQ(parseHexColor(c.text).rgba(), c.argb) << c.text;
}

TEST(TextForms, RandomAlphanumericDrawsFromTheTableByIndex) {
    const QString kLetters = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
    QRandomGenerator drawn(7), mirror(7);
    const QString text = randomAlphanumeric(500, drawn);
    ASSERT_EQ(text.size(), 500);
    for (QChar c : text) EXPECT_EQ(c, kLetters[int(mirror.bounded(62))]);
    EXPECT_EQ(randomAlphanumeric(0), "");
    EXPECT_EQ(randomAlphanumeric(-3), "");
    QSet<QChar> seen;
    for (QChar c : randomAlphanumeric(5000)) seen.insert(c);
    EXPECT_EQ(seen.size(), 62);
}

TEST(TextForms, SplitUrlUserInfo) {
    EXPECT_EQ(splitUrlUserInfo("github://tok@github.com/own/repo/main/dir/a.json?x=1"),
              (QStringList{"tok", "own", "repo", "main", "dir/a.json"}));
    EXPECT_EQ(splitUrlUserInfo("gitee://host/own/repo/dev/a.js"),
              (QStringList{"host", "own", "repo", "dev", "a.js"}));
    EXPECT_THROW(splitUrlUserInfo("gitee://host/own/repo/dev"), RangeError);
    EXPECT_THROW(splitUrlUserInfo("no slashes"), RangeError);
}

TEST(TextForms, SpecialAddresses) {
    struct Case {
        const char* address;
        bool special;
    };
    const Case kCases[] = {
        {"assets://js/app.js", true},
        {"github://tok@x/o/r/main/a.json", true},
        {"gitee://tok@x/o/r/main/a.json", true},
        {"https://user:pa%40ss@example.com/c.json", true},
        {"https://example.com/c.json", false},
        {"ftp://user:pw@example.com/c.json", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(matchesHiddenValue(c.address), c.special) << c.address;
    const auto m = basicAuthUrlPattern().match("http://u:p@h/x");
    EXPECT_EQ(m.capturedTexts(), (QStringList{"http://u:p@h/x", "http://", "u", "p", "h/x"}));
    EXPECT_TRUE(isPushAgentSite("push_agent"));
    EXPECT_THROW(compileAdPattern("(unclosed"), FormatError);
    EXPECT_TRUE(compileAdPattern("ad\\d+").match("ad12").hasMatch());
}

TEST(TextForms, DigestsSpacesAndMapValues) {
    EXPECT_EQ(textMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(textMd5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(textMd5Hex(QString::fromUtf8("中")), "aed1dfbc31703955e64806b799b67645");
    EXPECT_EQ(base64OfText(QString::fromUtf8("中")), "5Lit");

    EXPECT_EQ(insertZeroWidthSpaces(""), "");
    EXPECT_EQ(insertZeroWidthSpaces(QString::fromUtf8("a中\xF0\x9F\x98\x80")),
              QString::fromUtf8("a\u200B中\u200B\xF0\x9F\x98\x80\u200B"));

    const ValueMap map{{"i", 3}, {"d", 2.5}, {"t", "x"}, {"b", true}};
    EXPECT_EQ(mapValueOr<std::int64_t>(9, "i", map), 3);
    EXPECT_EQ(mapValueOr<double>(9.0, "i", map), 9.0);  // an int is not a double
    EXPECT_EQ(mapValueOr<double>(9.0, "d", map), 2.5);
    EXPECT_EQ(mapValueOr<QString>("y", "t", map), "x");
    EXPECT_EQ(mapValueOr<QString>("y", "i", map), "y");
    EXPECT_EQ(mapValueOr<bool>(false, "b", map), true);
    EXPECT_EQ(mapValueOr<bool>(false, "missing", map), false);
}

}  // namespace
}  // namespace quenlo::app::test
