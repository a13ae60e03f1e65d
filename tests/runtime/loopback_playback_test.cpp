#include "runtime/loopback_routes.h"

#include "loopback_test_support.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"
#include "player/player_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <optional>

namespace quenlo::runtime {
namespace {

using base::Value;

// Serves media/clip.mp4 through a proxy stream, reading the file with JSFile and answering the
// player's range requests itself; notes each request's range.
constexpr char kMediaSite[] = R"JS(
globalThis.ranges = [];
export async function proxy(parts, headers, request) {
  const file = new JSFile('media/clip.mp4');
  await file.open('r');
  const size = await file.size();
  let start = 0, end = size - 1, code = 200;
  const range = /^bytes=(\d+)-(\d*)$/.exec(request['range'] || '');
  if (range) {
    start = Number(range[1]);
    if (range[2]) end = Math.min(end, Number(range[2]));
    code = 206;
  }
  globalThis.ranges.push(start);
  const head = {'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes',
                'Content-Length': String(end - start + 1)};
  if (code === 206) head['Content-Range'] = `bytes ${start}-${end}/${size}`;
  const stream = new JSProxyStream();
  stream.head(code, head);
  (async () => {
    for (let at = start; at <= end;) {
      const chunk = await file.read(Math.min(32768, end - at + 1), at);
      let answer;
      while ((answer = stream.write(chunk)) === 0) await new Promise(r => setTimeout(r, 2));
      if (answer < 0) break;
      at += chunk.byteLength;
    }
    stream.done();
    await file.close();
  })();
  return {buffer: 3, content: stream};
}
)JS";

class LoopbackPlaybackTest : public test::LoopbackHostTest {
protected:
    void SetUp() override {
        test::LoopbackHostTest::SetUp();
        player::initPlayerNativeOnce();
        ASSERT_TRUE(QDir(documents.path()).mkpath(QStringLiteral("quenlo_fs/media")));
        // Ten seconds of noisy video with a short GOP: large enough that the player's small
        // buffers cannot hold it, so each seek is a range request.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc=size=640x360:rate=25:duration=10",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:duration=10",
                      "-vf",
                      "noise=alls=60:allf=t",
                      "-c:a",
                      "aac",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-g",
                      "25",
                      "-pix_fmt",
                      "yuv420p",
                      "-movflags",
                      "+faststart",
                      documents.filePath(QStringLiteral("quenlo_fs/media/clip.mp4"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAllStandardError().toStdString();
        ASSERT_TRUE(loadSite(QString::fromUtf8(kMediaSite), QStringLiteral("media"), 1).isInt());
    }

    // The starts of the ranges the script answered after the first `from`.
    QList<std::int64_t> rangeStarts(qsizetype from = 0) {
        QList<std::int64_t> starts;
        const Value ranges = eval(QStringLiteral("globalThis.ranges"));
        for (qsizetype i = from; i < qsizetype(ranges.toList().size()); ++i)
            starts << ranges.toList()[i].toInt();
        return starts;
    }
};

TEST_F(LoopbackPlaybackTest, ThePlayerPlaysAndSeeksAClipThatAScriptServes) {
    using player::test::run;
    using player::test::waitUntil;
    const QString address =
        proxyUrl(QStringLiteral("1"), QStringLiteral("media"), QStringLiteral("clip.mp4"));
    // Small buffers, so that seeks are answered by the script rather than from memory.
    player::PlayerConfig config = player::audioPlayerConfig(player::test::Texts());
    config.bufferSize = 64 * 1024;
    player::PlayerFacade p(config);
    run(p.setOption("ao", "null"));
    run(p.setOption("vo", "null"));
    run(p.setOption("cache", "no"));
    run(p.open(player::initMedia(address)));
    run(p.play());
    ASSERT_TRUE(waitUntil([&] { return p.state().position > player::Duration(0); }))
        << "the clip did not start ";
    EXPECT_EQ(p.state().duration.count() / 1000000, 10);

    // Each seek lands outside what the player has read, so the script answers a range request
    // that starts there; playback then goes on from the new place.
    std::optional<std::int64_t> previous;
    for (const std::int64_t target : {8000000, 3000000}) {
        SCOPED_TRACE(target);
        const qsizetype before = rangeStarts().size();
        run(p.seek(player::Duration(target)));
        ASSERT_TRUE(waitUntil([&] { return !rangeStarts(before).isEmpty(); }))
            << "the seek asked the script nothing";
        ASSERT_TRUE(waitUntil([&] {
            const auto at = p.state().position.count();
            return at >= target + 200000 && at < target + 2000000;
        })) << "playback did not go on from the seek";
        const std::int64_t start = rangeStarts(before).front();
        EXPECT_GT(start, 0);
        if (previous) {
            EXPECT_LT(start, *previous);
        }
        previous = start;
    }
    run(p.dispose());
}

}  // namespace
}  // namespace quenlo::runtime
