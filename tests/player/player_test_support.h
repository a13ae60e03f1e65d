#pragma once

#include "player/player_config.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Readable QString values in gtest messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace quenlo::player::test {

using namespace std::chrono_literals;

// UI texts as the app gives them when its table has no entry: the default.
class Texts : public PlayerAppServices {
public:
    QString lookupUiText(const QString& defaultText, const QString&) const override {
        return defaultText;
    }
    QString resolveLoopbackScriptUrl(const QString& address) const override { return address; }
};

// Small media made by ffmpeg once per test process, in a temporary folder.
struct TestMedia {
    QString clip;      // 3 s H.264/AAC, 320x240, GOP 25
    QString halves;    // 10 s H.264/AAC, 320x240, left half red, right half blue, GOP 25
    QString multi;     // 3 s video, two audio tracks, one subtitle track (Matroska)
    QString flac;      // 3 s FLAC
    QString shortOgg;  // 0.5 s Vorbis
    QString missing;   // a path where no file is
    QString folder;
};
const TestMedia& testMedia();
// A 24 s H.264/AAC clip (320x240, GOP 25) in the same folder, made at its first use: long enough
// for the player pages' position reports, which come once the position moved more than 10 s.
const QString& longClip();
// Three 1 s MP3 files (chapters of an audio book), made on first use in the same folder.
const QStringList& mp3Chapters();

// Colours of decoded test pictures, with room for the colour conversion.
inline bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 70 && qBlue(c) < 70;
}
inline bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 70 && qGreen(c) < 70;
}
inline bool isBlack(QRgb c) {
    return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
}

// Runs the event loop until `done` holds; false when `bound` ran out first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 15s);

// Runs a task to its end on the event loop (bounded) and rethrows its failure. A task that does
// not end within the bound fails the calling test.
void run(QCoro::Task<> task, std::chrono::milliseconds bound = 15s);
template <class T>
T runFor(QCoro::Task<T> task, std::chrono::milliseconds bound = 15s);

// The message of the failure of running `task`, or none when it succeeded.
std::optional<QString> failureOf(QCoro::Task<> task, std::chrono::milliseconds bound = 15s);

template <class T>
T runFor(QCoro::Task<T> task, std::chrono::milliseconds bound) {
    std::optional<T> result;
    run([](QCoro::Task<T> t, std::optional<T>& out) -> QCoro::Task<> { out = co_await t; }(
                                                        std::move(task), result),
        bound);
    return *result;
}

}  // namespace quenlo::player::test
