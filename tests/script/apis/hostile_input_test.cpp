// What hostile site scripts and documents try against the script host: leaving the files root or
// the storage folder through symbolic links, names cut short at a NUL, and values nested deep
// enough to exhaust a recursive walk. A real host worker, real files in a temporary documents
// folder, a real records database as the canary.

#include "api_test_support.h"
#include "app/records_database.h"
#include "app/script_storage_rows.h"
#include "base/json.h"
#include "runtime/config_document.h"
#include "script/api_file.h"
#include "script/api_local.h"
#include "script/files_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;

QByteArray digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The documents folder of a new user: the records database under ".quenlo", the files root and
// the storage folder beside it; the file and storage APIs installed as start-up does.
class HostileScriptTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        databasePath = documents.filePath(".quenlo/open_app_db_v9.db");
        test::finish(database.openAt(databasePath));
        database.queryTableNow(app::kJsStorageTable, {"k"}, {}, "id");
        setUpFiles(documents.path());
        test::finish(installFileApi(evaluator()));
        const Value setter = globalSetter();
        test::finish(installLocalStorage(setter, rows, documents.path()));
        releaseAllIn(setter);
        root = filesRootFolder(documents.path());
        storage = documents.filePath("js_storage");
        ASSERT_TRUE(QDir().mkpath(root + "/a"));
        ASSERT_TRUE(QDir().mkpath(storage));
        ASSERT_TRUE(writeFile(documents.filePath("outside.txt"), "outside"));
        canary = digestOf(databasePath);
        ASSERT_NE(canary, "<missing>");
    }
    Value run(const QString& body) { return eval("(async () => {" + body + "})()"); }
    // Every file outside the root and the storage folder is as it was.
    void expectOutsideUntouched() {
        EXPECT_EQ(digestOf(databasePath), canary);
        EXPECT_EQ(digestOf(documents.filePath("outside.txt")),
                  QCryptographicHash::hash("outside", QCryptographicHash::Sha256));
        QStringList left = QDir(documents.path())
                               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, QStringList({".quenlo", "js_storage", "outside.txt", "quenlo_fs"}));
        QStringList data = QDir(documents.filePath(".quenlo")).entryList(QDir::Files);
        EXPECT_TRUE(data.removeOne("open_app_db_v9.db"));
        for (const QString& name : data)
            EXPECT_TRUE(name.startsWith("open_app_db_v9.db-")) << name.toStdString();
    }

    // Read by the cases' planting steps.
public:
    QTemporaryDir documents;
    QString databasePath;
    app::RecordsDatabase database;
    app::RecordsStorageRows rows{database};
    QString root;
    QString storage;
    QByteArray canary;
};

// Each case plants links, runs a script that tries to reach the documents folder (where the
// database is) through them, and checks what the script was answered; nothing outside the root
// may be read, written, created or deleted.
TEST_F(HostileScriptTest, FileLinksNeverLeadOutOfTheRoot) {
    struct Case {
        const char* name;
        std::function<void(HostileScriptTest&)> plant;
        const char* script;
        Value answer;
        // Run between the script's first part (which resolves its paths) and its second.
        std::function<void(HostileScriptTest&)> between = nullptr;
        const char* after = nullptr;
        Value afterAnswer = Value();
    };
    const auto link = [](const char* target, const char* at) {
        return [=](HostileScriptTest& t) {
            ASSERT_TRUE(QFile::link(target, t.root + "/" + at)) << at;
        };
    };
    const Case cases[] = {
        // a/up -> .. names the root; moved to up it would name the documents folder, and a file
        // whose path was resolved before the move would reach the database.
        {"moving a relative link up a level", link("..", "a/up"),
         "globalThis.db = new JSFile('up/.quenlo/open_app_db_v9.db'); await db.path();"
         "return [await new JSFile('a/up').move('up'), await new JSFile('a/up').exist()];",
         ValueList{false, true}, nullptr,
         "return [await db.exist(), await db.size(), await db.open('r'), await db.delete(),"
         "        await new JSFile('up/.quenlo/open_app_db_v9.db').exist()];",
         ValueList{false, 0, false, false, false}},
        // The same link made outside the script after its paths were resolved: every operation
        // resolves again beneath the root and the kernel refuses the step out.
        {"a link that appears after the path was resolved", nullptr,
         "globalThis.db = new JSFile('up/.quenlo/open_app_db_v9.db'); await db.path();"
         "globalThis.out = new JSFile('up/planted.txt'); await out.path();"
         "return await db.exist();",
         false, [](HostileScriptTest& t) { ASSERT_TRUE(QFile::link("..", t.root + "/up")); },
         "const r = [await db.exist(), await db.size(), await db.open('r'),"
         "           await db.copy('stolen.db'), await new JSFile('stolen.db').exist(),"
         "           await out.open('w'), await db.move('gone.db'), await db.delete()];"
         "const w = new JSFile('w.txt'); await w.open('w'); await w.write('x'); await w.close();"
         "r.push(await w.copy('up/.quenlo/open_app_db_v9.db'), await w.move('up/x.txt'));"
         "return r;",
         ValueList{false, 0, false, false, false, false, false, false, false, false}},
        // A folder carrying a link that names the root from where it is, but would name the
        // documents folder once the folder moves up: the move is refused and undone.
        {"moving a folder that carries a relative link",
         [](HostileScriptTest& t) {
             ASSERT_TRUE(QDir().mkpath(t.root + "/a/b"));
             ASSERT_TRUE(QFile::link("../..", t.root + "/a/b/l"));
         },
         "return [await new JSFile('a/b').move('b'), await new JSFile('a/b/l').exist(),"
         "        await new JSFile('b').exist(),"
         "        await new JSFile('a/b/l/.quenlo/open_app_db_v9.db').exist()];",
         ValueList{false, true, false, false}},
        // Absolute links: one naming a place inside the root is followed, one leading out is not,
        // nor may it be moved or copied into the root's other folders.
        {"absolute links",
         [](HostileScriptTest& t) {
             ASSERT_TRUE(QFile::link(QFileInfo(t.root).canonicalFilePath() + "/a", t.root + "/in"));
             ASSERT_TRUE(QFile::link(t.documents.path(), t.root + "/a/docs"));
         },
         "const f = new JSFile('in/f.txt'); await f.open('w'); await f.write('in'); await "
         "f.close();"
         "return [await new JSFile('a/f.txt').size(), await new "
         "JSFile('a/docs/outside.txt').size(),"
         "        await new JSFile('a/docs').move('docs'),"
         "        await new JSFile('a/docs/outside.txt').copy('copied.txt'),"
         "        await new JSFile('in').move('a/in2')];",
         ValueList{2, 0, false, false, true}},
        // /proc magic links lead anywhere: never followed.
        {"a magic link", link("/proc/self/cwd", "cwd"),
         "return [await new JSFile('cwd').exist(), await new JSFile('cwd/x').open('w')];",
         ValueList{false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root + "/a"));
        if (c.plant) c.plant(*this);
        EXPECT_EQ(run(c.script), c.answer);
        if (c.between) c.between(*this);
        if (c.after) {
            EXPECT_EQ(run(c.after), c.afterAnswer);
        }
        expectOutsideUntouched();
    }
}

// A link in the storage folder is followed only while it stays in the folder.
TEST_F(HostileScriptTest, StorageLinksNeverLeadOutOfTheFolder) {
    ASSERT_TRUE(QFile::link("../.quenlo/open_app_db_v9.db", storage + "/db"));
    ASSERT_TRUE(QFile::link(documents.filePath("outside.txt"), storage + "/abs"));
    ASSERT_TRUE(writeFile(storage + "/kept", "kept"));
    ASSERT_TRUE(QFile::link("kept", storage + "/alias"));
    for (const char* name : {"db", "abs"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(evalError(QStringLiteral("local.read('%1')").arg(name))
                        .startsWith("FileSystemException: Cannot open file"));
        EXPECT_TRUE(evalError(QStringLiteral("local.write('%1', 'overwritten')").arg(name))
                        .startsWith("FileSystemException: Cannot open file"));
    }
    EXPECT_EQ(eval("local.read('alias')"), Value("kept"));
    // Removing a link removes the link, never what it names.
    EXPECT_EQ(eval("local.remove('db')"), Value());
    EXPECT_FALSE(QFileInfo(storage + "/db").isSymLink());
    expectOutsideUntouched();
}

// A NUL ends a name where the kernel reads it, so a name holding one would name another file.
TEST_F(HostileScriptTest, NamesHoldingNulAreRefused) {
    ASSERT_TRUE(writeFile(root + "/keep.txt", "keep"));
    ASSERT_TRUE(writeFile(root + "/m.txt", "moving"));
    ASSERT_TRUE(writeFile(storage + "/victim", "victim"));
    EXPECT_EQ(run("const m = new JSFile('m.txt');"
                  "return [await m.move('keep.txt\\u0000x'), await m.copy('keep.txt\\u0000x'),"
                  "        await new JSFile('keep.txt\\u0000x').open('w'),"
                  "        await new JSFile('keep.txt\\u0000x').delete(),"
                  "        await new JSFile('keep.txt\\u0000x').path()];"),
              Value(ValueList{false, false, false, false, ""}));
    EXPECT_EQ(digestOf(root + "/keep.txt"),
              QCryptographicHash::hash("keep", QCryptographicHash::Sha256));
    EXPECT_TRUE(QFile::exists(root + "/m.txt"));
    for (const char* call : {"local.write('victim\\u0000.bak', 'x')", "local.read('victim\\u0000')",
                             "local.remove('victim\\u0000.bak')"}) {
        SCOPED_TRACE(call);
        const QString error = evalError(call);
        EXPECT_TRUE(error.startsWith("FormatError: unusable storage file name 'victim"))
            << error.toStdString();
    }
    QFile victim(storage + "/victim");
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "victim");
}

// How deep a value nests along its first members, walked without recursion.
int depthOf(const Value& value) {
    int depth = 0;
    const Value* at = &value;
    while (at->isList() || at->isMap()) {
        ++depth;
        if (at->isList()) {
            if (at->toList().empty()) break;
            at = &at->toList().front();
        } else {
            if (at->toMap().empty()) break;
            at = &at->toMap().begin()->second;
        }
    }
    return depth;
}

// Building a million nested arrays takes the engine a while, longer still under the sanitizers:
// these calls get a longer bound than the usual few seconds.
constexpr int kDeepCallMs = 120'000;

// Replies and documents nested past the bound are refused with the one message for it; the host
// and the next call live on.
TEST_F(HostileScriptTest, DeeplyNestedRepliesAndDocumentsAreRefused) {
    // The reply to code, or the message of the error it throws (an empty reply then).
    const auto deepCall = [this](const QString& code) -> std::pair<Value, QString> {
        const base::ValueFuture future = base::futureOfTask(client->evaluateInScriptHost(code));
        QDeadlineTimer deadline(kDeepCallMs);
        while (!future.isReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        if (!future.isReady()) throw std::runtime_error("timed out waiting for a deep call");
        try {
            return {future.result(), QString()};
        } catch (const ScriptException& e) {
            return {Value(), e.error()->message()};
        }
    };
    struct Case {
        int depth;
        bool handled;
    };
    const Case cases[] = {{1'000, true}, {100'000, false}, {1'000'000, false}};
    const QString kinds[] = {"a=[a]", "a={k:a}"};
    for (const Case& c : cases) {
        for (const QString& kind : kinds) {
            SCOPED_TRACE(std::to_string(c.depth) + " " + kind.toStdString());
            const QString build =
                QStringLiteral("let a=[];for(let i=1;i<%1;i++)%2;").arg(c.depth).arg(kind);
            const auto [reply, error] = deepCall("(()=>{" + build + "return a})()");
            if (c.handled) {
                EXPECT_EQ(error, QString());
                EXPECT_EQ(depthOf(reply), c.depth);
            } else {
                EXPECT_EQ(error, QStringLiteral("RangeError: the value is nested too deeply"));
                // The same value as an argument to a function on the UI worker.
                EXPECT_EQ(deepCall("(()=>{" + build + "return local.set('s','k',a)})()").second,
                          QStringLiteral("RangeError: the value is nested too deeply"));
            }
            EXPECT_EQ(eval("1+1"), Value(2));
        }
        // A configuration document nested as deep under an ignored key.
        const QByteArray nested =
            QByteArray("{\"k\":").repeated(c.depth - 1) + "1" + QByteArray(c.depth - 1, '}');
        const QString document = QString::fromUtf8("{\"ignored\":" + nested + ",\"video\":[]}");
        if (c.handled) {
            EXPECT_NO_THROW(runtime::parseConfigDocument(document, "http://127.0.0.1/", {}));
        } else {
            try {
                runtime::parseConfigDocument(document, "http://127.0.0.1/", {});
                ADD_FAILURE() << "parsed at depth " << c.depth;
            } catch (const base::JsonParseError& e) {
                EXPECT_STREQ(e.what(), base::kValueTooDeepMessage);
            }
        }
    }
}

// A NUL after a document does not end it: the trailing bytes are refused as any others are.
TEST_F(HostileScriptTest, TrailingBytesAfterADocumentAreRefused) {
    const QString good = QStringLiteral("{\"video\":[]}");
    EXPECT_NO_THROW(runtime::parseConfigDocument(good, "http://127.0.0.1/", {}));
    for (const QString& document :
         {good + QChar(0) + "garbage", good + QChar(0), good + "garbage"}) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_THROW(runtime::parseConfigDocument(document, "http://127.0.0.1/", {}),
                     base::JsonParseError);
    }
}

}  // namespace
}  // namespace quenlo::script
