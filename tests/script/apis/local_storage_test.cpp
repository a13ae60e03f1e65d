/*
 * Runs the script-side `local` object against a real database and folder, both inside a temporary
 * directory made anew for each test. Calls go in as script text through eval; results are checked
 * both in what the script gets back and in the table rows or files left behind. Key-value calls
 * end in the database, while write, read and remove work on files under js_storage. The last test
 * calls the name and key helpers directly, without a script.
 */
#include "script/api_local.h"

#include "api_test_support.h"
#include "app/records_database.h"
#include "app/script_storage_rows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;

class LocalStorageTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        test::finish(database.openAt(documents.filePath(".quenlo/open_app_db_v9.db")));
        const Value setter = globalSetter();
        test::finish(installLocalStorage(setter, rows, documents.path()));
        releaseAllIn(setter);
    }
    // Reads the table straight from the database, past the script API, so a test sees what was
    // really stored. Sorting by id keeps the row order fixed.
    std::vector<app::SqlRow> storedRows() {
        return database.queryTableNow(app::kJsStorageTable, {"k", "v"}, {}, "id");
    }

    QTemporaryDir documents;
    app::RecordsDatabase database;
    // Built from database, so it has to stay declared after it: members are constructed in this
    // order and destroyed in reverse.
    app::RecordsStorageRows rows{database};
};

TEST_F(LocalStorageTest, ValuesByScopedKey) {
    // The two key parts are joined with an underscore, so ('a_b', 'c') and ('a', 'b_c') both mean
    // a_b_c and share one value. A key with no row reads as an empty string, and set answers null.
    // Numbers are stored as text: 3 comes back as "3".
    EXPECT_EQ(eval("(async () => [await local.get('a', 'b'),"
                   "  await local.set('a', 'b', 'one'), await local.get('a', 'b'),"
                   "  await local.set('a', 'b', 'two'), await local.get('a', 'b'),"
                   "  await local.get('a_b', 'c'), await local.set('a', 'b_c', 'shared key'),"
                   "  await local.get('a_b', 'c'),"
                   "  await local.set(1, 2, 3), await local.get('1', '2'),"
                   "  await local.del('a', 'b'), await local.get('a', 'b')])()"),
              Value(ValueList{"", Value(), "one", Value(), "two", "", Value(), "shared key",
                              Value(), "3", Value(), ""}));
    // The rows left are a_b_c and 1_2; a_b was overwritten in place and then deleted.
    EXPECT_EQ(storedRows().size(), 2u);
    // What the column cannot hold fails the call with the database's error.
    EXPECT_TRUE(evalError("local.set('a', 'n', null)").contains("NOT NULL"));
    EXPECT_FALSE(evalError("local.set('a', 'm', {x: 1})").isEmpty());
}

TEST_F(LocalStorageTest, TwoOverlappingSetsOfANewKeyLeaveOneRow) {
    // Both sets start before either is awaited, so each could find no row and insert its own. One
    // row holding the later value must remain.
    EXPECT_EQ(eval("Promise.all([local.set('s', 'k', 'first'), local.set('s', 'k', 'second')])"
                   ".then(() => local.get('s', 'k'))"),
              Value("second"));
    const auto stored = storedRows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at("k"), Value("s_k"));
}

TEST_F(LocalStorageTest, TextFilesInTheStorageFolder) {
    const QString folder = documents.filePath("js_storage");
    // In '../x:y z' the two dots become one underscore, the slash another, and the colon and space
    // are dropped, which gives __xyz.
    EXPECT_EQ(eval("local.write('../x:y z', '中文 text')"), Value(folder + "/__xyz"));
    EXPECT_EQ(eval("local.read('__xyz')"), Value("中文 text"));
    EXPECT_EQ(eval("local.write('__xyz', 'replaced').then(() => local.read('../x:y z'))"),
              Value("replaced"));
    EXPECT_EQ(eval("local.remove('__xyz')"), Value());
    EXPECT_FALSE(QFile::exists(folder + "/__xyz"));
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files), QStringList());

    EXPECT_TRUE(evalError("local.read('missing')").startsWith("FileSystemException: Cannot open"));
    EXPECT_TRUE(evalError("local.remove('missing')").startsWith("FileSystemException"));
    EXPECT_EQ(evalError("local.write('f', 5)"), "TypeError: text must be a string");
    // These names clean to nothing or to a single dot, neither of which can name a file. The
    // message quotes the name as the script passed it.
    for (const char* name : {"", " : ", ".", " . "})
        EXPECT_EQ(evalError(QStringLiteral("local.write('%1', 'x')").arg(name)),
                  QStringLiteral("FormatError: unusable storage file name '%1'").arg(name))
            << name;
}

TEST(StorageNames, CleanedToOneFileInTheFolder) {
    struct Case {
        const char* name;
        const char* cleaned;
    };
    const Case cases[] = {
        {"../x:y z", "__xyz"}, {"a\\b/c", "a_b_c"}, {"...", "_."},
        {"..", "_"},           {" \tpad\n", "pad"}, {"C:\\d", "C_d"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanStorageFileName(c.name), c.cleaned) << c.name;
    EXPECT_EQ(storageKey(Value("a"), Value(1)), "a_1");
}

}  // namespace
}  // namespace quenlo::script
