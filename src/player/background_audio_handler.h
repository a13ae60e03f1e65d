#pragma once

#include "platform/audio_session.h"
#include "player/state_sink.h"

#include <functional>
#include <memory>

namespace quenlo::player {

class PlatformPlayer;
class PlayerFacade;

// What a page binds the handler with besides its player; every member is optional.
struct AudioHandlerBinding {
    std::function<void()> skipToNext;
    std::function<void()> skipToPrevious;
    // Streams of the modes the page publishes; the page owns them and outlives the binding.
    StateSink<platform::AudioRepeatMode>* repeatModes = nullptr;
    StateSink<platform::AudioShuffleMode>* shuffleModes = nullptr;
    std::function<void(platform::AudioRepeatMode)> setRepeatMode;
    std::function<void(platform::AudioShuffleMode)> setShuffleMode;
};

// The app's handler of the background audio session: idle until an audio page binds it to its
// player; then it follows the player's streams, publishes a playback state for every change and
// the current item once its duration is known, and turns the session's actions into player
// commands or the page's callbacks. One per process, made by the session (startBackgroundAudio).
// UI worker only.
class BackgroundAudioHandler : public platform::AudioHandler {
    Q_OBJECT
public:
    BackgroundAudioHandler() = default;
    ~BackgroundAudioHandler() override;

    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> skipToNext() override;
    QCoro::Task<> skipToPrevious() override;
    QCoro::Task<> seek(std::chrono::microseconds position) override;
    QCoro::Task<> setRepeatMode(platform::AudioRepeatMode mode) override;
    QCoro::Task<> setShuffleMode(platform::AudioShuffleMode mode) override;

    // Whether a binding is live (its states are being published).
    bool isBound() const { return m_binding != nullptr; }
    const std::shared_ptr<PlatformPlayer>& player() const { return m_player; }

private:
    struct Binding;
    friend void initBackgroundAudioHandler(BackgroundAudioHandler&, PlayerFacade&,
                                           AudioHandlerBinding);
    friend void publishIdleAudioState(BackgroundAudioHandler&);
    void follow(const std::shared_ptr<Binding>& binding);
    void publishState(const Binding& binding);
    void stopFollowing();

    std::shared_ptr<PlatformPlayer> m_player;
    AudioHandlerBinding m_callbacks;
    std::shared_ptr<Binding> m_binding;  // the live binding's working values
};

// The fixed configuration of the session.
platform::AudioServiceConfig backgroundAudioConfig();

// Starts the session with the handler factory; resolves with the handler the session made.
QCoro::Task<BackgroundAudioHandler*> startBackgroundAudio(platform::AudioSession& session);

// Binds the handler to a page's player (publishing idle first for any earlier binding).
void initBackgroundAudioHandler(BackgroundAudioHandler& handler, PlayerFacade& facade,
                                AudioHandlerBinding binding = {});

// Publishes the idle state, ends the binding and unbinds the player and the skip callbacks.
void publishIdleAudioState(BackgroundAudioHandler& handler);

}  // namespace quenlo::player
