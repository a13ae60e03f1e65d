#pragma once

#include "platform/audio_session.h"
#include "platform/smtc_media_controls.h"

#include <functional>
#include <memory>

namespace quenlo::platform {

// The Windows platform side of the background audio session: shows the session in the system
// media transport controls through the media-controls bridge and turns presses of the system's
// media buttons into the session's requests. Made only on Windows, once, for the app's life.
// UI worker only.
class MediaControlsGlue : public QObject, public AudioSessionPlatform {
    Q_OBJECT
public:
    using ControlsFactory = std::function<QCoro::Task<std::unique_ptr<SmtcControls>>()>;

    // `factory` makes the bridge's media-controls object (the native one by default).
    explicit MediaControlsGlue(ControlsFactory factory = createSmtcMediaControls,
                               QObject* parent = nullptr);
    ~MediaControlsGlue() override;

    // Makes the media-controls object and listens to its buttons; a failure is printed as
    // "Error: " and the error, and the later operations then fail for want of the object.
    QCoro::Task<> configure(const AudioServiceConfig& config, AudioSession& session) override;
    // Sends timeline position, the configuration of the state's buttons and the status, in order.
    QCoro::Task<> updateMediaControls(const AudioPlaybackState& state) override;
    // Enables the controls when they are not, then sends metadata and timeline end.
    QCoro::Task<> updateMediaMetadata(const AudioMediaItem& item) override;
    // Disables the controls.
    QCoro::Task<> stopService() override;

    SmtcControls* controls() const { return m_controls.get(); }
    QCoro::Task<> handleMediaButton(SmtcButton button);

private:
    SmtcControls& requireControls() const;

    ControlsFactory m_factory;
    std::unique_ptr<SmtcControls> m_controls;
    AudioSession* m_requestRouting = nullptr;
};

}  // namespace quenlo::platform
