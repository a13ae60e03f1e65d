// The built-in configuration as a fresh install runs it: its document parses into five sites,
// one per content kind, and every site answers its calls through quenlo-host on the real host
// with the bundle beside the program; the play addresses it hands out open in the real player.
// Every wait is bounded.

#include "base/json.h"
#include "base/value.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"
#include "player/player_test_support.h"
#include "runtime/config_document.h"
#include "runtime/source_loaders.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>

namespace quenlo {
namespace {

using base::Value;
using base::ValueList;

// Bounds each single wait in milliseconds, not a whole test: a test with several runs and player
// openings can take a multiple of it.
constexpr int kWaitMs = 10000;
const QString kDemoConfig = QStringLiteral("assets://config/demo.json");

// The bundle folder beside quenlo-host, where the build puts the assets.
QString bundleFolder() {
    return QFileInfo(QStringLiteral(QUENLO_HOST_PROGRAM)).absolutePath() +
           QStringLiteral("/data/assets");
}

TEST(DemoConfig, ParsesIntoTheSitesOfEachKindAndAPushSite) {
    QFile file(bundleFolder() + QStringLiteral("/asset/config/demo.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const runtime::SourceConfig config =
        runtime::parseConfigDocument(QString::fromUtf8(file.readAll()), kDemoConfig, {});
    // The entries refer to the site lists inside config, which therefore has to outlive this
    // table.
    const struct {
        const runtime::SiteList& sites;
        QStringList keys;
    } kinds[] = {{config.video.sites,
                  {"demo_video", "demo_shapes", "demo_index", "demo_more_1", "demo_more_2",
                   "demo_more_3", "demo_more_4"}},
                 {config.read.sites, {"demo_novel"}},
                 {config.comic.sites, {"demo_comic"}},
                 {config.music.sites, {"demo_music"}},
                 {config.pan.sites, {"demo_drive"}}};
    auto checkSite = [](const runtime::SiteSource& site) {
        EXPECT_TRUE(site.api.startsWith(QStringLiteral("assets://js/demo/")));
        EXPECT_TRUE(QFile::exists(runtime::bundleFilePath(
            bundleFolder(), QString(site.api).replace("assets://", "asset/"))))
            << site.api.toStdString();
        EXPECT_TRUE(site.ext.isMap());
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.keys.front().toStdString());
        QStringList keys;
        for (const runtime::SitePtr& site : kind.sites) {
            keys << site->key;
            checkSite(*site);
        }
        // Comparing whole lists also fixes the order of the sites, which the index check below
        // relies on.
        EXPECT_EQ(keys, kind.keys);
    }
    // One index site, whose items open the search; seven sites to search, more than the six
    // searched at a time; the push site stands apart from the list.
    for (size_t i = 0; i < config.video.sites.size(); ++i)
        EXPECT_EQ(config.video.sites[i]->indexs, i == 2) << i;
    // Stops the test on a null pointer, since the next line dereferences it.
    ASSERT_TRUE(config.video.pushAgent);
    checkSite(*config.video.pushAgent);
    EXPECT_TRUE(config.colours.empty());
}

// What one finished host process left behind. The exit code stays -1 when the process timed out or
// crashed, so a check for 0 covers those cases too.
struct HostRun {
    int exitCode = -1;
    QList<Value> replies;  // stdout, one JSON value a line
    QString err;
};

// One run of quenlo-host with the demo configuration and a site: the commands joined by "--".
class DemoSitesTest : public ::testing::Test {
protected:
    // Each test gets a fixture of its own and so a new folder. What a site remembers, such as the
    // last chapter read, passes between the runs of one test but not between tests.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // For the site "demo_video" and the commands {"home"} and {"detail", "v01"}, the arguments
    // after the options are: home -- detail v01. The separator goes only between commands, not
    // before the first or after the last.
    QStringList arguments(const QString& site, const QList<QStringList>& commands) const {
        QStringList args{"--documents", folder.filePath("docs"), "--config", kDemoConfig, "--site",
                         site};
        for (qsizetype i = 0; i < commands.size(); ++i) {
            if (i > 0) args << "--";
            args << commands[i];
        }
        return args;
    }
    // ASSERT_TRUE leaves only this function, which is why it returns void. After a failed start
    // the caller goes on; in run() the wait for the end then gives false and the result keeps its
    // exit code of -1.
    void start(QProcess& process, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("UI_TEST");  // the program finds the engine in itself
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENLO_HOST_PROGRAM), args);
        ASSERT_TRUE(process.waitForStarted(kWaitMs)) << process.errorString().toStdString();
    }
    HostRun run(const QString& site, const QList<QStringList>& commands) {
        QProcess process;
        start(process, arguments(site, commands));
        HostRun result;
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            // kill() does not wait for the process to end, so a second bounded wait collects it.
            process.waitForFinished(kWaitMs);
            ADD_FAILURE() << "quenlo-host did not finish for " << site.toStdString();
            return result;
        }
        // exitCode() means something only after a normal exit, so a crash is mapped to -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The output ends with a newline, so the split leaves an empty last piece, which is
        // skipped. The replies keep the order of the commands: replies[i] answers commands[i].
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) result.replies << base::parseJson(line);
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Runs the commands, then keeps the host serving while `use` gets their replies; stops it
    // with SIGINT afterwards.
    void serve(const QString& site, const QList<QStringList>& commands,
               const std::function<void(const QList<Value>&)>& use) {
        QProcess host;
        QList<QStringList> all = commands;
        // Goes last, so the other commands are answered before the host settles into serving.
        all << QStringList{"serve"};
        start(host, arguments(site, all));
        QList<Value> replies;
        QDeadlineTimer deadline(kWaitMs);
        // Ends when every command has its reply, when time is up or when the host has stopped. The
        // short wait inside lets all three be looked at again about every 50 ms. Only complete
        // lines are parsed, so half a JSON value stays in the buffer until its rest arrives.
        while (replies.size() < commands.size() && !deadline.hasExpired() &&
               host.state() == QProcess::Running) {
            host.waitForReadyRead(50);
            while (host.canReadLine()) replies << base::parseJson(host.readLine().trimmed());
        }
        // When replies are missing, the function returns here without calling `use`; the QProcess
        // destructor then kills the host if it is still running.
        ASSERT_EQ(replies.size(), commands.size()) << host.readAllStandardError().toStdString();
        // The addresses in the replies point into the running host, so they have to be used before
        // the signal is sent. A failed ASSERT inside `use` leaves only the callback, and the host
        // is still stopped below.
        use(replies);
        ::kill(pid_t(host.processId()), SIGINT);
        ASSERT_TRUE(host.waitForFinished(kWaitMs)) << "serve did not end on SIGINT";
        // An exit code of 0 shows that the host handled the signal and ended by itself.
        EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    }

    QTemporaryDir folder;
};

// The first entry of a reply's "list".
Value firstOf(const Value& reply) {
    const ValueList& list = reply[QStringLiteral("list")].toList();
    // front() is undefined on an empty list, so that case gives a default Value instead.
    return list.empty() ? Value() : list.front();
}

int listSize(const Value& reply) {
    return int(reply[QStringLiteral("list")].toList().size());
}

QStringList textsOf(const Value& list, const char* key) {
    QStringList texts;
    // An entry without a text under the key adds an empty string, so the result has one item for
    // each entry and a gap shows up in the comparison.
    for (const Value& entry : list.toList()) texts << entry[QString::fromLatin1(key)].textOr("");
    return texts;
}

// The play lists of a detail record: [name, first entry id] of each list.
QList<QStringList> firstEntries(const Value& record, const char* names, const char* groups) {
    // Both texts hold one part for each play list, split by "$$$", and the parts are paired by
    // position. Within a list, '#' separates the entries and '$' the name from the id:
    // "第61章$gen:b4:61" gives "gen:b4:61".
    const QStringList from = record[QString::fromLatin1(names)].textOr("").split("$$$");
    const QStringList urls = record[QString::fromLatin1(groups)].textOr("").split("$$$");
    QList<QStringList> entries;
    for (qsizetype i = 0; i < urls.size(); ++i)
        entries << QStringList{from.value(i), urls[i].split('#').front().section('$', 1, 1)};
    return entries;
}

// A status and the body of a GET, by curl (bounded).
std::pair<int, QByteArray> fetch(const QString& url) {
    QProcess curl;
    // The -w text puts the status on a line of its own after the body. Its 5 s limit is shorter
    // than the wait below, so curl normally gives up first and still reports.
    curl.start("curl", {"-s", "--max-time", "5", "-w", "\n%{http_code}", url});
    if (!curl.waitForFinished(kWaitMs)) return {0, {}};
    QByteArray out = curl.readAllStandardOutput();
    // The body may hold newlines itself, above all in a picture, so only the last one separates it
    // from the status.
    const qsizetype cut = out.lastIndexOf('\n');
    return {out.mid(cut + 1).toInt(), out.left(cut)};
}

// Opens the address in the player with null outputs: its duration once known (zero when the
// file did not load), and its tracks.
struct Opened {
    std::int64_t durationMs = 0;
    player::Tracks tracks;
};
// Blocks until the file has loaded or the time is up. A file that fails to load is not reported
// here: it shows as a duration of 0, which the callers compare with the expected length.
Opened openInPlayer(const QString& address) {
    using player::test::run;
    player::initPlayerNativeOnce();
    player::PlayerFacade p(player::audioPlayerConfig(player::test::Texts()));
    // Both outputs are set before the file is opened, so that playing needs neither a sound device
    // nor a window.
    run(p.setOption("ao", "null"));
    run(p.setOption("vo", "null"));
    run(p.open(player::initMedia(address)));
    Opened opened;
    if (player::test::waitUntil([&] { return p.state().duration.count() > 0; },
                                std::chrono::milliseconds(kWaitMs))) {
        // The count is in microseconds, so dividing by 1000 gives milliseconds. Callers divide by
        // 1000 again, which drops the fraction: 24040 ms counts as 24 s.
        opened.durationMs = p.state().duration.count() / 1000;
        // The list holds the entries auto and no besides the real tracks, so more than two means
        // that a real one has arrived. The result is not checked: without an audio track this
        // waits out its time and goes on.
        player::test::waitUntil([&] { return p.state().tracks.audio.size() > 2; },
                                std::chrono::milliseconds(kWaitMs));
        opened.tracks = p.state().tracks;
    }
    // Reached on success and on timeout alike; the tracks have been copied out before.
    run(p.dispose());
    return opened;
}

TEST_F(DemoSitesTest, TheShapesSiteAsksForEveryCardShapeAndItsDetailsLinkOnward) {
    const HostRun r = run("demo_shapes", {{"home"},
                                          {"category", "sections", "1"},
                                          {"category", "rows", "1"},
                                          {"detail", "v02"},
                                          {"support", "demo:v03"},
                                          {"support", "something else"},
                                          {"detail", "demo:v03"},
                                          {"search", "星"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The replies are read by index from here on, so a missing one has to end the test first.
    ASSERT_EQ(r.replies.size(), 8);
    const Value& home = r.replies[0];
    EXPECT_EQ(textsOf(home["class"], "type_name"),
              (QStringList{"横图", "行卡", "文字", "圆图", "分区"}));
    const ValueList& classes = home["class"].toList();
    EXPECT_EQ(classes[0]["land"], Value(1));
    EXPECT_EQ(classes[1]["tline"], Value(102));
    EXPECT_EQ(classes[2]["tline"], Value(-2));
    EXPECT_EQ(classes[3]["circle"], Value(1));
    // Each section item opens one type of the catalogue as a sub-category.
    EXPECT_EQ(textsOf(r.replies[1]["list"], "vod_name"), (QStringList{"电影", "剧集", "动画"}));
    // The nested type_id is the link: it names the category to open next.
    EXPECT_EQ(firstOf(r.replies[1])["cate"]["type_id"], Value("movie"));
    EXPECT_EQ(listSize(r.replies[2]), 6);
    const Value record = firstOf(r.replies[3]);
    EXPECT_EQ(record["vod_name"], Value("山城夜雨"));
    EXPECT_TRUE(record["vod_director"].textOr("").startsWith("[a=s:"));
    EXPECT_TRUE(record["vod_actor"].textOr("").contains("[/a]"));
    EXPECT_TRUE(record["vod_content"].textOr("").contains("[a=d:v01/]"));
    EXPECT_EQ(record["detail"], Value(1));
    EXPECT_EQ(record["likes"].toList().size(), 6u);
    // The site accepts an address of the form "demo:v03" and refuses other text. The detail
    // command below then takes the same address in place of a plain id.
    EXPECT_EQ(r.replies[4], Value(true));
    EXPECT_EQ(r.replies[5], Value(false));
    EXPECT_EQ(firstOf(r.replies[6])["vod_name"], Value("搬家日记")) << "the pushed video";
    EXPECT_EQ(textsOf(r.replies[7]["list"], "vod_name").size(), 2);
}

TEST_F(DemoSitesTest, TheVideoSitePagesFiltersSearchesAndPlaysBothSources) {
    const HostRun r = run("demo_video", {{"home"},
                                         {"category", "movie", "1"},
                                         {"category", "movie", "3"},
                                         {"category", "movie", "1", R"({"year":"2024"})"},
                                         {"detail", "v01"},
                                         {"search", "山"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 6);
    const Value& home = r.replies[0];
    EXPECT_EQ(textsOf(home["class"], "type_name"), (QStringList{"电影", "剧集", "动画"}));
    EXPECT_EQ(textsOf(home["filters"]["movie"], "key"), (QStringList{"year", "genre"}));
    // A page holds three items, and the last of the three pages holds a single one.
    EXPECT_EQ(r.replies[1]["pagecount"], Value(3));
    EXPECT_EQ(listSize(r.replies[1]), 3);
    EXPECT_EQ(r.replies[2]["page"], Value(3));
    EXPECT_EQ(listSize(r.replies[2]), 1);
    // The filter was passed as JSON text after the page number, and the total counts the matches,
    // not the whole category.
    EXPECT_EQ(r.replies[3]["total"], Value(3));  // the movies of 2024
    EXPECT_EQ(textsOf(r.replies[5]["list"], "vod_name"), QStringList{"山城夜雨"});
    // The covers are bundle files served by the loopback server (gone with this run).
    EXPECT_TRUE(firstOf(r.replies[1])["vod_pic"].textOr("").endsWith("/assets/media/cover_1.jpg"));

    const Value record = firstOf(r.replies[4]);
    EXPECT_EQ(record["vod_name"], Value("星港来信"));
    const QList<QStringList> sources = firstEntries(record, "vod_play_from", "vod_play_url");
    ASSERT_EQ(sources.size(), 2);
    QList<QStringList> plays;
    // The list's name and the first entry's id are what the play command takes, so the detail
    // reply of one run becomes the input of the next.
    for (const QStringList& source : sources) plays << QStringList{"play", source[0], source[1]};
    // Play is asked for in a host that keeps running, because the addresses stop working once
    // their process ends.
    serve("demo_video", plays, [](const QList<Value>& replies) {
        const Opened first = openInPlayer(replies[0]["url"].textOr(""));
        EXPECT_EQ(first.durationMs / 1000, 24);
        const Opened multi = openInPlayer(replies[1]["url"].textOr(""));
        EXPECT_EQ(multi.durationMs / 1000, 3);
        EXPECT_EQ(multi.tracks.audio.size(), 4u);     // auto, no and the two tracks
        EXPECT_EQ(multi.tracks.subtitle.size(), 3u);  // auto, no and the subtitles
    });
}

TEST_F(DemoSitesTest, TheNovelSiteDecodesGbkChaptersAndRemembersTheLastOne) {
    const HostRun r = run("demo_novel", {{"home"},
                                         {"category", "novel", "1"},
                                         {"category", "novel", "2"},
                                         {"detail", "b1"},
                                         {"play", "正文", "b1_2.gbk"},
                                         {"detail", "b1"},
                                         {"detail", "a1"},
                                         {"search", "邮差"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 8);
    EXPECT_EQ(textsOf(r.replies[0]["class"], "type_id"), (QStringList{"novel", "audio"}));
    EXPECT_EQ(r.replies[1]["pagecount"], Value(2));
    EXPECT_EQ(listSize(r.replies[1]) + listSize(r.replies[2]), 4);
    // The id of the first chapter comes from the detail record; the play command above takes the
    // second chapter, so the remark checked below cannot come from the first.
    EXPECT_EQ(firstEntries(firstOf(r.replies[3]), "volumes", "urls"),
              (QList<QStringList>{{"正文", "b1_1.gbk"}}));
    // The text matches only if the chapter's GBK bytes were decoded as such; read as another
    // encoding they would give other characters.
    EXPECT_TRUE(r.replies[4]["content"].textOr("").startsWith("天快亮的时候，远处传来了汽笛声。"))
        << base::toJson(r.replies[4]).toStdString();
    // The same detail command as replies[3], but sent after the play command, which stored the
    // chapter. The order of the commands in this run matters.
    EXPECT_EQ(firstOf(r.replies[5])["book_remarks"], Value("上次读到：第二章 来船"));
    EXPECT_EQ(textsOf(r.replies[7]["list"], "book_name"), QStringList{"小镇邮差"});

    const Value audioBook = firstOf(r.replies[6]);
    EXPECT_EQ(audioBook["audio"], Value(1));
    const QList<QStringList> chapters = firstEntries(audioBook, "volumes", "urls");
    ASSERT_EQ(chapters.size(), 1);
    serve("demo_novel", {{"play", chapters[0][0], chapters[0][1]}},
          [](const QList<Value>& replies) {
              EXPECT_EQ(openInPlayer(replies[0]["url"].textOr("")).durationMs / 1000, 2);
          });
}

TEST_F(DemoSitesTest, TheComicSiteOpensItsSealedChapterIds) {
    const HostRun r = run("demo_comic", {{"home"},
                                         {"category", "serial", "1"},
                                         {"category", "serial", "2"},
                                         {"detail", "c1"},
                                         {"search", "灯笼"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 5);
    EXPECT_EQ(textsOf(r.replies[0]["class"], "type_name"), (QStringList{"连载", "完结"}));
    EXPECT_EQ(r.replies[1]["pagecount"], Value(2));
    // One book from each page, joined in page order, shows that the second page goes on where the
    // first ended.
    EXPECT_EQ(textsOf(r.replies[1]["list"], "book_id") + textsOf(r.replies[2]["list"], "book_id"),
              (QStringList{"c1", "c2"}));
    EXPECT_EQ(textsOf(r.replies[4]["list"], "book_name"), QStringList{"灯笼街"});
    const QList<QStringList> chapters = firstEntries(firstOf(r.replies[3]), "volumes", "urls");
    ASSERT_EQ(chapters.size(), 1);
    EXPECT_FALSE(chapters[0][1].contains("c1"));  // an opaque token
    // The token was made by the process of run() and is opened here by another one, so it has to
    // stay valid between processes that share the documents folder.
    serve("demo_comic", {{"play", chapters[0][0], chapters[0][1]}},
          [](const QList<Value>& replies) {
              const ValueList pages = replies[0]["content"].toList();
              // Ends only the callback when the count is wrong, before any page is fetched.
              ASSERT_EQ(pages.size(), 2u);
              for (const Value& page : pages) {
                  const auto [status, body] = fetch(page.textOr(""));
                  EXPECT_EQ(status, 200) << page.textOr("").toStdString();
                  // A JPEG file begins with these two bytes, so an error page sent with status 200
                  // would still fail.
                  EXPECT_TRUE(body.startsWith("\xFF\xD8")) << "not a JPEG picture";
              }
          });
}

TEST_F(DemoSitesTest, TheMusicSitePlaysThroughItsProxyStream) {
    const HostRun r = run(
        "demo_music", {{"home"}, {"category", "light", "1"}, {"detail", "m1"}, {"search", "夜"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 4);
    EXPECT_EQ(textsOf(r.replies[0]["class"], "type_id"), (QStringList{"light", "night"}));
    EXPECT_EQ(textsOf(r.replies[1]["list"], "book_id"), QStringList{"m1"});
    EXPECT_EQ(textsOf(r.replies[3]["list"], "book_name"), QStringList{"夜路"});
    const QList<QStringList> tracks = firstEntries(firstOf(r.replies[2]), "volumes", "urls");
    ASSERT_EQ(tracks.size(), 1);
    serve("demo_music", {{"play", tracks[0][0], tracks[0][1]}}, [](const QList<Value>& replies) {
        const QString url = replies[0]["url"].textOr("");
        // Checked before playing, so that a direct file address would fail here even though it
        // might play for the same 3 s.
        EXPECT_TRUE(url.contains("/jp/")) << url.toStdString();
        EXPECT_EQ(openInPlayer(url).durationMs / 1000, 3);
    });
}

TEST_F(DemoSitesTest, TheDrivesNotesFolderTakesTwoPagesOfTwenty) {
    // A dir command without a page number gives the first page. The folder holds 20 + 6 = 26
    // notes, so the second page starts at number 21.
    const HostRun r = run("demo_drive", {{"dir", "/笔记/"}, {"dir", "/笔记/", "2"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 2);
    EXPECT_EQ(r.replies[0]["pagecount"], Value(2));
    EXPECT_EQ(listSize(r.replies[0]), 20);
    EXPECT_EQ(listSize(r.replies[1]), 6);
    EXPECT_EQ(firstOf(r.replies[1])["name"], Value("笔记21.txt"));
}

TEST_F(DemoSitesTest, TheLongBookHasTwoVolumesOfWrittenChapters) {
    const HostRun r =
        run("demo_novel", {{"detail", "b4"}, {"play", "下卷", "gen:b4:61"}, {"detail", "b4"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 3);
    // The second volume goes on counting instead of starting again: the first has chapters 1 to
    // 60, so the next begins at 61.
    EXPECT_EQ(firstEntries(firstOf(r.replies[0]), "volumes", "urls"),
              (QList<QStringList>{{"上卷", "gen:b4:1"}, {"下卷", "gen:b4:61"}}));
    const QStringList urls = firstOf(r.replies[0])["urls"].textOr("").split("$$$");
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].split('#').size(), 60) << "past 50 chapters in one volume";
    // Chapters 61 to 72, which makes 72 in all.
    EXPECT_EQ(urls[1].split('#').size(), 12);
    EXPECT_TRUE(urls[1].startsWith("第61章$gen:b4:61"));
    EXPECT_TRUE(r.replies[1]["content"].textOr("").startsWith("第61章"));
    // The play command between the two detail commands left this remark; it names the chapter by
    // its title, not by its id.
    EXPECT_EQ(firstOf(r.replies[2])["book_remarks"], Value("上次读到：第61章"));
}

TEST_F(DemoSitesTest, TheDriveListsFoldersAndPlaysItsVideos) {
    const HostRun r = run("demo_drive", {{"dir", "/"}, {"dir", "/视频/"}, {"dir", "/视频/花絮/"}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.replies.size(), 3);
    EXPECT_EQ(textsOf(r.replies[0]["list"], "path"),
              (QStringList{"/视频/", "/音乐/", "/说明.txt", "/笔记/"}));
    EXPECT_EQ(firstOf(r.replies[0])["type"], Value(0));  // a folder
    QList<QStringList> files;
    // The root listing is left out; the clips are gathered from the video folder and the folder
    // inside it. Entries of another type, such as that inner folder itself, are passed over.
    for (const Value& listing : {r.replies[1], r.replies[2]})
        for (const Value& entry : listing["list"].toList())
            if (entry["type"] == Value(10)) files << QStringList{"file", entry["path"].textOr("")};
    EXPECT_EQ(files.size(), 3);
    serve("demo_drive", files, [](const QList<Value>& replies) {
        // The drive holds the demo's clips: the 24 s first episode and two 3 s clips.
        std::multiset<std::int64_t> seconds;
        // The replies come in the order of the files, but the order of a listing is not what
        // matters here. A multiset compares the lengths in sorted order and, unlike a set, keeps
        // both clips of 3 s.
        for (const Value& reply : replies)
            seconds.insert(openInPlayer(reply["url"].textOr("")).durationMs / 1000);
        EXPECT_EQ(seconds, (std::multiset<std::int64_t>{3, 3, 24}));
    });
}

// A site script can also be named by its bundle address alone: the same reply as through the
// configuration.
TEST_F(DemoSitesTest, ABundleScriptAddressLoadsWithoutTheConfiguration) {
    QProcess process;
    // The arguments are written out because arguments() adds the configuration and a site key to
    // every run. The script's settings, which the configuration would supply, are given as JSON
    // text instead.
    start(process, {"--documents", folder.filePath("docs"), "--script", "assets://js/demo/comic.js",
                    "--ext", R"({"comics":"demo/comic/comics.json"})", "home"});
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const HostRun configured = run("demo_comic", {{"home"}});
    // Guards the index below, where an empty list would be read out of range.
    ASSERT_EQ(configured.replies.size(), 1);
    // A single command writes a single line, so the whole output is one JSON value once the
    // newline is trimmed.
    EXPECT_EQ(base::parseJson(process.readAllStandardOutput().trimmed()), configured.replies[0]);
}

}  // namespace
}  // namespace quenlo
