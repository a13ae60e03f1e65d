// Saves records into the database file given as the first argument until it is killed. After each
// save has completed it writes the save's number to standard output, so the parent knows which
// saves were reported done. Save n is of item "v<n mod 300>" with extra {"n": n}: the first 300
// insert rows, the rest update them.
#include "app/record_store.h"
#include "app/records_database.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <unistd.h>
#include <cstdio>
#include <string>

using namespace quenlo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    app::RecordsDatabase database;
    QCoro::waitFor(database.openAt(QString::fromLocal8Bit(argv[1])));
    app::RecordStore store(database, QString::fromLatin1(app::kVodRecordsTable));
    for (long long n = 0;; ++n) {
        auto record = std::make_shared<app::HistoryRecord>();
        record->site = QStringLiteral("site");
        record->vid = QStringLiteral("v%1").arg(n % 300);
        record->name = QStringLiteral("name %1").arg(n);
        record->pic = QStringLiteral("pic");
        record->extra.insert(QStringLiteral("n"), base::Value(n));
        QCoro::waitFor(app::saveRecord(store, record));
        // A fresh store each time now and then, so saves also meet rows the store never loaded.
        if (n % 97 == 0) store.records().clear();
        const std::string line = std::to_string(n) + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
    }
}
