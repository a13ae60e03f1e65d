/*
 * Checks two layers that confine script paths. filesRootPath() turns script text into a path below
 * the files root, or into an empty string when it is unusable or a link leads out; its tests
 * compare strings. BeneathDir opens files and makes folders relative to one folder, and its test
 * runs the same expectations over one tree of links for both resolutions, reading the reason for a
 * refusal from errno.
 */
#include "script/files_root.h"

#include "script/beneath_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>

namespace quenlo::script {
namespace {

class FilesRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        root = filesRootFolder(base.path());
    }
    QTemporaryDir base;
    QString root;
};

TEST_F(FilesRootTest, ScriptPathsAreCleanedUnderTheRoot) {
    struct Case {
        QString path;
        QString underRoot;  // "" when the path is unusable
    };
    // mid(1) drops the leading slash: with a base of /tmp/q the expected tail is tmp/q.
    const QString b = base.path();
    // Spaces and colons vanish and backslashes become slashes before dots are judged, so '. .'
    // turns into '..' and then '_'. Absolute paths that stay below the root are resolved instead:
    // root/a/../b gives b, while root/../.quenlo/db leaves the root and is cleaned like other
    // text.
    const Case cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"/a/b.txt", "a/b.txt"},
        {"../../x", "_/_/x"},
        {". ./. ./x", "_/_/x"},
        {"./a/./b", "_/a/_/b"},
        {"a..b/c", "a_b/c"},
        {"C:\\Program Files\\x y", "C/ProgramFiles/xy"},
        {"\\\\server\\share\\f", "server/share/f"},
        {"a//b///c", "a/b/c"},
        {"  padded  ", "padded"},
        {" : : ", ""},
        {"", ""},
        {"///", ""},
        // Absolute paths outside the root, the files base itself, the root itself, and a way out
        // of the root: all land below the root.
        {"/etc/passwd", "etc/passwd"},
        {b, b.mid(1)},
        {b + "/.quenlo/open_app_db_v9.db", b.mid(1) + "/.quenlo/open_app_db_v9.db"},
        {root, root.mid(1)},
        {root + "/../.quenlo/db", root.mid(1) + "/_/.quenlo/db"},
        // Absolute paths already below the root are kept.
        {root + "/kept/f.bin", "kept/f.bin"},
        {root + "/a/../b", "b"},
    };
    for (const Case& c : cases) {
        const QString expected = c.underRoot.isEmpty() ? QString() : root + "/" + c.underRoot;
        EXPECT_EQ(filesRootPath(b, c.path), expected) << c.path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(filesRootPath(QString(), "a"), QString());
}

TEST_F(FilesRootTest, SymbolicLinksMustStayInsideTheRoot) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(root + "/inner"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/out"));
    ASSERT_TRUE(QFile::link(root + "/inner", root + "/in"));
    // The target does not exist, but a file created through this link would appear outside, so the
    // link is refused all the same.
    ASSERT_TRUE(QFile::link(outside.path() + "/missing", root + "/dangling"));
    EXPECT_EQ(filesRootPath(base.path(), "out/secret"), QString());
    EXPECT_EQ(filesRootPath(base.path(), "out"), QString());
    EXPECT_EQ(filesRootPath(base.path(), "dangling"), QString());
    EXPECT_EQ(filesRootPath(base.path(), root + "/out/x"), QString());
    // An accepted link keeps its own name in the answer: in/x, not inner/x.
    EXPECT_EQ(filesRootPath(base.path(), "in/x"), root + "/in/x");
}

TEST_F(FilesRootTest, AVeryLongPathStaysBelowTheRoot) {
    // Longer than Linux allows for a name or a whole path, so no such file can exist, yet the full
    // cleaned path is still expected.
    const QString longName = QString(5000, 'n');
    const QString resolved = filesRootPath(base.path(), "../" + longName + "/x");
    EXPECT_EQ(resolved, root + "/_/" + longName + "/x");
}

// The two ways of resolving beneath a folder give the same answers: the kernel's (openat2) and the
// walk used where the kernel has none.
class BeneathDirTest : public ::testing::TestWithParam<BeneathDir::Resolution> {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        top = base.filePath("top");
        ASSERT_TRUE(QDir().mkpath(top + "/a/b"));
        for (const auto& [path, bytes] : {std::pair{top + "/a/b/f.txt", "inside"},
                                          std::pair{base.filePath("secret.txt"), "secret"}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) > 0);
        }
        const QString canonical = QFileInfo(top).canonicalFilePath();
        // Pairs hold the target, then the link's place under top. A relative target is read from
        // the folder holding the link: '..' in a is top, '../..' in a/b is top too, but '../..' in
        // a is base, where secret.txt lies.
        const std::pair<QString, QString> links[] = {
            {"..", "a/up"},                // the folder itself
            {"../..", "a/b/l"},            // the folder itself, from deeper
            {"../..", "a/out"},            // above the folder
            {canonical + "/a/b", "abs"},   // absolute, inside
            {base.path(), "absout"},       // absolute, outside
            {"/proc/self/root", "magic"},  // a magic link
            {"loop2", "loop1"},            // a chain without end
            {"loop1", "loop2"},
            {"a/b/f.txt", "file"},
        };
        for (const auto& [target, at] : links) ASSERT_TRUE(QFile::link(target, top + "/" + at));
    }
    QTemporaryDir base;
    QString top;
};

TEST_P(BeneathDirTest, LinksAreFollowedOnlyBeneath) {
    const BeneathDir dir(top, GetParam());
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* path;
        int error;  // 0: opens
    };
    // a/b/l/file goes through l back to top, then through file to a/b/f.txt. a/up/.. reaches top
    // and then steps above it, hence EXDEV. An empty path opens the folder itself.
    const Case cases[] = {
        {"a/b/f.txt", 0},
        {"file", 0},
        {"a/up/a/b/f.txt", 0},
        {"a/b/l/file", 0},
        {"abs/f.txt", 0},
        {"a/b/../b/f.txt", 0},
        {"", 0},
        {"a/up/..", EXDEV},
        {"..", EXDEV},
        {"../secret.txt", EXDEV},
        {"a/out/secret.txt", EXDEV},
        {"absout/secret.txt", EXDEV},
        {"a/../../secret.txt", EXDEV},
        {"loop1", ELOOP},
        {"missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A successful call need not reset errno, so an old value could otherwise pass for this
        // case's error.
        errno = 0;
        const UniqueFd fd = dir.open(c.path, O_RDONLY);
        EXPECT_EQ(fd.isValid(), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
    }
    errno = 0;
    EXPECT_FALSE(dir.open("magic/etc/hostname", O_RDONLY).isValid());
    // A magic link may be refused as a link or as a step out, so both errors count; ENOENT would
    // suggest it had been followed.
    EXPECT_TRUE(errno == ELOOP || errno == EXDEV) << errno;
    // Created files land beneath too, or nowhere.
    EXPECT_TRUE(dir.open("abs/new.txt", O_WRONLY | O_CREAT).isValid());
    EXPECT_TRUE(QFile::exists(top + "/a/b/new.txt"));
    EXPECT_FALSE(dir.open("a/out/new.txt", O_WRONLY | O_CREAT).isValid());
    // a/out names base, so a file created before the refusal would show up here.
    EXPECT_FALSE(QFile::exists(base.filePath("new.txt")));
    EXPECT_FALSE(dir.makeFolders("a/out/made"));
    EXPECT_FALSE(QFile::exists(base.filePath("made")));
    EXPECT_TRUE(dir.makeFolders("abs/c/d"));
    EXPECT_TRUE(QFileInfo(top + "/a/b/c/d").isDir());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BeneathDirTest,
                         ::testing::Values(BeneathDir::Resolution::Kernel,
                                           BeneathDir::Resolution::Walk),
                         [](const auto& info) {
                             // gtest needs a distinct name for each value; a third resolution
                             // would also be called Walk here and clash.
                             return info.param == BeneathDir::Resolution::Kernel ? "Kernel"
                                                                                 : "Walk";
                         });

}  // namespace
}  // namespace quenlo::script
