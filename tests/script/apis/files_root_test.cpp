#include "script/files_root.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const QString b = base.path();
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
    ASSERT_TRUE(QFile::link(outside.path() + "/missing", root + "/dangling"));
    EXPECT_EQ(filesRootPath(base.path(), "out/secret"), QString());
    EXPECT_EQ(filesRootPath(base.path(), "out"), QString());
    EXPECT_EQ(filesRootPath(base.path(), "dangling"), QString());
    EXPECT_EQ(filesRootPath(base.path(), root + "/out/x"), QString());
    EXPECT_EQ(filesRootPath(base.path(), "in/x"), root + "/in/x");
}

TEST_F(FilesRootTest, AVeryLongPathStaysBelowTheRoot) {
    const QString longName = QString(5000, 'n');
    const QString resolved = filesRootPath(base.path(), "../" + longName + "/x");
    EXPECT_EQ(resolved, root + "/_/" + longName + "/x");
}

}  // namespace
}  // namespace quenlo::script
