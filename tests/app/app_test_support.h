#pragma once

#include "app/records_database.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace quenlo::app::test {

// Runs a task to its end on a nested event loop and gives its result, rethrowing its failure
// (QCoro::waitFor never returns when the task fails).
template <class T>
T runTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* e, bool* d,
                          QEventLoop* l) -> QCoro::Task<void> {
            try {
                co_await t;
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
            l->quit();
        };
        auto running = wrapper(std::move(task), &error, &done, &loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> t, std::optional<T>* r, std::exception_ptr* e, bool* d,
                          QEventLoop* l) -> QCoro::Task<void> {
            try {
                r->emplace(co_await t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
            l->quit();
        };
        auto running = wrapper(std::move(task), &result, &error, &done, &loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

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
