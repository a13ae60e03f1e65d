#pragma once

#include "app/settings_store.h"
#include "runtime/settings_access.h"

namespace quenlo::app {

// The site runtime's settings edge over the app's settings store. UI thread; the store outlives
// it.
class StoreSettingsAccess : public runtime::SettingsAccess {
public:
    explicit StoreSettingsAccess(SettingsStore& store) : m_store(store) {}
    QCoro::Task<QString> readText(QString key, QString fallback) override {
        co_return co_await m_store.readSetting<QString>(std::move(key), std::move(fallback));
    }
    QCoro::Task<void> writeText(QString key, QString value) override {
        co_await m_store.writeSetting(key, base::Value(value));
    }

private:
    SettingsStore& m_store;
};

}  // namespace quenlo::app
