#pragma once

#include "app/records_database.h"
#include "app/settings_store.h"
#include "base/app_log.h"
#include "runtime/settings_access.h"
#include "runtime/source_config.h"
#include "support/event_wait.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace quenlo::runtime::test {

// The tests' bounded waits and task runner, with the bound in milliseconds.
inline bool waitUntil(const std::function<bool()>& done, const char* what, int ms = 5000) {
    return quenlo::test::waitUntil(done, what, std::chrono::milliseconds(ms));
}
template <class T>
T runTask(QCoro::Task<T> task, int boundMs = 5000) {
    return quenlo::test::runTask(std::move(task), std::chrono::milliseconds(boundMs));
}

// The app's settings store over a records database in a fresh temporary folder, handed to the
// runtime through its settings edge.
class StoreSettings : public SettingsAccess {
public:
    StoreSettings() {
        if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
        runTask(m_database.openAt(m_dir.filePath(QStringLiteral("records.db"))));
    }
    QCoro::Task<QString> readText(QString key, QString fallback) override {
        co_return co_await m_store.readSetting<QString>(std::move(key), std::move(fallback));
    }
    QCoro::Task<void> writeText(QString key, QString value) override {
        co_await m_store.writeSetting(key, base::Value(value));
    }
    app::SettingsStore& store() { return m_store; }

private:
    QTemporaryDir m_dir;
    app::RecordsDatabase m_database;
    app::SettingsStore m_store{m_database};
};

inline SitePtr makeSite(const QString& key, std::int64_t type = 1) {
    auto site = std::make_shared<SiteSource>();
    site->key = key;
    site->name = key;
    site->api = QStringLiteral("//bb") + key;
    site->type = type;
    return site;
}

}  // namespace quenlo::runtime::test
