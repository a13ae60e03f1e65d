/*
 * Builds the engine settings of the audio and video players and judges whether an engine ended up
 * without sound. Both presets start from one common base and then add their own subtitle settings
 * and buffer size. That base takes its sound outputs from a table whose rows end in the null
 * output, which the check for silent playback looks for. No state is kept, so a preset reflects
 * the app's texts and log level at the moment it is built.
 */
#include "player/player_config.h"

#include "base/app_log.h"

#include <algorithm>

namespace quenlo::player {

namespace {

PlayerConfig commonConfig(const PlayerAppServices& services) {
    PlayerConfig c;
    // libmpv's null video output draws nothing, so an engine started with it opens no window of
    // its own.
    c.vo = QStringLiteral("null");
    c.title = services.lookupUiText(QStringLiteral("Quenlo"), QStringLiteral("title"));
    c.logLevel = base::minimumLogLevel() == base::LogLevel::Debug ? EngineLogLevel::Debug
                                                                  : EngineLogLevel::Error;
    c.audioOutputs = audioOutputsFor(platform::currentPlatformKind());
    // FFmpeg checks nested protocols against the list too: https runs over tls, and tls over tcp,
    // so removing tcp would also stop https.
    c.protocolWhitelist = {QStringLiteral("udp"),    QStringLiteral("rtp"),
                           QStringLiteral("tcp"),    QStringLiteral("tls"),
                           QStringLiteral("data"),   QStringLiteral("file"),
                           QStringLiteral("http"),   QStringLiteral("https"),
                           QStringLiteral("crypto"), QStringLiteral("httpproxy")};
    return c;
}

constexpr char kNullOutput[] = "null";

// The desktops' sound outputs in the engine's own order of preference.
struct AudioOutputList {
    platform::PlatformKind kind;
    const char* outputs;
};
constexpr AudioOutputList kAudioOutputs[] = {
    {platform::PlatformKind::Linux, "pipewire,pulse,alsa,null"},
    {platform::PlatformKind::Windows, "wasapi,null"},
    {platform::PlatformKind::MacOS, "coreaudio,null"},
};

}  // namespace

QString audioOutputsFor(platform::PlatformKind kind) {
    for (const AudioOutputList& entry : kAudioOutputs)
        if (entry.kind == kind) return QString::fromLatin1(entry.outputs);
    return QString();
}

// With "wasapi,null" asked and "null" opened the result is true. With "null" alone asked it is
// false, as for an empty list, where any_of finds no name.
bool playsWithoutSoundDevice(const QString& asked, const QString& opened) {
    if (opened != QLatin1String(kNullOutput)) return false;
    const QStringList names = asked.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::any_of(names.begin(), names.end(),
                       [](const QString& name) { return name != QLatin1String(kNullOutput); });
}

QString engineLogLevelName(EngineLogLevel level) {
    switch (level) {
        case EngineLogLevel::Error:
            return QStringLiteral("error");
        case EngineLogLevel::Warn:
            return QStringLiteral("warn");
        case EngineLogLevel::Info:
            return QStringLiteral("info");
        case EngineLogLevel::V:
            return QStringLiteral("v");
        case EngineLogLevel::Debug:
            return QStringLiteral("debug");
        case EngineLogLevel::Trace:
            return QStringLiteral("trace");
    }
    // Reached just by a value outside the enumeration, such as a cast integer.
    return QStringLiteral("error");
}

PlayerConfig audioPlayerConfig(const PlayerAppServices& services) {
    PlayerConfig c = commonConfig(services);
    c.subtitleRendering = false;
    c.bufferSize = 134217728;
    return c;
}

PlayerConfig videoPlayerConfig(const PlayerAppServices& services) {
    PlayerConfig c = commonConfig(services);
    c.subtitleRendering = true;
    c.subtitleFont = QStringLiteral("fonts/subfont.ttf");
    c.bufferSize = 67108864;
    return c;
}

}  // namespace quenlo::player
