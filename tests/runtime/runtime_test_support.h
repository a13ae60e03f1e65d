#pragma once

#include "app/records_database.h"
#include "app/settings_store.h"
#include "base/app_log.h"
#include "runtime/settings_access.h"
#include "runtime/source_config.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quenlo::runtime::test {

// Runs this thread's loop until `done` holds; false (and a test failure naming `what`) when it
// does not within the bound.
inline bool waitUntil(const std::function<bool()>& done, const char* what, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    // Wakes the loop now and then to look at the deadline; between events it sleeps.
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a task to its end (within `boundMs`) and gives its result, rethrowing its failure.
template <class T>
T runTask(QCoro::Task<T> task, int boundMs = 5000) {
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* e, bool* d) -> QCoro::Task<void> {
            try {
                co_await t;
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        };
        auto running = wrapper(std::move(task), &error, &done);
        if (!waitUntil([&] { return done; }, "a task", boundMs))
            throw std::runtime_error("timed out");
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> t, std::optional<T>* r, std::exception_ptr* e,
                          bool* d) -> QCoro::Task<void> {
            try {
                r->emplace(co_await t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        };
        auto running = wrapper(std::move(task), &result, &error, &done);
        if (!waitUntil([&] { return done; }, "a task", boundMs))
            throw std::runtime_error("timed out");
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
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
