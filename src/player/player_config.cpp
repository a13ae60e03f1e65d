#include "player/player_config.h"

#include "base/app_log.h"

namespace quenlo::player {

namespace {

PlayerConfig commonConfig(const PlayerAppServices& services) {
    PlayerConfig c;
    c.vo = QStringLiteral("null");
    c.title = services.lookupUiText(QStringLiteral("Quenlo"), QStringLiteral("title"));
    // The engine sends what its log category shows; its errors always, which the player's error
    // stream reads.
    switch (base::engineLogLevel()) {
        case base::LogLevel::Debug:
            c.logLevel = EngineLogLevel::Debug;
            break;
        case base::LogLevel::Info:
            c.logLevel = EngineLogLevel::Info;
            break;
        case base::LogLevel::Warning:
            c.logLevel = EngineLogLevel::Warn;
            break;
        default:
            c.logLevel = EngineLogLevel::Error;
            break;
    }
    c.protocolWhitelist = {QStringLiteral("udp"),    QStringLiteral("rtp"),
                           QStringLiteral("tcp"),    QStringLiteral("tls"),
                           QStringLiteral("data"),   QStringLiteral("file"),
                           QStringLiteral("http"),   QStringLiteral("https"),
                           QStringLiteral("crypto"), QStringLiteral("httpproxy")};
    return c;
}

// Errors of the hardware decoders' probes: the prefix and a part of the text.
struct ProbeMessage {
    const char* prefix;
    const char* text;
};
constexpr ProbeMessage kHardwareProbeMessages[] = {
    {"ffmpeg", "AVHWDeviceContext: "},
    {"ffmpeg/video", "Could not find a valid device"},
    {"ffmpeg/video", "can't configure decoder"},
};

}  // namespace

base::LogLevel appLogLevelOfEngineMessage(const QString& level, const QString& prefix,
                                          const QString& text) {
    for (const ProbeMessage& m : kHardwareProbeMessages)
        if (prefix == QLatin1String(m.prefix) && text.contains(QLatin1String(m.text)))
            return base::LogLevel::Debug;
    if (level == QLatin1String("fatal") || level == QLatin1String("error"))
        return base::LogLevel::Error;
    if (level == QLatin1String("warn")) return base::LogLevel::Warning;
    if (level == QLatin1String("info")) return base::LogLevel::Info;
    return base::LogLevel::Debug;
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
