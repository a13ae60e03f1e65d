/*
 * Checks the player page's panels, first through the plain functions that make their texts and
 * sizes, then as live widgets on a page over the real engine. The fixture owns what the page is
 * given: the player, the holder with the skip lengths, the settings over a temporary database, and
 * an opener whose channel carries events both ways. A test starts a clip by posting on that
 * channel, opens a panel, presses its controls and reads the effect in the session, the holder,
 * the clipboard or the list of posted events. What the engine reports arrives later, so those
 * checks wait, while the holder and the posted events are compared at once.
 */
#include "pages/player/info_sheet.h"
#include "pages/player/skip_panel.h"
#include "pages/player/track_panel.h"
#include "pages/player/video_player_page.h"

#include "player_test_support.h"
#include "real_engine_suite.h"

#include "app/event_channel.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "platform/clock.h"
#include "platform/system_clipboard.h"
#include "player/native_libraries.h"
#include "player/player_types.h"
#include "player/video_output.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/navigator.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quenlo::pages::player {
namespace {

using app::AppEvent;
using app::AppEventName;
using base::ValueList;
using base::ValueMap;
using quenlo::player::PlayerFacade;
using namespace std::chrono_literals;
namespace ptest = quenlo::player::test;

TEST(TrackTexts, TitleAndLanguageByTheirRules) {
    // The second entry has a number for its title and no language, so a lookup that matches the
    // address can still fail to give a text.
    const std::optional<ValueList> externals =
        ValueList{ValueMap{{"url", "http://h/a.srt"}, {"title", "中文"}, {"lang", "zh"}},
                  ValueMap{{"url", "http://h/b.srt"}, {"title", 5}}};
    struct Case {
        const char* label;
        QString id;
        std::optional<QString> title, language;
        bool external;
        QString url;
        const char* shownTitle;
        const char* shownLanguage;
    };
    // The ids "auto" and "no" have fixed titles and an empty language. For an external track the
    // entry with its address wins over the track's own values: case "3" carries "x" and "y" but
    // shows "中文" and "zh". An entry without a usable text and an address that is not listed both
    // end in the fallback texts.
    const Case cases[] = {
        {"auto", "auto", {}, {}, false, "", "自动", ""},
        {"no", "no", {}, {}, false, "", "关闭", ""},
        {"embedded, bare", "1", {}, {}, false, "", "内嵌", "未知语言"},
        {"embedded, named", "2", "Director", "en", false, "", "Director", "en"},
        {"external, listed", "3", "x", "y", true, "http://h/a.srt", "中文", "zh"},
        {"external, title not a text", "4", {}, {}, true, "http://h/b.srt", "外挂", "未知语言"},
        {"external, not listed", "5", {}, {}, true, "http://h/c.srt", "外挂", "未知语言"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(trackTitle(c.id, c.title, c.external, c.url, externals), c.shownTitle);
        EXPECT_EQ(trackLanguage(c.id, c.language, c.external, c.url, externals), c.shownLanguage);
    }
    // The address is one the list above knows, but with no list at all the title falls back just
    // the same.
    EXPECT_EQ(trackTitle("5", {}, true, "http://h/a.srt", std::nullopt), "外挂");
}

TEST(TrackPanelSize, ShorterSideOfTheScreen) {
    // Both sides come from the shorter screen side: 1080 * 0.8 = 864 and 1080 * 0.6 = 648. Turning
    // the screen therefore leaves the panel's size as it was.
    EXPECT_EQ(trackPanelSize({1920, 1080}), QSize(864, 648));
    EXPECT_EQ(trackPanelSize({1080, 1920}), QSize(864, 648));
}

TEST(CopySelectedTracks, ReplacesOnlyWhatIsGiven) {
    using namespace quenlo::player;
    SelectedTracks given;
    given.audio = AudioTrack::withId("2");
    given.subtitle = SubtitleTrack::noTrack();
    EXPECT_EQ(copySelectedTracks(given), given);
    // An empty optional means "keep": audio stays "2" from the given selection, while video and
    // subtitle are replaced.
    const SelectedTracks copy = copySelectedTracks(given, VideoTrack::withId("1"), std::nullopt,
                                                   SubtitleTrack::withId("3"));
    EXPECT_EQ(copy.video.id, "1");
    EXPECT_EQ(copy.audio.id, "2");
    EXPECT_EQ(copy.subtitle.id, "3");
}

TEST(MediaInfoMarkup, ValuesAreEscapedAndAbsentOnesShowZero) {
    MediaInfo info;
    // A site's id that would close its link and open one that copies the address.
    info.itemId = "x[/a][a=cp1/]y[b]";
    info.address = "-";
    info.headers = "{}";
    std::vector<QString> targets;
    QString shown;
    for (const detail::MarkupSpan& span :
         detail::MarkupText().parseMarkupSpans(mediaInfoMarkup(info))) {
        if (!span.target.isEmpty()) targets.push_back(span.target);
        shown += span.text;
    }
    // The id's link comes first, then the address and the headers. A fourth target, or cp1 at the
    // front, would mean that the id's own brackets had been read as markup.
    EXPECT_EQ(targets, (std::vector<QString>{"cp3", "cp1", "cp2"}));
    // Word joiners and zero-width spaces are invisible but count in a comparison, so they go
    // before the literal texts are looked for.
    shown.remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains("Vid:  x[/a][a=cp1/]y[b]\n")) << shown.toStdString();
    // Size and aspect were not set on this info, so they show as zeros.
    EXPECT_TRUE(shown.contains("Size:  0x0\nAspect:  0.00\nUrl:  -")) << shown.toStdString();
    // The address wraps anywhere.
    info.address = "ab";
    EXPECT_TRUE(mediaInfoMarkup(info).contains(QStringLiteral("a\u200Bb\u200B")));
}

// The events the page posted, with the lengths and positions they carried.
class Opener {
public:
    Opener()
        : m_subscription(channel.subscribe([this](const AppEvent& e) {
              // For a lengths event the line becomes, for example, "vod_play_start_end:0,899500",
              // opening first and ending second. Other events are recorded by name alone.
              QString line = e.name();
              if (e.name().endsWith(QLatin1String("_start_end")))
                  line += QStringLiteral(":%1,%2")
                              .arg(e.item<std::int64_t>(1))
                              .arg(e.item<std::int64_t>(2));
              posted << line;
          })) {}
    // Synchronous delivery lets a test compare the posted list right after a click, without
    // running the event loop.
    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    QStringList posted;

private:
    // Declared last, so the list and the channel exist before the handler can run, and the
    // subscription ends before they are destroyed.
    app::EventSubscription m_subscription;
};

// A video-site page over the real engine with its panels.
class PanelTest : public test::RealEngineSuite {
protected:
    void SetUp() override {
        RealEngineSuite::SetUp();
        facade = std::make_shared<PlayerFacade>(quenlo::player::videoPlayerConfig(ptest::Texts()));
        ptest::run(facade->setOption("ao", "null"));
        outputs =
            std::make_shared<quenlo::player::VideoOutputManager>(quenlo::player::libmpvPath());
        outputs->setPath(quenlo::player::VideoOutputPath::Software);
        // The settings store works on this database, so it is opened before the page that uses the
        // store is built.
        ptest::run(database.openAt(folder.filePath("panels.db")));
        VideoPlayerInputs in;
        in.holder = &holder;
        in.player = facade;
        // The page asks for the channel through this function, so a test can take the opener away
        // after the page is built by clearing withOpener.
        in.openerChannel = [this] { return withOpener ? &opener.channel : nullptr; };
        in.frames = &frames;
        in.settings = &settings;
        in.videoOutputs = outputs;
        page = std::make_unique<VideoPlayerPage>(in);
        page->resize(800, 450);
        page->show();
    }
    void TearDown() override {
        // The page shares the player, so it goes before the player is disposed of.
        page.reset();
        ptest::run(facade->dispose());
    }
    // Posts the event that makes the page play the clip, with "SRC" as its only line. The item
    // travels as the last value and is where the info sheet's id comes from.
    void play(const QString& clip, ValueMap item = {}) {
        opener.channel.post(AppEvent(AppEventName::VodStartPlay, ValueMap{{"SRC", clip}},
                                     ValueMap{{"Referer", "http://127.0.0.1/"}}, ValueMap{},
                                     std::any(QStringLiteral("第1集")), 0, 0, 0,
                                     std::any(std::move(item))));
    }

    // Holds the database file. Being declared before the database, the folder is removed only
    // after the database object has gone.
    QTemporaryDir folder;
    platform::ManualClock clock;
    toolkit::FrameScheduler frames{clock, /*automatic=*/false};
    PlayerPageHolder holder{PlayerPageKind::Vod};
    Opener opener;
    bool withOpener = true;
    app::RecordsDatabase database;
    app::SettingsStore settings{database};
    std::shared_ptr<PlayerFacade> facade;
    std::shared_ptr<quenlo::player::VideoOutputManager> outputs;
    std::unique_ptr<VideoPlayerPage> page;
};

TEST_F(PanelTest, TrackPanelFollowsThePlayerAndSelectsByPress) {
    play(ptest::testMedia().multi);
    // Four entries are the two real tracks after "auto" and "no", so row 3 is the track with id
    // "2".
    ASSERT_TRUE(ptest::waitUntil([&] { return page->session().tracks.value().audio.size() == 4; }));
    page->openTrackPanel();
    auto* panel = dynamic_cast<TrackPanel*>(page->sheet()->content());
    ASSERT_NE(panel, nullptr);
    QListWidget* audio = panel->list(1);
    ASSERT_EQ(audio->count(), 4);
    // A row's text is the title, a line break and the language; "auto" has no language, so its
    // text ends at the break.
    EXPECT_EQ(audio->item(0)->text(), "自动\n");
    EXPECT_EQ(audio->item(2)->text(), "first\n未知语言");
    EXPECT_EQ(audio->item(3)->text(), "second\n未知语言");

    // An item view takes its mouse events on the viewport, and the row's rectangle is in viewport
    // coordinates.
    QTest::mouseClick(audio->viewport(), Qt::LeftButton, {},
                      audio->visualItemRect(audio->item(3)).center());
    ASSERT_TRUE(
        ptest::waitUntil([&] { return page->session().selection.value().audio.id == "2"; }));
    // This role marks the chosen row. It must move with the selection, so the neighbouring row is
    // checked too.
    EXPECT_TRUE(audio->item(3)->data(Qt::UserRole + 1).toBool());
    EXPECT_FALSE(audio->item(2)->data(Qt::UserRole + 1).toBool());
    // The panel stays open.
    EXPECT_TRUE(page->sheet() && page->sheet()->isVisible());
}

TEST_F(PanelTest, SkipPanelStepsDragsAndReleases) {
    holder.openingMs.setValue(0);
    holder.endingMs.setValue(899500);
    page->openSkipPanel();
    auto* panel = dynamic_cast<SkipPanel*>(page->sheet()->content());
    ASSERT_NE(panel, nullptr);
    // 899500 ms is 14 minutes 59.5 seconds; the half second is cut, not rounded up.
    EXPECT_EQ(panel->value(SkipPart::Ending)->text(), "14:59");

    QTest::mouseClick(panel->less(SkipPart::Opening), Qt::LeftButton);
    QTest::mouseClick(panel->more(SkipPart::Ending), Qt::LeftButton);
    // Each press posts the lengths first and the position event second. Opening is already 0 and
    // stays there, yet its press still posts both. A 1000 ms step from 899500 would pass 900000,
    // and the ending lands on exactly 900000.
    EXPECT_EQ(opener.posted, (QStringList{"vod_play_start_end:0,899500", "vod_play_pos",
                                          "vod_play_start_end:0,900000", "vod_play_pos"}));
    EXPECT_EQ(holder.seekTargetMs, 0);
    EXPECT_EQ(holder.endThresholdMs, 900000);
    // The page's own handler took the new lengths; the row shows them.
    EXPECT_EQ(panel->value(SkipPart::Ending)->text(), "15:00");

    // A drag posts each length and nothing else; the release writes and reports once.
    opener.posted.clear();
    QSlider* slider = panel->slider(SkipPart::Opening);
    // Setting the slider down first makes the position changes below count as a drag rather than
    // as finished changes.
    slider->setSliderDown(true);
    slider->setSliderPosition(60000);
    slider->setSliderPosition(90000);
    EXPECT_EQ(opener.posted,
              (QStringList{"vod_play_start_end:60000,900000", "vod_play_start_end:90000,900000"}));
    slider->setSliderDown(false);
    // Two lengths came from the moves, so a third entry means the release added the position event
    // alone.
    EXPECT_EQ(opener.posted.size(), 3);
    EXPECT_EQ(opener.posted.last(), "vod_play_pos");
    EXPECT_EQ(holder.seekTargetMs, 90000);
    EXPECT_EQ(panel->value(SkipPart::Opening)->text(), "01:30");

    // A click on the track stores the value there, in whole seconds.
    opener.posted.clear();
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() / 2, slider->height() / 2));
    ASSERT_EQ(opener.posted.size(), 2) << opener.posted.join(' ').toStdString();
    EXPECT_TRUE(opener.posted.first().startsWith("vod_play_start_end:"))
        << opener.posted.first().toStdString();
    EXPECT_EQ(opener.posted.last(), "vod_play_pos");
    // The value under a pixel depends on the style's handle and margins, so a wide band around the
    // middle is accepted.
    EXPECT_GT(holder.seekTargetMs, 300000);
    EXPECT_LT(holder.seekTargetMs, 600000);
    EXPECT_EQ(holder.seekTargetMs % 1000, 0);
    EXPECT_EQ(holder.openingMs.value(), holder.seekTargetMs);
    // A drag stops on whole seconds.
    opener.posted.clear();
    slider->setSliderDown(true);
    slider->setSliderPosition(61400);
    slider->setSliderDown(false);
    // 61400 is cut to 61000, which is also where the next step starts: 61000 + 1000 = 62000.
    EXPECT_EQ(holder.seekTargetMs, 61000);

    // Without an opener the steps still write the seek target.
    withOpener = false;
    opener.posted.clear();
    QTest::mouseClick(panel->more(SkipPart::Opening), Qt::LeftButton);
    EXPECT_TRUE(opener.posted.isEmpty());
    EXPECT_EQ(holder.seekTargetMs, 62000);
}

TEST_F(PanelTest, InfoSheetShowsThePlayedLineAndCopies) {
    page->openInfoSheet();
    auto* sheet = dynamic_cast<InfoSheet*>(page->sheet()->content());
    ASSERT_NE(sheet, nullptr);
    // One markup text: the id (none yet), the address and the headers are its links.
    EXPECT_EQ(sheet->text()->property("markupTargets").toStringList(), (QStringList{"cp1", "cp2"}));
    EXPECT_TRUE(sheet->text()->text().contains("Url:")) << sheet->text()->text().toStdString();

    play(ptest::testMedia().halves, ValueMap{{"vod_id", "v<1>"}, {"vod_name", "星际旅程"}});
    // The sheet was opened before the clip started, so the new values below also show that an open
    // sheet updates itself.
    ASSERT_TRUE(ptest::waitUntil([&] { return page->session().videoParams.value().w == 320; }));
    const QString shown = sheet->text()->text();
    EXPECT_TRUE(shown.contains("320x240")) << shown.toStdString();
    // 320 / 240 = 1.333, shown with two decimals.
    EXPECT_TRUE(shown.contains("1.33"));
    EXPECT_TRUE(shown.contains("v&lt;1&gt;"));

    // A press on the id's link (the markup text's first) copies the id.
    emit sheet->text()->linkActivated(QStringLiteral("link:0"));
    // The link's number is an index into the current targets. With an id present cp3 stands first,
    // so link 0 is the id. The raw id is copied, not the escaped form the label shows.
    EXPECT_EQ(platform::clipboardPlainText(), "v<1>");
    EXPECT_EQ(page->session().toast.text.value(), "复制成功!");
    sheet->copyLink("cp1");
    EXPECT_EQ(platform::clipboardPlainText(), ptest::testMedia().halves);
    sheet->copyLink("cp2");
    EXPECT_EQ(platform::clipboardPlainText(), R"({"Referer":"http://127.0.0.1/"})");
}

TEST_F(PanelTest, DoubleClickOnASeekButtonTogglesTheSpeedUpAndStoresIt) {
    holder.seekSpeedUp.setValue(false);
    // The seek buttons belong to the controls, which must stay up for the double clicks to reach
    // them.
    page->session().keepControlsShown();
    auto* back = page->findChild<QToolButton*>("seekBack");
    auto* forward = page->findChild<QToolButton*>("seekForward");
    const QString backFace = back->text(), forwardFace = forward->text();
    QTest::mouseDClick(forward, Qt::LeftButton);
    EXPECT_TRUE(holder.seekSpeedUp.value());
    // Both faces change although only one button was pressed, since they share the one setting.
    EXPECT_NE(back->text(), backFace);
    EXPECT_NE(forward->text(), forwardFace);
    // The default passed is the opposite of the expected value, here and below, so a value that
    // was never stored fails the check.
    EXPECT_TRUE(ptest::runFor(settings.readSetting<bool>(app::SettingKey::SeekSpu, false)));
    QTest::mouseDClick(back, Qt::LeftButton);
    EXPECT_FALSE(holder.seekSpeedUp.value());
    EXPECT_EQ(back->text(), backFace);
    EXPECT_FALSE(ptest::runFor(settings.readSetting<bool>(app::SettingKey::SeekSpu, true)));
}

}  // namespace
}  // namespace quenlo::pages::player
