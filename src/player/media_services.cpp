/*
 * Builds the platform controls, then the audio session over them, then waits for that session to
 * yield the handler. Teardown runs the other way round, because the session works through a
 * reference to the controls.
 */
#include "player/media_services.h"

#include "base/errors.h"
#include "platform/media_controls_glue.h"
#include "platform/mpris_media_controls.h"

namespace quenlo::player {

std::unique_ptr<platform::AudioSessionPlatform> systemMediaControls(platform::PlatformKind kind) {
    if (kind == platform::PlatformKind::Windows)
        return std::make_unique<platform::MediaControlsGlue>();
    return std::make_unique<platform::MprisMediaControls>();
}

MediaServices::MediaServices(MediaControlsFactory controls) : m_factory(std::move(controls)) {}

MediaServices::~MediaServices() {
    // The session forwards to its platform side until it goes.
    m_session.reset();
    m_controls.reset();
}

QCoro::Task<void> MediaServices::initMediaServices(platform::PlatformKind kind) {
    if (m_started) throw base::StateError(QStringLiteral("the media handler is set already"));
    // Set before the co_await, so a second call made while the first is still suspended is refused
    // as well.
    m_started = true;
    m_controls = m_factory(kind);
    m_session = std::make_unique<platform::AudioSession>(*m_controls);
    m_handler = co_await startBackgroundAudio(*m_session);
}

}  // namespace quenlo::player
