/*
 * Runs the JavaScript JSFile class through a script evaluator and checks both the answers scripts
 * get and the bytes left on disk. SetUp installs the file API over a temporary folder; the tests
 * then pass async bodies to run() and read results back with fileBytes(). A body is a function
 * scope of its own, so objects a later call needs are put on globalThis. Statements inside a test
 * rely on files and open handles left by earlier ones and cannot be reordered.
 */
#include "script/api_file.h"

#include "api_test_support.h"
#include "base/app_log.h"
#include "base/json.h"
#include "script/files_root.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;

// A file that cannot be opened gives a marker text, so a comparison can tell it from an empty
// file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FileApiTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(base.isValid());
        setUpFiles(base.path());
        test::finish(installFileApi(evaluator()));
        root = filesRootFolder(base.path());
    }
    // Runs an async script body and gives what it returns.
    Value run(const QString& body) { return eval("(async () => {" + body + "})()"); }

    QTemporaryDir base;
    QString root;
};

TEST_F(FileApiTest, EveryMethodOnAFileInANewFolder) {
    // The first false shows that constructing a JSFile creates nothing; open('w') then makes both
    // folders and the file. write() answers false even when the bytes arrive, so success is proved
    // by the size of 3 and the bytes read below.
    EXPECT_EQ(run("const f = new JSFile('dir/sub/a.txt'); globalThis.f = f;"
                  "return [await f.exist(), await f.open('w'), await f.write('abc'),"
                  "        await f.flush(), await f.size(), await f.close(), await f.exist()];"),
              Value(ValueList{false, true, false, Value(), 3, Value(), true}));
    EXPECT_EQ(fileBytes(root + "/dir/sub/a.txt"), "abc");
    EXPECT_EQ(run("return await f.path();"), Value(root + "/dir/sub/a.txt"));

    // Reading: at the current position (-1 or absent), at a given one, short at the end.
    EXPECT_EQ(run("await f.open('r'); const t = (b) => String.fromCharCode(...new Uint8Array(b));"
                  "globalThis.t = t;"
                  "return [t(await f.read(2)), t(await f.read(4, -1)), t(await f.read(2, 0)),"
                  "        await f.open('w'), t(await f.read(10, 1))];"),
              Value(ValueList{"ab", "c", "ab", true, "bc"}));
    // A write through the read handle fails the promise.
    EXPECT_TRUE(evalError("f.write('x')").startsWith("FileSystemException: write failed"));
    EXPECT_EQ(evalError("f.read('2')"), "TypeError: length must be an integer");
    EXPECT_EQ(evalError("f.read(2, 'x')"), "TypeError: position must be an integer");
    EXPECT_EQ(evalError("new JSFile(5)"), "TypeError: path must be a string");

    // Append, then an unknown mode.
    EXPECT_EQ(run("await f.close(); const g = new JSFile('dir/sub/a.txt');"
                  "const r = [await g.open('a'), await g.write(new Uint8Array([100, 101]).buffer),"
                  "           await g.write('X', 0)];"
                  "await g.close(); r.push(await new JSFile('other').open('x')); return r;"),
              Value(ValueList{true, false, false, false}));
    // Bytes 100 and 101 are 'd' and 'e'. The 'X' was given position 0 yet lands last, because
    // append mode ignores the position. The leading abc also shows that calling open('w') on the
    // already open f did not truncate the file.
    EXPECT_EQ(fileBytes(root + "/dir/sub/a.txt"), "abcdeX");

    // Copy, then move: the moved object keeps its old path, which no longer exists.
    EXPECT_EQ(
        run("const c = [await f.copy('dir/b.txt'), await f.copy('missing/dir/x')];"
            "c.push(await f.move('moved.txt'), await f.path() === f.__p, await f.exist());"
            "c.push(await new JSFile('dir').copy('dir2'), await new JSFile('nope').move('z'));"
            "return c;"),
        Value(ValueList{true, false, true, false, false, false, false}));
    // copy() leaves its source in place, so the move after it still has content to carry. Unlike
    // open('w'), copy() makes no folders, which is why 'missing/dir/x' was answered false.
    EXPECT_EQ(fileBytes(root + "/dir/b.txt"), "abcdeX");
    EXPECT_EQ(fileBytes(root + "/moved.txt"), "abcdeX");

    // A folder: moved whole, exists, has size 0, and is deleted with its content.
    EXPECT_EQ(
        run("const d = new JSFile('dir');"
            "return [await d.exist(), await d.size(), await d.move('archive'),"
            "        await new JSFile('archive/b.txt').size(), await new JSFile('dir').exist(),"
            "        await new JSFile('archive').delete(), await new JSFile('archive').exist(),"
            "        await new JSFile('archive').delete()];"),
        Value(ValueList{true, 0, true, 6, false, true, false, false}));
}

TEST_F(FileApiTest, MissingFilesUnusablePathsAndSharedBuffers) {
    // Failures here come back as plain answers, not exceptions: after the failed open, read()
    // gives an empty buffer and shared() an empty value.
    EXPECT_EQ(run("const m = new JSFile('none.txt');"
                  "return [await m.open('r'), (await m.read(10)).byteLength,"
                  "        await m.shared(), await m.write('x'), await m.size()];"),
              Value(ValueList{false, 0, Value(), false, 0}));
    EXPECT_EQ(run("const u = new JSFile(' : : ');"
                  "return [await u.open('w'), await u.path(), await u.exist(), await u.size(),"
                  "        await u.delete(), await u.move('x'), await new JSFile('x').move(' ')];"),
              Value(ValueList{false, "", false, 0, false, false, false}));

    // shared() at the end of the file: full length, all zero; freed, it writes nothing.
    EXPECT_EQ(
        run("const w = new JSFile('s.bin'); await w.open('w'); await w.write('hello');"
            "await w.close(); const f = new JSFile('s.bin'); await f.open('r');"
            "const whole = await f.shared();"
            "const at = await f.shared();"
            "const out = new JSFile('copy.bin'); await out.open('w');"
            "await out.write(whole.__hostObj); whole.free(); await out.write(whole.__hostObj);"
            "await out.write(whole); await out.close();"
            "return [whole.length, at.length, Array.from(new Uint8Array(at.buffer())).join(''),"
            "        whole.buffer() === undefined];"),
        Value(ValueList{5, 5, "00000", true}));
    // Three writes were made but one hello arrives: the first passes the buffer while it is alive,
    // the other two after free().
    EXPECT_EQ(fileBytes(root + "/copy.bin"), "hello");
}

TEST_F(FileApiTest, NoPathLeavesTheFilesRoot) {
    QTemporaryDir outside;
    const QString victim = base.path() + "/victim.txt";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/link"));
    // Cleaning drops spaces and turns backslashes into slashes, so '. .' becomes '..' only
    // afterwards, and a check on the raw text would miss it. The 300-letter names exceed the usual
    // 255-byte limit for one name.
    const QString attempts[] = {
        victim,
        base.path(),
        base.path() + "/",
        root,
        root + "/../victim.txt",
        "../victim.txt",
        "../../../../../../../../tmp/x",
        ". ./. ./victim.txt",
        "..\\..\\victim.txt",
        "C:\\victim.txt",
        "C:/../victim.txt",
        ":../:victim.txt",
        "link/planted.txt",
        "link",
        QString(300, 'L') + "/" + QString(300, 'M'),
    };
    base::LogCapture log;
    for (const QString& path : attempts) {
        // JSON escapes the backslashes, so the script receives the path exactly as listed.
        eval("globalThis.p = " + QString::fromUtf8(base::toJson(Value(path))));
        const Value answer =
            run("const f = new JSFile(p); const o = await f.open('w');"
                "if (o) { await f.write('planted'); await f.close(); }"
                "globalThis.f = f; return [o, await f.path()];");
        ASSERT_TRUE(answer.isList()) << path.toStdString();
        const QString resolved = answer.toList()[1].toText();
        // Empty means the path was unusable. The slash after root matters: without it the root
        // itself, or a sibling sharing its prefix, would pass.
        EXPECT_TRUE(resolved.isEmpty() || resolved.startsWith(root + "/")) << path.toStdString();
        // Before the delete, which would take a planted file away again.
        EXPECT_TRUE(QDir(outside.path()).isEmpty()) << path.toStdString();
        // delete() is an escape attempt too: if it reached the victim, the check after the loop
        // would no longer find its content.
        run("return await globalThis.f.delete();");
    }
    EXPECT_EQ(fileBytes(victim), "keep");
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // Catches files planted beside the root, which the checks on victim and outside would not
    // notice.
    const QStringList left = QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList({"quenlo_fs", "victim.txt"}));
}

}  // namespace
}  // namespace quenlo::script
