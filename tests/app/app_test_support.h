#pragma once

#include "app/records_database.h"
#include "support/event_wait.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenlo::app::test {

using quenlo::test::runTask;

// The message of the failure of a call, "" when it does not fail.
template <class F>
QString failureOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// An open records database in a fresh temporary folder.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        runTask(db.openAt(path()));
    }
    QString path() const { return m_dir.filePath(QStringLiteral("records.db")); }

    QTemporaryDir m_dir;
    RecordsDatabase db;
};

}  // namespace quenlo::app::test
