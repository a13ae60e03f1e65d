#pragma once

#include "platform/platform_kind.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quenlo::player {

// What the player takes from the app (UI texts, the loopback address rewrite), injected by start-up
// so that the player depends on no app code. Called on the UI worker.
class PlayerAppServices {
public:
    virtual ~PlayerAppServices() = default;
    // The UI text under `key`, or `defaultText` when the table has none.
    virtual QString lookupUiText(const QString& defaultText, const QString& key) const = 0;
    // A script proxy address rewritten to the loopback server; other addresses unchanged.
    virtual QString resolveLoopbackScriptUrl(const QString& address) const = 0;
};

enum class EngineLogLevel { Error, Warn, Info, V, Debug, Trace };

// The engine's name of a log level ("error", "warn", "info", "v", "debug", "trace").
QString engineLogLevelName(EngineLogLevel level);

// A player's configuration, fixed at construction.
struct PlayerConfig {
    QString vo;
    QString title;
    bool subtitleRendering = false;
    std::optional<QString> subtitleFont;  // asset path, used on Android only
    EngineLogLevel logLevel = EngineLogLevel::Error;
    std::int64_t bufferSize = 0;  // demuxer-max-bytes and demuxer-max-back-bytes
    QStringList protocolWhitelist;
    // The engine's sound outputs, tried in turn; empty: the engine's own choice.
    QString audioOutputs;
};

// The sound outputs of a desktop system, ending in the null output: where no sound device opens,
// the engine plays on without sound (a piece advances instead of ending at once). Empty on the
// phones, where the engine's start-up picks the output.
QString audioOutputsFor(platform::PlatformKind kind);

// Whether an engine that asked for `asked` and opened `opened` plays without sound because no
// device of the list opened (the null output asked for alone is no such case).
bool playsWithoutSoundDevice(const QString& asked, const QString& opened);

// The audio-book and music pages' preset (128 MiB buffer, no subtitles) and the video pages'
// (64 MiB, subtitles with "fonts/subfont.ttf"). The title is the app's "title" text; the engine
// logs at debug when the app log's minimum level is debug, else at error.
PlayerConfig audioPlayerConfig(const PlayerAppServices& services);
PlayerConfig videoPlayerConfig(const PlayerAppServices& services);

}  // namespace quenlo::player
