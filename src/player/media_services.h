#pragma once

// The system media controls and the background audio session, made once by start-up: on Windows
// the media transport controls glue, elsewhere the MPRIS player on the session bus, as the
// session's platform side; the session then makes the app's one BackgroundAudioHandler, which the
// audio pages bind. UI worker only; lives for the process.

#include "platform/audio_session.h"
#include "platform/platform_kind.h"
#include "player/background_audio_handler.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quenlo::player {

// Makes the session's platform side for a platform kind.
using MediaControlsFactory =
    std::function<std::unique_ptr<platform::AudioSessionPlatform>(platform::PlatformKind)>;

// Windows: the media transport controls glue; any other kind: MPRIS on the session bus. A bus
// that cannot be reached is logged when the session starts, and the app runs without system
// media controls.
std::unique_ptr<platform::AudioSessionPlatform> systemMediaControls(platform::PlatformKind kind);

class MediaServices {
public:
    explicit MediaServices(MediaControlsFactory controls = systemMediaControls);
    ~MediaServices();
    MediaServices(const MediaServices&) = delete;
    MediaServices& operator=(const MediaServices&) = delete;

    // Makes the platform side, starts the background audio session over it and keeps the handler
    // it made. The handler slot is filled once: a second call fails with StateError and changes
    // nothing.
    QCoro::Task<void> initMediaServices(platform::PlatformKind kind);

    // The app's handler; null before initMediaServices.
    BackgroundAudioHandler* handler() const { return m_handler; }
    platform::AudioSessionPlatform* controls() const { return m_controls.get(); }

private:
    MediaControlsFactory m_factory;
    std::unique_ptr<platform::AudioSessionPlatform> m_controls;  // outlives the session
    std::unique_ptr<platform::AudioSession> m_session;
    BackgroundAudioHandler* m_handler = nullptr;  // owned by the session; set once
    bool m_started = false;
};

}  // namespace quenlo::player
