/*
 * Makes the media the player tests use by running the ffmpeg program, and drives coroutine tasks
 * on the event loop. All media share one temporary folder, created by the first call to testMedia;
 * longClip and mp3Chapters ask testMedia for that folder, so the three can be called in any order.
 * Statics keep the results, so later calls only return the stored paths.
 */
#include "player_test_support.h"

#include "support/event_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace quenlo::player::test {

namespace {

// Blocks for up to 120 s. The wait also yields false when the program cannot be started.
// ADD_FAILURE does not stop the caller, so after a failure the returned path may name no usable
// file.
void ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        ADD_FAILURE() << "ffmpeg failed: " << p.readAllStandardError().toStdString();
}

}  // namespace

const TestMedia& testMedia() {
    static QTemporaryDir* dir = new QTemporaryDir;  // lives for the process
    static TestMedia* media = nullptr;
    if (media) return *media;
    media = new TestMedia;
    const QString d = dir->path();
    media->folder = d;
    media->clip = d + "/clip.mp4";
    media->multi = d + "/multi.mkv";
    media->flac = d + "/audio.flac";
    media->shortOgg = d + "/short.ogg";
    media->halves = d + "/halves.mp4";
    media->missing = d + "/missing.mp4";
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3"};
    auto tone = [](int hz, const char* length) {
        return QStringList{"-f", "lavfi", "-i",
                           QStringLiteral("sine=frequency=%1:duration=%2").arg(hz).arg(length)};
    };
    // Output options, so they must follow all inputs: ffmpeg applies options to the next file
    // named. At 25 fps, "-g 25" keeps keyframes at most 1 s apart. testsrc gives RGB pictures,
    // which libx264 would encode as 4:4:4 without yuv420p.
    const QStringList h264{"-c:v", "libx264", "-preset",  "ultrafast",
                           "-g",   "25",      "-pix_fmt", "yuv420p"};
    ffmpeg(video + tone(440, "3") + h264 + QStringList{"-c:a", "aac", "-shortest", media->clip});

    ffmpeg(QStringList{"-f", "lavfi", "-i",
                       "color=c=red:s=160x240:r=25:d=10[l];color=c=blue:s=160x240:r=25:d=10[r];"
                       "[l][r]hstack"} +
           tone(440, "10") + h264 + QStringList{"-c:a", "aac", "-shortest", media->halves});

    QFile srt(d + "/subs.srt");
    srt.open(QIODevice::WriteOnly);
    srt.write("1\n00:00:00,000 --> 00:00:02,500\nhello\n\n");
    // Closing flushes QFile's buffer; the separate ffmpeg process could otherwise read an empty
    // file.
    srt.close();
    // Inputs are numbered in order: 0 video, 1 the 440 Hz tone, 2 the 880 Hz tone, 3 subtitles.
    // Without the maps ffmpeg would keep just one audio stream.
    ffmpeg(video + tone(440, "3") + tone(880, "3") + QStringList{"-i", srt.fileName()} +
           QStringList{"-map", "0", "-map", "1", "-map", "2", "-map", "3"} + h264 +
           QStringList{"-c:a", "aac", "-c:s", "srt", "-metadata:s:a:0", "title=first",
                       "-metadata:s:a:1", "title=second", media->multi});
    ffmpeg(tone(440, "3") + QStringList{"-c:a", "flac", media->flac});
    ffmpeg(tone(440, "0.5") + QStringList{"-c:a", "libvorbis", media->shortOgg});
    return *media;
}

const QString& longClip() {
    static const QString clip = [] {
        const QString path = testMedia().folder + "/long.mp4";
        ffmpeg(QStringList{
            "-f",        "lavfi",   "-i",        "testsrc=size=320x240:rate=25:duration=24",
            "-f",        "lavfi",   "-i",        "sine=frequency=440:duration=24",
            "-c:v",      "libx264", "-preset",   "ultrafast",
            "-g",        "25",      "-pix_fmt",  "yuv420p",
            "-c:a",      "aac",     "-movflags", "+faststart",
            "-shortest", path});
        return path;
    }();
    return clip;
}

const QStringList& mp3Chapters() {
    static QStringList* files = nullptr;
    if (files) return *files;
    files = new QStringList;
    for (int i = 0; i < 3; ++i) {
        // The tones tell the chapters apart: 440, 550 and 660 Hz for i = 0, 1, 2.
        const QString file = testMedia().folder + QStringLiteral("/chapter_%1.mp3").arg(i);
        ffmpeg({"-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=%1:duration=1").arg(440 + 110 * i), "-c:a",
                "libmp3lame", "-b:a", "64k", file});
        *files << file;
    }
    return *files;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    return quenlo::test::spinUntil(done, bound);
}

void run(QCoro::Task<> task, std::chrono::milliseconds bound) {
    quenlo::test::runTask(std::move(task), bound);
}

// An exception with an empty message still gives a set optional holding an empty string, so test
// has_value() rather than the text. Exceptions not derived from std::exception pass through.
std::optional<QString> failureOf(QCoro::Task<> task, std::chrono::milliseconds bound) {
    try {
        run(std::move(task), bound);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

}  // namespace quenlo::player::test
