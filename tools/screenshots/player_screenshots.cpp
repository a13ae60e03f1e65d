#include "player_screenshots.h"
#include "screen_capture.h"

#include "app/event_channel.h"
#include "pages/player/video_player_page.h"
#include "platform/clock.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"
#include "player/video_output.h"
#include "toolkit/frame_scheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

using namespace quenlo;
using base::ValueMap;

using Texts = screenshots::DefaultPlayerTexts;
using screenshots::waitFor;

void runTask(QCoro::Task<> task) {
    bool finished = false;
    auto wrapper = [](QCoro::Task<> t, bool* d) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "player: %s\n", e.what());
        }
        *d = true;
    };
    auto running = wrapper(std::move(task), &finished);
    waitFor([&] { return finished; });
}

// A 10 s test picture with a subtitle line over its first 9 s.
bool makeClip(const QString& folder, QString& clip, QString& subtitles) {
    clip = folder + "/sample.mp4";
    subtitles = folder + "/sample.srt";
    QFile srt(subtitles);
    if (!srt.open(QIODevice::WriteOnly)) return false;
    srt.write("1\n00:00:00,000 --> 00:00:09,000\n星际旅程，第一集\n\n");
    srt.close();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=s=1280x720:r=25:d=10", "-c:v", "libx264", "-g", "25",
                            "-pix_fmt", "yuv420p", clip});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

}  // namespace

bool renderPlayerScreens(const QDir& folder) {
    QTemporaryDir media;
    QString clip, subtitles;
    if (!makeClip(media.path(), clip, subtitles)) {
        std::fprintf(stderr, "could not make the player sample clip\n");
        return false;
    }
    if (!screenshots::openPlayerLibrary()) return false;
    player::PlayerConfig config = player::videoPlayerConfig(Texts());
    // The page draws the subtitle line itself.
    config.subtitleRendering = false;
    auto facade = std::make_shared<player::PlayerFacade>(config);
    runTask(facade->setOption("ao", "null"));
    auto outputs = std::make_shared<player::VideoOutputManager>(player::libmpvPath());
    outputs->setPath(player::VideoOutputPath::Software);

    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    pages::player::PlayerPageHolder holder(pages::player::PlayerPageKind::Vod, true);
    app::EventChannel opener(app::EventChannel::Delivery::Synchronous);
    pages::player::VideoPlayerInputs inputs;
    inputs.holder = &holder;
    inputs.player = facade;
    inputs.openerChannel = [&opener] { return &opener; };
    inputs.frames = &frames;
    inputs.videoOutputs = outputs;
    bool ok = true;
    {
        pages::player::VideoPlayerPage page(inputs);
        page.resize(960, 540);
        page.show();
        opener.post(app::AppEvent(
            app::AppEventName::VodStartPlay,
            ValueMap{{QStringLiteral("线路一"), clip}, {QStringLiteral("线路二"), clip}},
            ValueMap{{"User-Agent", "quenlo"}}, ValueMap{{"subt", subtitles}},
            std::any(ValueMap{{"name", QStringLiteral("第1集")}}), 0, 0, 0,
            std::any(ValueMap{{"vod_id", "sample-1"}, {"vod_name", QStringLiteral("星际旅程")}})));
        holder.hasNext.setValue(true);
        auto& session = page.session();
        const bool played = waitFor([&] {
            auto* view = page.picture()->view();
            return session.positionMs.value() > 1500 && view && view->pictureReady() &&
                   view->output()->framesRendered() > 5 &&
                   !page.picture()->subtitles()->text().isEmpty();
        });
        if (!played) {
            std::fprintf(stderr, "the player sample did not play\n");
            ok = false;
        }
        runTask(facade->pause());
        waitFor([&] { return !session.playing.value(); });
        waitFor([] { return false; }, 300);
        session.keepControlsShown();
        // The controls fade in on the test clock.
        frames.advanceFrame();
        clock.advance(500);
        frames.advanceFrame();
        QCoreApplication::processEvents();
        ok &= screenshots::saveScreen(page, folder, "player_controls");
        page.openTrackPanel();
        QCoreApplication::processEvents();
        ok &= screenshots::saveScreen(page, folder, "player_tracks");
        page.openSkipPanel();
        QCoreApplication::processEvents();
        ok &= screenshots::saveScreen(page, folder, "player_skip");
        page.openInfoSheet();
        QCoreApplication::processEvents();
        ok &= screenshots::saveScreen(page, folder, "player_info");
    }
    runTask(facade->dispose());
    return ok;
}
