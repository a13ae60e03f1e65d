#include "player/player_config.h"

#include "base/app_log.h"

namespace quenlo::player {

namespace {

PlayerConfig commonConfig(const PlayerAppServices& services) {
    PlayerConfig c;
    c.vo = QStringLiteral("null");
    c.title = services.lookupUiText(QStringLiteral("Quenlo"), QStringLiteral("title"));
    c.logLevel = base::minimumLogLevel() == base::LogLevel::Debug ? EngineLogLevel::Debug
                                                                  : EngineLogLevel::Error;
    c.protocolWhitelist = {QStringLiteral("udp"),    QStringLiteral("rtp"),
                           QStringLiteral("tcp"),    QStringLiteral("tls"),
                           QStringLiteral("data"),   QStringLiteral("file"),
                           QStringLiteral("http"),   QStringLiteral("https"),
                           QStringLiteral("crypto"), QStringLiteral("httpproxy")};
    return c;
}

}  // namespace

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
