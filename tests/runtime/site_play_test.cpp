#include "runtime/site_play.h"

#include "fake_sites.h"
#include "runtime_test_support.h"

#include "base/app_log.h"

#include <gtest/gtest.h>

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

TEST(CallSitePlay, GivesTheReplyMapOrTheEmptyMap) {
    struct Case {
        const char* what;
        Value reply;
        ValueMap expected;
        int errors;
    };
    const Case cases[] = {
        {"a map", ValueMap{{"url", "http://127.0.0.1/a.m3u8"}},
         ValueMap{{"url", "http://127.0.0.1/a.m3u8"}}, 0},
        {"the JSON text of a map", QString(R"({"content":"text"})"), ValueMap{{"content", "text"}},
         0},
        {"the JSON text of a list", QString("[1,2]"), ValueMap{}, 1},
        {"a text that is no JSON", QString("not json"), ValueMap{}, 1},
        {"a number", Value(5), ValueMap{}, 1},
    };
    for (const Case& c : cases) {
        FakeSites sites;
        sites.answer("s", "play", c.reply);
        base::LogCapture log(base::LogLevel::Error);
        const ValueMap got = runTask(callSitePlay(sites.call(), makeSite("s"), "f", "u1"));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(int(log.lines().size()), c.errors) << c.what;
        ASSERT_EQ(sites.calls().size(), 1u);
        EXPECT_EQ(sites.calls()[0].args, (ValueList{"f", "u1", ValueList{}})) << "flag, id, flags";
    }
    // A site whose script cannot be loaded: nothing is asked, and nothing fails.
    FakeSites none;
    EXPECT_EQ(runTask(callSitePlay(none.call(), makeSite("gone"), "f", "u")), ValueMap{});
    EXPECT_TRUE(none.calls().empty());
    // A call that fails gives the empty map too.
    FakeSites failing;
    failing.answer("s", "play", ValueMap{{"url", "x"}});
    failing.failOn("s");
    EXPECT_EQ(runTask(callSitePlay(failing.call(), makeSite("s"), "f", "u")), ValueMap{});
}

TEST(IsNetworkPlayAddress, AdmitsTheNetworkSchemesWholeAndNothingElse) {
    struct Case {
        const char* address;
        bool admitted;
    };
    const Case cases[] = {
        {"http://127.0.0.1/a.m3u8", true},
        {"HTTPS://127.0.0.1/a.mp4", true},
        {"js2p://127.0.0.1/a", true},
        {"data:text/plain,abc", true},
        // A scheme that only begins like one of them is another protocol.
        {"httpx://127.0.0.1/a", false},
        {"https2://127.0.0.1/a", false},
        {"datax:abc", false},
        {"file:///etc/passwd", false},
        {"/home/user/a.mp4", false},
        {"rtmp://127.0.0.1/a", false},
        {"ftp://127.0.0.1/a", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNetworkPlayAddress(QString::fromLatin1(c.address)), c.admitted) << c.address;
}

}  // namespace
}  // namespace quenlo::runtime::test
