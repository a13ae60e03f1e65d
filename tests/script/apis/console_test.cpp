#include "script/api_console.h"

#include "api_test_support.h"
#include "base/app_log.h"
#include "platform/platform_kind.h"

#include <QFile>
#include <QTemporaryDir>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using platform::PlatformKind;

TEST(ScriptValueText, OrdinaryTextForms) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {Value("中文"), "中文"},
        {Value(3), "3"},
        {Value(2.0), "2.0"},
        {Value(0.1), "0.1"},
        {Value(), "null"},
        {Value(true), "true"},
        {Value(QByteArray("\x01\xff", 2)), "[1, 255]"},
        {Value(ValueList{1, "a", Value()}), "[1, a, null]"},
        {Value(ValueMap{{"k", Value(ValueList{})}, {"n", 1.5}}), "{k: [], n: 1.5}"},
    };
    for (const Case& c : cases) EXPECT_EQ(scriptValueText(c.value), c.text);
}

TEST(ScriptLogFile, WhereEachPlatformWritesTheDebugLog) {
    EXPECT_EQ(scriptLogFilePath(PlatformKind::Windows, "C:/app/quenlo.exe"), "C:/app/js_debug.log");
    EXPECT_EQ(scriptLogFilePath(PlatformKind::MacOS, "/Apps/Q.app/Contents/MacOS/quenlo"),
              "/Apps/js_debug.log");
    EXPECT_EQ(scriptLogFilePath(PlatformKind::Linux, "/usr/bin/quenlo"), "");
    EXPECT_EQ(scriptLogFilePath(PlatformKind::Android, "/x/quenlo"), "");
}

class ConsoleTest : public test::HostTest {
protected:
    void install(const QString& executablePath) {
        const Value setter = globalSetter();
        test::finish(installConsoleApi(setter, executablePath));
        releaseAllIn(setter);
    }
};

TEST_F(ConsoleTest, LogAndDebugReachTheAppLogOffWindowsAndMacOS) {
    install({});
    base::LogCapture log;
    EXPECT_EQ(eval("[console.log({a: [1, 'x']}), console.debug(2.5), console.log(), "
                   "console.log('one', 'two')]"),
              Value(ValueList{Value(), Value(), Value(), Value()}));
    EXPECT_EQ(log.messages(base::LogLevel::Debug),
              QStringList({"console.log\n{a: [1, x]}", "console.debug\n2.5", "console.log\nnull",
                           "console.log\none"}));
}

TEST_F(ConsoleTest, DebugOnWindowsStartsAFreshLogFileEachRun) {
    QTemporaryDir folder;
    const QString logPath = folder.filePath("js_debug.log");
    {
        QFile old(logPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from the last run\n");
    }
    install(folder.filePath("quenlo.exe"));
    // Only once the engine is loaded: the platform kind also picks the engine library's name.
    platform::ScopedPlatformKind windows(PlatformKind::Windows);
    base::LogCapture log;
    eval("console.debug('第一'); console.debug([1]); console.log('app log only')");
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "[D]  console.debug\n第一\n[D]  console.debug\n[1]\n");
    EXPECT_EQ(log.messages(base::LogLevel::Debug), QStringList({"console.log\napp log only"}));
}

}  // namespace
}  // namespace quenlo::script
