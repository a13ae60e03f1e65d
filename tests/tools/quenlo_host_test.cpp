// quenlo-host driven as a site-script author drives it: a small site script in a temporary
// folder, the real program, its stdout and stderr read line by line. Every wait is bounded.

#include "app/records_database.h"
#include "app/settings_store.h"
#include "base/json.h"
#include "base/value.h"
#include "base/value_future.h"
#include "support/rsa_test_keys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace quenlo {
namespace {

// Runs quenlo-host as a child process against a temporary folder and checks its exit code, its
// stdout replies and its stderr lines. The fixture writes a good and a broken site script. `start`
// launches the program with a documents folder inside that folder, and `run` waits for it to end
// and splits its output into lines. The failure cases go through the same path from a table. The
// serving test holds the process itself, because `run` returns only once the program has ended or
// been killed.
constexpr int kWaitMs = 5000;

// Most exports echo their arguments, so a reply shows exactly what the host passed in. `cfg` stays
// null until `init` runs, and `home` and `play` read it, so `init` has to come first in the same
// process. `home` returns a string rather than an object, `detail` throws, and `search` waits on a
// timer so that its reply arrives through a promise.
const char kSiteScript[] = R"JS(
let cfg = null;
export function init(c) { cfg = c; return {ok: true}; }
export function home(filter) {
  return JSON.stringify({class: [{type_id: '1', type_name: cfg.skey}], filter});
}
export async function category(tid, pg, filter, extend) { return {tid, pg, filter, extend}; }
export function detail(id) { throw new Error('no detail for ' + id); }
export function play(flag, id, flags) {
  return {url: js2Proxy(false, String(cfg.stype), cfg.skey, 'http://upstream.test/' + id, {}),
          flag, flags};
}
export async function search(wd, quick, pg) { await new JSTimer().delay(5); return {wd, quick, pg}; }
export async function proxy(url, headers, request) {
  return {code: 200, buffer: 1, content: 'proxied ' + url.join('/'),
          headers: {'content-type': 'text/plain'}};
}
)JS";

struct HostRun {
    // Stays -1 when the program crashed or had to be killed, a value no test expects.
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

class QuenloHostTest : public ::testing::Test {
protected:
    // Both files are closed, and so flushed, when their QFile objects go out of scope here, before
    // a child process reads them. A failed assertion in SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile file(sitePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSiteScript);
        QFile broken(folder.filePath("broken.js"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("export function home( {");
    }
    QString sitePath() const { return folder.filePath("site.js"); }

    // Returns void because gtest's fatal assertions need it. A failed one leaves only this
    // function, and the caller goes on.
    void start(QProcess& process, QStringList args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("UI_TEST");  // the program finds the engine in itself
        process.setProcessEnvironment(env);
        // Prepended in reverse, so the program sees `--documents <folder>/docs` first. It must
        // precede the commands, since option parsing stops at the first argument without a leading
        // "--". The program creates the folder itself.
        args.prepend(folder.filePath("docs"));
        args.prepend("--documents");
        process.start(QStringLiteral(QUENLO_HOST_PROGRAM), args);
        ASSERT_TRUE(process.waitForStarted(kWaitMs)) << process.errorString().toStdString();
    }
    HostRun run(const QStringList& args) {
        QProcess process;
        start(process, args);
        HostRun result;
        // On a timeout the child is killed and waited for, so none outlives the test. The result
        // then keeps its -1 and its empty lists.
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            process.waitForFinished(kWaitMs);
            ADD_FAILURE() << "quenlo-host did not finish: " << args.join(' ').toStdString();
            return result;
        }
        // The exit code means something only after a normal exit, so a crash is mapped to -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Output ends in a newline, so a plain split would add an empty last entry: "a\nb\n" would
        // give three parts. Skipping empty parts makes the list size the number of non-empty lines
        // printed.
        result.out =
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        result.err =
            QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return result;
    }
    // The slash in the key is deliberate: it must come back as `k%2F1` inside a proxy address.
    QStringList siteRun(const QStringList& commands) {
        return QStringList{"--script", sitePath(), "--key", "k/1",
                           "--type",   "3",        "--ext", "{\"a\":1}"} +
               commands;
    }

    QTemporaryDir folder;
};

// "port 4123" gives 4123. Anything else gives 0, including the output of a usage error, which ends
// the program before a port is printed.
int portOf(const QStringList& err) {
    if (err.isEmpty() || !err[0].startsWith("port ")) return 0;
    return err[0].mid(5).toInt();
}

// All six commands share one process, so the configuration kept by `init` is still there for
// `home` and `play`.
TEST_F(QuenloHostTest, RunsEachCallAndPrintsItsReplyAsOneJsonLine) {
    const HostRun r =
        run(siteRun({"init", "--", "home", "--", "category", "2", "1", "{\"y\":\"2020\"}", "--",
                     "search", "abc", "--", "play", "f", "e1", "--", "eval",
                     "Promise.resolve([md5X('a'), typeof JSDom])"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.join('\n').toStdString();
    const int port = portOf(r.err);
    EXPECT_GT(port, 0) << r.err.join('\n').toStdString();
    // The port line must be the only one, so an error logged beside a good reply also fails the
    // test.
    EXPECT_EQ(r.err.size(), 1) << r.err.join('\n').toStdString();
    const QString proxied = QStringLiteral("http://127.0.0.1:%1/jp/").arg(port);
    ASSERT_EQ(r.out.size(), 6) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out[0], R"({"ok":true})");
    // The script returned JSON text, so it is printed as a JSON string with its quotes escaped.
    EXPECT_EQ(r.out[1],
              R"("{\"class\":[{\"type_id\":\"1\",\"type_name\":\"k/1\"}],\"filter\":true}")");
    // `filter` is true because a third argument was given. The page arrives as a number, while the
    // type id stays text.
    EXPECT_EQ(r.out[2], R"({"tid":"2","pg":1,"filter":true,"extend":{"y":"2020"}})");
    // Without a page argument the tool passes page 1, and it always passes false for `quick`.
    EXPECT_EQ(r.out[3], R"({"wd":"abc","quick":false,"pg":1})");
    const base::Value play = base::parseJson(r.out[4]);
    EXPECT_TRUE(play["url"].textOr("").startsWith(proxied)) << r.out[4].toStdString();
    // The type, the key and the upstream address each appear percent-encoded as one path segment.
    // The part between `/jp/` and the type is left unchecked.
    EXPECT_TRUE(play["url"].textOr("").endsWith("/3/k%2F1/_/http%3A%2F%2Fupstream.test%2Fe1"))
        << r.out[4].toStdString();
    // The reply is the array the promise resolved to, not the promise itself.
    EXPECT_EQ(r.out[5], R"(["0cc175b9c0f1b6a831c399e269772661","function"])");
}

struct FailureCase {
    const char* name;
    QStringList args;  // after --documents
    int exitCode;
    const char* error;  // the start of stderr's last line
};

class QuenloHostFailureTest : public QuenloHostTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FailureCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(QuenloHostFailureTest, ExitsNonZeroWithTheError) {
    const FailureCase& c = GetParam();
    QStringList args = c.args;
    // The table is built before any temporary folder exists, so it holds placeholders that are
    // filled in on a copy of the arguments. The match is case-sensitive, which leaves the `--site`
    // option alone.
    args.replaceInStrings("SITE", sitePath());
    args.replaceInStrings("BROKEN", folder.filePath("broken.js"));
    const HostRun r = run(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    ASSERT_FALSE(r.err.isEmpty());
    // Exit code 1 means the host had started, so its port line must be there. Code 2 comes from
    // parsing the command line, before that.
    if (c.exitCode == 1) {
        EXPECT_GT(portOf(r.err), 0) << r.err[0].toStdString();
    }
    // A usage error is followed by the help text, so its message is the first line. Any other
    // error ends the run and is the last line: after `detail` throws, the `home` behind it is
    // never run.
    const QString last = r.err.size() > 1 && c.exitCode == 2 ? r.err[0] : r.err.last();
    EXPECT_TRUE(last.startsWith(QString::fromUtf8(c.error))) << r.err.join('\n').toStdString();
}

// Each name becomes part of a test name, so it must be unique and made of letters and digits.
const FailureCase kFailures[] = {
    {"ThrowingCall",
     {"--script", "SITE", "init", "--", "detail", "x", "--", "home"},
     1,
     "quenlo-host: detail failed: Error: no detail for x"},
    {"ThrowingEval",
     {"eval", "null.x"},
     1,
     "quenlo-host: eval failed: TypeError: cannot read property 'x' of null"},
    {"MissingScript",
     {"--script", "/nonexistent/site.js", "home"},
     1,
     "quenlo-host: the script cannot be loaded: /nonexistent/site.js"},
    // Files are read up to the app's bound for a document or script, never whole.
    {"ScriptPastTheBound",
     {"--script", "/dev/zero", "home"},
     1,
     "quenlo-host: the script cannot be loaded: /dev/zero: larger than 33554432 bytes, the most a "
     "document or script may have"},
    {"ConfigPastTheBound",
     {"--config", "/dev/zero", "--site", "k", "home"},
     1,
     "quenlo-host: the configuration cannot be used: the configuration could not be loaded"},
    {"ScriptThatDoesNotParse",
     {"--script", "BROKEN", "home"},
     1,
     "quenlo-host: the script cannot be loaded: "},
    {"UnknownCommand", {"--script", "SITE", "list"}, 2, "quenlo-host: unknown command: list"},
    {"ConfigThatCannotBeLoaded",
     {"--config", "http://127.0.0.1:1/config.json", "--site", "k", "home"},
     1,
     "quenlo-host: the configuration cannot be used: the configuration could not be loaded"},
    {"ConfigThatIsNotADocument",
     {"--config", "SITE", "--site", "k", "home"},
     1,
     "quenlo-host: the configuration cannot be used: the configuration is malformed"},
    // Only what the app admits as a configuration address, or a file path (the help says so).
    {"ConfigAddressTheAppRefuses",
     {"--config", "ftp://127.0.0.1/config.json", "--site", "k", "home"},
     1,
     "quenlo-host: the configuration cannot be used: the configuration address is not admitted"},
    {"InlineTextAsConfig",
     {"--config", "//bb{}", "--site", "k", "home"},
     1,
     "quenlo-host: the configuration cannot be used: the configuration address is not admitted"},
    {"SiteNotInTheConfig",
     {"--config", "assets://config/demo.json", "--site", "nope", "home"},
     1,
     "quenlo-host: the configuration has no site nope"},
    {"NoSite", {"home"}, 2, "quenlo-host: without a site only one eval command runs"},
    {"BadPage",
     {"--script", "SITE", "category", "1", "one"},
     2,
     "quenlo-host: PAGE is not an integer: one"},
};

INSTANTIATE_TEST_SUITE_P(Calls, QuenloHostFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The help names the addresses the app admits and the file paths the tool takes beside them.
TEST_F(QuenloHostTest, TheHelpSaysWhichAddressesItTakes) {
    // A command without a site is a usage error, which is how the help gets printed. Each phrase
    // sought below has to stay on one line of the help.
    const HostRun r = run({"home"});
    EXPECT_EQ(r.exitCode, 2);
    const QString help = r.err.join('\n');
    EXPECT_TRUE(help.contains("--config takes what the app takes as a configuration address"))
        << help.toStdString();
    EXPECT_TRUE(
        help.contains("Both also take a file path or file: address, which the app does "
                      "not admit."))
        << help.toStdString();
}

// The "$" rule of the cipher functions reads its key from the documents folder's settings, as
// the app does.
TEST_F(QuenloHostTest, DollarTextsUseTheKeyOfTheDocumentsSettings) {
    const auto& keys = test::rsaTestKeys();
    {
        // The folder and file name must match those the program opens under its documents folder.
        // The enclosing block closes the database before the program starts.
        ASSERT_TRUE(QDir().mkpath(folder.filePath("docs/.quenlo")));
        app::RecordsDatabase database;
        // The coroutine uses the captures of this lambda after it suspends, so the lambda is a
        // named local that outlives the wait below.
        auto write = [&]() -> QCoro::Task<base::Value> {
            co_await database.openAt(folder.filePath("docs/.quenlo/open_app_db_v9.db"));
            app::SettingsStore settings(database);
            co_await settings.writeSetting(app::SettingKey::RsaDefaultKey, keys.spkiPublic);
            co_return base::Value(true);
        };
        const base::ValueFuture written = base::futureOfTask(write());
        // No event loop runs in the test, so events are pumped by hand until the write is done or
        // the time is up.
        QDeadlineTimer deadline(kWaitMs);
        while (!written.isReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(written.isReady()) << "the setting was not written";
    }
    // Signed with the private key, so that the public key stored above can recover "hidden text".
    const QByteArray signature =
        test::runOpenssl({"pkeyutl", "-sign", "-inkey", keys.privatePath}, "hidden text");
    const QString call = QStringLiteral(
        "aesX('AES/CBC/PKCS7', true, '%1', false, '0123456789abcdef', 'fedcba9876543210', true)");
    // The two calls differ only in this text, so equal output shows that the "$" form was turned
    // back into the plain text before the cipher ran.
    const HostRun dollar = run({"eval", call.arg("$" + QString::fromLatin1(signature.toBase64()))});
    const HostRun plain = run({"eval", call.arg("hidden text")});
    EXPECT_EQ(dollar.exitCode, 0) << dollar.err.join('\n').toStdString();
    // Rules out a match between two empty outputs.
    ASSERT_EQ(dollar.out.size(), 1);
    EXPECT_EQ(dollar.out, plain.out);
}

TEST_F(QuenloHostTest, ServesProxyAddressesUntilInterrupted) {
    QProcess host;
    start(host, siteRun({"init", "--", "play", "f", "e1", "--", "serve"}));
    QDeadlineTimer deadline(kWaitMs);
    QStringList lines;
    // Two lines are due, the replies of `init` and `play`, as `serve` prints none. Only whole
    // lines are taken, so a reply that arrives in pieces is not cut.
    while (lines.size() < 2 && !deadline.hasExpired()) {
        host.waitForReadyRead(100);
        while (host.canReadLine()) lines << QString::fromUtf8(host.readLine()).trimmed();
    }
    ASSERT_EQ(lines.size(), 2) << "no play reply from quenlo-host";
    const QString url = base::parseJson(lines[1])["url"].textOr("");

    // The process keeps serving after its last reply: a real client fetches the address.
    QProcess curl;
    curl.start("curl", {"-s", "--max-time", "5", url});
    // One second more than curl's own limit of 5, so curl gives up first.
    ASSERT_TRUE(curl.waitForFinished(kWaitMs + 1000));
    // The body comes from the script's `proxy` export, so this covers the way from the address
    // through the loopback server into the script and back.
    EXPECT_EQ(curl.readAllStandardOutput(), "proxied http://upstream.test/e1");

    ::kill(pid_t(host.processId()), SIGINT);
    ASSERT_TRUE(host.waitForFinished(kWaitMs)) << "serve did not end on SIGINT";
    // SIGINT's default action would end the process by signal and count as a crash. A normal exit
    // shows that `serve` returned and the host closed down in order.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace quenlo
