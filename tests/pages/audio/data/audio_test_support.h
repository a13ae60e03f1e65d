#pragma once

// Fixtures of the audio pages' tests: a records database in a temporary folder with the record
// stores and the audio-book queue, a site whose "play" answers the test's media files (after a
// delay chosen per id), players with null outputs, and the shared player over them.

#include "player_test_support.h"

#include "../../../runtime/fake_http_server.h"

#include "app/audio_book_queue.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "base/app_log.h"
#include "pages/audio/data/audio_book_session.h"
#include "pages/audio/data/music_session.h"
#include "pages/audio/data/shared_audio_player.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace quenlo::pages::audio::test {

using namespace std::chrono_literals;
using app::VodEpisode;
using base::Value;
using base::ValueList;
using base::ValueMap;
using quenlo::player::test::mp3Chapters;
using quenlo::player::test::run;
using quenlo::player::test::testMedia;
using quenlo::player::test::waitUntil;

// A player with null outputs over the audio preset.
inline std::shared_ptr<quenlo::player::PlayerFacade> nullOutputPlayer() {
    static quenlo::player::test::Texts texts;
    auto facade =
        std::make_shared<quenlo::player::PlayerFacade>(quenlo::player::audioPlayerConfig(texts));
    run(facade->setOption("ao", "null"));
    run(facade->setOption("vo", "null"));
    return facade;
}

// Lets the event loop run for `time` (for what must not happen meanwhile).
inline void settle(std::chrono::milliseconds time) {
    (void)waitUntil([] { return false; }, time);
}

inline QString openedFile(const quenlo::player::PlayerFacade& facade) {
    const auto& list = facade.state().playlist;
    if (list.index < 0 || list.index >= std::int64_t(list.medias.size())) return {};
    return list.medias[std::size_t(list.index)].uri();
}

class AudioSessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        quenlo::player::initPlayerNativeOnce();
        mp3Chapters();
    }

    void SetUp() override {
        base::setMinimumLogLevel(base::LogLevel::Error);
        ASSERT_TRUE(dir.isValid());
        run(database.openAt(dir.filePath(QStringLiteral("records.db"))));
        site->key = QStringLiteral("demo_novel");
        site->name = QStringLiteral("Demo");
    }

    void TearDown() override {
        if (auto p = shared.current()) run(p->dispose());
        for (auto& p : ownPlayers)
            if (!isDisposedPlayer(*p)) run(p->dispose());
    }

    // The site's "play": the address given for the id, after its delay.
    runtime::SiteCall siteCall() {
        return [this](runtime::SitePtr, QString function,
                      ValueList args) -> QCoro::Task<std::optional<Value>> {
            ++playCalls;
            const QString id = args.size() > 1 ? args[1].textOr(QString()) : QString();
            if (auto d = delays.find(id); d != delays.end()) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(d->second);
                co_await timer;
            }
            if (function != QStringLiteral("play") || !addresses.contains(id))
                co_return Value(ValueMap{});
            co_return Value(ValueMap{{"url", addresses.at(id)}, {"header", ValueMap{{"a", 1}}}});
        };
    }

    AudioPageServices services(bool sharedPlayer = true) {
        AudioPageServices s;
        s.call = siteCall();
        s.playerServices = &texts;
        s.sharedPlayer = sharedPlayer ? &shared : nullptr;
        s.makePlayer = [this] {
            auto p = nullOutputPlayer();
            ownPlayers.push_back(p);
            return p;
        };
        return s;
    }

    // Fills the queue with a book of chapters "c0".. whose ids "u0".. play the MP3 files (or the
    // given addresses), at `index`.
    void fillBook(int index, std::vector<QString> files = {}) {
        if (files.empty()) files = {mp3Chapters().begin(), mp3Chapters().end()};
        std::vector<VodEpisode> chapters;
        for (int i = 0; i < int(files.size()); ++i) {
            const QString id = QStringLiteral("u%1").arg(i);
            chapters.push_back({QStringLiteral("g"), i, QStringLiteral("c%1").arg(i), id});
            addresses[id] = served(files[std::size_t(i)]);
        }
        runtime::BookItem book =
            runtime::initBookItem(QStringLiteral("b1"), QStringLiteral("Book"), site);
        record = app::recordForItem({site->key, book.id, book.name, book.pic, book});
        app::AudioBookSource source{site->key, book.id, {{QStringLiteral("g"), chapters}}, book};
        app::fillAudioBookQueue(queue, app::BookType::Read, record, std::move(source),
                                QStringLiteral("g"), false, index);
    }

    // The stored position of a chapter, none when the record holds none.
    std::optional<std::int64_t> storedPosition(int chapter) const {
        const Value& pc = record->extra.at(QStringLiteral("pc"));
        if (!pc.isMap()) return std::nullopt;
        const Value& v = pc.toMap().at(QStringLiteral("g_%1").arg(chapter));
        if (v.isNone()) return std::nullopt;
        return std::int64_t(v.numberOr(0));
    }

    quenlo::player::test::Texts texts;
    QTemporaryDir dir;
    app::RecordsDatabase database;
    app::RecordStores stores{database};
    app::AudioBookQueue queue{stores};
    app::HistoryRecordPtr record;
    runtime::SitePtr site = std::make_shared<runtime::SiteSource>();
    std::map<QString, QString> addresses;
    // The media files over HTTP on 127.0.0.1, as a site names them (sites give network
    // addresses only); a file's address ends with its path.
    runtime::test::FakeHttpServer media{[](const runtime::test::SeenHttpRequest& request) {
        using runtime::test::FakeAnswer;
        QFile file(QUrl::fromPercentEncoding(request.target.toUtf8()));
        if (!file.open(QIODevice::ReadOnly)) return FakeAnswer{404};
        const QByteArray bytes = file.readAll();
        // Single byte ranges, which the engine seeks with.
        const QString range = request.header(QStringLiteral("range"));
        if (!range.startsWith(QLatin1String("bytes=")))
            return FakeAnswer{200, bytes, {{"Accept-Ranges", "bytes"}}};
        const QString spec = range.mid(6);
        const qint64 from = spec.section(QLatin1Char('-'), 0, 0).toLongLong();
        const QString end = spec.section(QLatin1Char('-'), 1, 1);
        const qint64 to =
            end.isEmpty() ? bytes.size() - 1 : std::min<qint64>(end.toLongLong(), bytes.size() - 1);
        if (from >= bytes.size() || to < from) return FakeAnswer{416};
        return FakeAnswer{206,
                          bytes.mid(from, to - from + 1),
                          {{"Accept-Ranges", "bytes"},
                           {"Content-Range",
                            QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(bytes.size())}}};
    }};
    // The address of a media file on the test server; other addresses as they are.
    QString served(const QString& file) const {
        return file.startsWith(QLatin1Char('/'))
                   ? media.url(QString::fromLatin1(QUrl::toPercentEncoding(file, "/")))
                   : file;
    }
    std::map<QString, int> delays;  // ms
    int playCalls = 0;
    SharedAudioPlayer shared{[] { return nullOutputPlayer(); }};
    std::vector<std::shared_ptr<quenlo::player::PlayerFacade>> ownPlayers;
};

}  // namespace quenlo::pages::audio::test
