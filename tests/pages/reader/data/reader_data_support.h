#pragma once

// Fixtures of the readers' data tests: a records database in a temporary folder, a channel that
// remembers what was posted on it, and books of numbered chapters.

#include "../../../runtime/runtime_test_support.h"
#include "app/event_channel.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "pages/reader/data/book_records.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "runtime/site_scripts.h"
#include "runtime/source_loaders.h"
#include "support/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quenlo::pages::reader::test {

using app::AppEvent;
using app::AppEventName;
using app::VodEpisode;
using base::Value;
using base::ValueList;
using base::ValueMap;
using quenlo::test::spinUntil;
using runtime::test::runTask;

// A list of `count` chapters named "c0".. with addresses "u0"...
inline std::vector<VodEpisode> numberedChapters(const QString& flag, int count) {
    std::vector<VodEpisode> list;
    for (int i = 0; i < count; ++i)
        list.push_back({flag, i, QStringLiteral("c%1").arg(i), QStringLiteral("u%1").arg(i)});
    return list;
}

inline runtime::BookItem bookOf(const QString& id, const QString& siteKey = QStringLiteral("s")) {
    auto site = std::make_shared<runtime::SiteSource>();
    site->key = siteKey;
    site->name = siteKey.toUpper();
    runtime::BookItem book = runtime::initBookItem(id, QStringLiteral("Book ") + id, site);
    book.pic = QStringLiteral("http://127.0.0.1/") + id + QStringLiteral(".jpg");
    book.ratio = 0.7;
    book.radius = 5;
    return book;
}

// A channel whose posts reach their listeners at once, with a listener that keeps every event.
struct RecordingChannel {
    RecordingChannel() {
        subscription = channel.subscribe([this](const AppEvent& e) { events.push_back(e); });
    }
    app::EventChannelGetter getter() {
        return [this] { return &channel; };
    }
    std::vector<AppEvent> named(AppEventName name) const {
        std::vector<AppEvent> found;
        for (const AppEvent& e : events)
            if (e.is(name)) found.push_back(e);
        return found;
    }
    QStringList names() const {
        QStringList list;
        for (const AppEvent& e : events) list << e.name();
        return list;
    }
    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    app::EventSubscription subscription;
    std::vector<AppEvent> events;
};

// A site whose script (inline, "//bc ...") runs on a real script host of its own.
struct ScriptedSite {
    ScriptedSite(const QString& script, const QString& key) : scripts(host, settings) {
        setenv("UI_TEST", "true", 1);
        host.install(std::make_unique<runtime::ScriptHostClient>(loaders.scriptSourceLoader()))
            .spawnScriptHostWorker();
        site = std::make_shared<runtime::SiteSource>();
        site->key = key;
        site->name = key.toUpper();
        site->api = script;
        site->type = 10;
    }
    ~ScriptedSite() { runTask(host.client()->sendCloseRequest()); }

    runtime::SourceLoaders loaders;
    runtime::test::StoreSettings settings;
    runtime::ScriptHostAccess host;
    runtime::SiteScripts scripts;
    runtime::SitePtr site;
};

class RecordsFixture : public ::testing::Test {
protected:
    RecordsFixture() { runTask(database.openAt(dir.filePath(QStringLiteral("records.db")))); }

    base::ValueMap rowOf(const QString& table, const QString& vid) {
        const auto rows = database.queryTableNow(table, {}, ValueMap{{"vid", vid}});
        return rows.empty() ? ValueMap{} : rows.front();
    }

    QTemporaryDir dir;
    app::RecordsDatabase database;
    app::RecordStores stores{database};
};

}  // namespace quenlo::pages::reader::test
