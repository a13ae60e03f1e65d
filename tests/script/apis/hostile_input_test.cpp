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
