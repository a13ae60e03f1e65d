/*
 * Covers several small script functions (evalX, verX, openUrl and the clipboard) and the port that
 * serves asset requests. Each script test installs just the function it needs through the shared
 * setter, then calls it with eval. A fake sink stands in for the user interface: it answers from
 * its fields and records what it was asked, so the tests can check side effects as well as
 * answers.
 */
#include "script/api_small.h"

#include "api_test_support.h"
#include "base/app_log.h"
#include "base/value_future.h"
#include "platform/system_clipboard.h"

#include <QGuiApplication>
#include <QSysInfo>

#include <map>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// The dialog answers as told and nothing is really opened; the clipboard is the system's.
class FakeUiSink : public ScriptUiSink {
public:
    // Records the question before answering, so a test can tell a refusal from a dialog that was
    // never shown.
    QCoro::Task<bool> confirmOpenAddress(QUrl address) override {
        asked << address.toString();
        co_return confirm;
    }
    bool launchAddress(const QUrl& address) override {
        launched << address.toString();
        return true;
    }
    // Knows a single asset. Any other path gives nullopt, which the port has to turn into an empty
    // answer.
    std::optional<QByteArray> assetBytes(const QString& path) override {
        if (path == "js/app.js") return QByteArray("bytes of app.js");
        return std::nullopt;
    }
    std::optional<QString> assetText(const QString& path) override {
        if (path == "js/app.js") return QStringLiteral("text of app.js");
        return std::nullopt;
    }

    bool confirm = false;
    QStringList asked;
    QStringList launched;
};

// Plays the script loader for evalX. An unknown address gives a null string, which evalX answers
// with null and no logged error.
QCoro::Task<QString> inlineScripts(QString address) {
    static const std::map<QString, QString> scripts{
        {"mod", "export const x = 1; export function f(a) { return a * 2; }"},
        {"glob", "globalThis.g = 5; g * 2"},
        {"bad", "throw new Error('bad script')"},
        {"syntax", "let let = ;"},
    };
    auto it = scripts.find(address);
    co_return it == scripts.end() ? QString() : it->second;
}

class SmallApiTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        setter = globalSetter();
    }
    void TearDown() override {
        // The setter is released while the host is still up, before the base class tears it down.
        releaseAllIn(setter);
        HostTest::TearDown();
    }
    Value setter;
    FakeUiSink sink;
};

TEST_F(SmallApiTest, EvalXEvaluatesGlobalScriptsAndModulesAndSwallowsFailures) {
    test::finish(installEvalX(setter, inlineScripts));
    base::LogCapture log(base::LogLevel::Error);
    // The module's export is called as f(21), giving 42. The global script sets g to 5 and its
    // last expression gives 10; reading g afterwards shows that it ran in the global scope. The
    // last three calls all give null, and since failures are swallowed the script runs on to its
    // return.
    EXPECT_EQ(eval("(async () => {"
                   "  const m = await evalX('mod', 'mod.js', true);"
                   "  return [m.x, m.f(21), await evalX('glob', 'g.js', false), g,"
                   "          await evalX('nothing', 'n', false), await evalX('bad', 'b', false),"
                   "          await evalX('syntax', 's', true)];"
                   "})()"),
              Value(ValueList{1, 42, 10, 5, Value(), Value(), Value()}));
    // The two errors come in call order, from 'bad' and 'syntax'; the address with no script adds
    // none.
    const QStringList errors = log.messages(base::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2) << errors.join("|").toStdString();
    EXPECT_EQ(errors[0], "Error: bad script");
    EXPECT_TRUE(errors[1].startsWith("SyntaxError")) << errors[1].toStdString();
}

TEST_F(SmallApiTest, VerXReportsTheVersionAndThePlatform) {
    test::finish(installVerX(setter));
    EXPECT_EQ(eval("verX()"),
              Value(ValueMap{
                  {"ver", "open_1.1.2"}, {"os", "linux"}, {"os_ver", QSysInfo::kernelVersion()}}));
}

TEST_F(SmallApiTest, OpenUrlOpensWebAddressesAndAsksForEveryOtherScheme) {
    test::finish(installOpenUrl(setter, sink));
    struct Case {
        const char* address;
        bool confirm;
        Value answer;
        bool asks;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/a?b=1", false, true, false, true},
        {"HTTP://example.com", false, true, false, true},
        {"file:///etc/passwd", false, false, true, false},
        {"file:///tmp/x", true, true, true, true},
        {"myapp://do/something", false, false, true, false},
        {"mailto:someone@example.com", true, true, true, true},
    };
    for (const Case& c : cases) {
        // The sink is shared by all cases, so its records are emptied to make the counts belong to
        // one address.
        sink.confirm = c.confirm;
        sink.asked.clear();
        sink.launched.clear();
        EXPECT_EQ(eval(QStringLiteral("openUrl('%1')").arg(c.address)), c.answer) << c.address;
        EXPECT_EQ(sink.asked.size(), c.asks ? 1 : 0) << c.address;
        EXPECT_EQ(sink.launched.size(), c.opens ? 1 : 0) << c.address;
    }
    // The last case launched an address; clearing it lets the final check prove that no malformed
    // address was launched.
    sink.launched.clear();
    for (const char* bad : {"", "no scheme here", "http://exa mple.com"})
        EXPECT_TRUE(evalError(QStringLiteral("openUrl('%1')").arg(bad)).contains("not an address"))
            << bad;
    EXPECT_EQ(evalError("openUrl(5)"), "TypeError: address must be a string");
    EXPECT_TRUE(sink.launched.isEmpty());
}

TEST_F(SmallApiTest, ClipboardReadsAndWritesTheSystemClipboard) {
    // Qt's clipboard needs a QGuiApplication, so a run with only a core application skips this
    // test.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "no GUI application, so no clipboard";
    test::finish(installClipboardApi(setter, sink));
    platform::setClipboardPlainText(QString());
    EXPECT_EQ(eval("clipboard.get()"), Value(""));
    EXPECT_EQ(eval("clipboard.set('剪贴 text')"), Value());
    EXPECT_EQ(platform::clipboardPlainText(), "剪贴 text");
    EXPECT_EQ(eval("clipboard.get()"), Value("剪贴 text"));
    // Calling set without an argument succeeds and leaves the earlier text in place.
    EXPECT_EQ(eval("clipboard.set()"), Value());
    EXPECT_EQ(platform::clipboardPlainText(), "剪贴 text");
    EXPECT_EQ(evalError("clipboard.set(3)"), "TypeError: text must be a string");
}

TEST(AssetPort, AnswersEveryRequestOnce) {
    FakeUiSink sink;
    const auto port = openAssetPort(sink);
    struct Case {
        const char* path;
        int mode;
        Value answer;
    };
    // Mode 0 asks for text and mode 1 for bytes. A missing asset gives an empty value of the type
    // asked for, not null.
    const Case cases[] = {
        {"js/app.js", 0, Value("text of app.js")},
        {"js/app.js", 1, Value(QByteArray("bytes of app.js"))},
        {"missing", 0, Value("")},
        {"missing", 1, Value(QByteArray())},
    };
    for (const Case& c : cases) {
        // Each request carries its own reply port, followed by the path and the mode, while the
        // one asset port serves all four requests.
        base::ReplyChannel reply = base::ReplyChannel::open();
        ASSERT_TRUE(port->sendPort()->send(Value(ValueList{reply.port, c.path, c.mode})));
        EXPECT_EQ(test::awaitFuture(reply.reply), c.answer) << c.path << " " << c.mode;
    }
}

}  // namespace
}  // namespace quenlo::script
