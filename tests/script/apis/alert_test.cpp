#include "script/api_alert.h"

#include "api_test_support.h"
#include "base/app_log.h"

#include <QStringList>

namespace quenlo::script {
namespace {

using base::Value;

const char* listName(ScriptSiteList list) {
    static constexpr const char* kNames[] = {"video", "novel", "comic", "fourth", "pan"};
    return kNames[int(list)];
}

// Pages, popups and sites as a test tells them to be; every step is written to `events`.
// An input popup answers `typed` (none: cancelled). A dialog popup presses its first button, or
// taps `tapLink` when one is given, and says whether it closed.
class FakeAlertSink : public ScriptUiSink {
public:
    QCoro::Task<bool> confirmOpenAddress(QUrl) override { co_return false; }
    bool launchAddress(const QUrl&) override { return false; }
    std::optional<QByteArray> assetBytes(const QString&) override { return std::nullopt; }
    std::optional<QString> assetText(const QString&) override { return std::nullopt; }

    bool hasMountedPage() override { return mounted; }
    void showToast(const QString& message) override { events << "toast " + message; }
    bool hasSite(ScriptSiteList list, const QString& siteKey) override {
        return QString::fromLatin1(listName(list)) + "/" + siteKey == site;
    }
    QCoro::Task<void> callSiteAction(ScriptSiteList list, QString siteKey, QString function,
                                     QString argument) override {
        events
            << QStringLiteral("call %1/%2 %3(%4)").arg(listName(list), siteKey, function, argument);
        co_return;
    }
    QCoro::Task<QString> askAlertInput(std::optional<QString> title) override {
        events << "input " + title.value_or("<none>");
        co_return typed.value_or(QString());
    }
    QCoro::Task<void> showAlertDialog(ScriptAlertDialog dialog) override {
        QStringList labels;
        for (const auto& action : dialog.actions) labels << action.text;
        events << QStringLiteral("dialog %1 | %2 | %3")
                      .arg(dialog.title.value_or("<none>"), dialog.message, labels.join(","));
        if (tapLink.isEmpty()) {
            co_await dialog.onAction(0);
            events << "closed";
        } else {
            events << ((co_await dialog.onLink(tapLink)) ? "closed" : "open");
        }
    }

    bool mounted = true;
    QString site = "video/s1";
    std::optional<QString> typed;
    QString tapLink;
    QStringList events;
};

struct AlertCase {
    const char* name;
    const char* options;  // the argument of alertX, as script source
    bool mounted;
    std::optional<QString> typed;
    const char* tapLink;
    const char* answer;
    QStringList events;
    const char* site = "video/s1";  // the one site that exists
};

const AlertCase kCases[] = {
    {"NoPage", "{skey: 's1', stype: 1, msg: 'hi'}", false, {}, "", "", {}},
    {"ToastWithoutSite", "{skey: 'nobody', stype: 1, msg: 'hi'}", true, {}, "", "", {"toast hi"}},
    {"InputWithoutSite",
     "{skey: 'nobody', stype: 1, style: 'input', msg: 'hi'}",
     true,
     {},
     "",
     "",
     {}},
    {"TypeZero", "{skey: 's1', stype: 0, msg: 'hi'}", true, {}, "", "", {}},
    {"TypeAsText", "{skey: 's1', stype: '1', msg: 'hi'}", true, {}, "", "", {}},
    {"EmptyMessage", "{skey: 's1', stype: 1, msg: ''}", true, {}, "", "", {}},
    {"InputConfirmed",
     "{skey: 's1', stype: 1, style: 'input', msg: 'm', title: 'T'}",
     true,
     QStringLiteral("abc"),
     "",
     "abc",
     {"input T"}},
    {"InputCancelled",
     "{skey: 's1', stype: 1, style: 'input', msg: 'm'}",
     true,
     {},
     "",
     "",
     {"input <none>"}},
    {"DialogDefaultAction",
     "{skey: 's1', stype: 1, style: 'dialog', msg: 'm'}",
     true,
     {},
     "",
     "",
     {"dialog <none> | m | 确认", "call video/s1 ()", "closed"}},
    {"ActionDefaultsAndNumberArgs",
     "{skey: 's1', stype: 1, style: 'x', msg: 'm', title: 'T', actions: [{func: 'f', args: 7},"
     " {text: 'Go'}]}",
     true,
     {},
     "",
     "",
     {"dialog T | m | close,Go", "call video/s1 f(7)", "closed"}},
    {"LinkThatDismisses",
     "{skey: 's1', stype: 1, style: 'dialog', msg: 'm'}",
     true,
     {},
     "js:{\"func\":\"f\",\"args\":1,\"dismiss\":1}",
     "",
     {"dialog <none> | m | 确认", "call video/s1 f(1)", "closed"}},
    {"LinkThatStays",
     "{skey: 's1', stype: 1, style: 'dialog', msg: 'm'}",
     true,
     {},
     "js:{\"func\":\"f\",\"args\":\"a\",\"dismiss\":0}",
     "",
     {"dialog <none> | m | 确认", "call video/s1 f(a)", "open"}},
    {"LinkWithoutPrefix",
     "{skey: 's1', stype: 1, style: 'dialog', msg: 'm'}",
     true,
     {},
     "https://example.com/",
     "",
     {"dialog <none> | m | 确认", "open"}},
    {"ActionThatIsNoObject",
     "{skey: 's1', stype: 1, style: 'dialog', msg: 'm', actions: [1]}",
     true,
     {},
     "",
     "",
     {}},
    {"TypeFortyFiveIsCloudDrive",
     "{skey: 'p', stype: 45, style: 'dialog', msg: 'm'}",
     true,
     {},
     "",
     "",
     {"dialog <none> | m | 确认", "call pan/p ()", "closed"},
     "pan/p"},
    {"TypeFiftyFindsNoSite",
     "{skey: 'p', stype: 50, style: 'dialog', msg: 'm'}",
     true,
     {},
     "",
     "",
     {},
     "pan/p"},
};

void PrintTo(const AlertCase& c, std::ostream* os) {
    *os << c.name;
}

class AlertTest : public test::HostTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, AnswersAndShowsWhatTheOptionsAsk) {
    const AlertCase& c = GetParam();
    FakeAlertSink sink;
    sink.mounted = c.mounted;
    sink.typed = c.typed;
    sink.tapLink = QString::fromUtf8(c.tapLink);
    sink.site = QString::fromUtf8(c.site);
    const Value setter = globalSetter();
    test::finish(installAlertX(setter, sink));
    releaseAllIn(setter);
    EXPECT_EQ(eval(QStringLiteral("(async () => { const p = alertX(%1);"
                                  " return [p instanceof Promise, await p]; })()")
                       .arg(QString::fromUtf8(c.options))),
              Value(base::ValueList{true, QString::fromUtf8(c.answer)}));
    EXPECT_EQ(sink.events, c.events) << sink.events.join(" / ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Styles, AlertTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class AlertLogTest : public test::HostTest {};

TEST_F(AlertLogTest, AnActionThatIsNoObjectIsLogged) {
    FakeAlertSink sink;
    const Value setter = globalSetter();
    test::finish(installAlertX(setter, sink));
    releaseAllIn(setter);
    base::LogCapture log(base::LogLevel::Error);
    EXPECT_EQ(eval("alertX({skey: 's1', stype: 1, style: 'dialog', msg: 'm', actions: ['x']})"),
              Value(QString()));
    EXPECT_EQ(log.messages(base::LogLevel::Error).join("|"),
              "alertX: an action is not an object: x");
}

}  // namespace
}  // namespace quenlo::script
