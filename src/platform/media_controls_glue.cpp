/*
 * Connects the audio session to the Windows media transport controls in both directions.
 * configure() stores the session and awaits the factory for the controls; after that, the
 * session's updates are translated into timeline, configuration, status and metadata calls, each
 * awaited before the next. Button presses come back through a signal into handleMediaButton(),
 * which calls the stored session. An update before a successful configure() throws from
 * requireControls().
 */
#include "platform/media_controls_glue.h"

#include "base/app_log.h"

#include <algorithm>

namespace quenlo::platform {

namespace {

bool sends(const AudioPlaybackState& state, MediaAction action) {
    return std::any_of(state.controls.begin(), state.controls.end(),
                       [action](const MediaControl& c) { return c.action == action; });
}

// Division truncates towards zero: 1234567 microseconds become 1234 milliseconds.
std::int64_t wholeMilliseconds(std::chrono::microseconds us) {
    return us.count() / 1000;
}

}  // namespace

MediaControlsGlue::MediaControlsGlue(ControlsFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {}

MediaControlsGlue::~MediaControlsGlue() = default;

QCoro::Task<> MediaControlsGlue::configure(const AudioServiceConfig&, AudioSession& session) {
    // Stored before the first suspension, and kept even when the factory fails.
    m_requestRouting = &session;
    try {
        m_controls = co_await m_factory();
        connect(m_controls.get(), &SmtcControls::buttonPressed, this,
                [this](SmtcButton button) { handleMediaButton(button); });
    } catch (...) {
        // The failure stops here, so whoever awaits configure() sees it complete normally.
        base::DebugLine() << "Error: " + base::describeCurrentException();
    }
}

SmtcControls& MediaControlsGlue::requireControls() const {
    if (!m_controls)
        throw SmtcError(QStringLiteral("NO_CONTROLS"),
                        QStringLiteral("The media controls were not made."));
    return *m_controls;
}

// `state` is a reference that is still read after the first co_await, so the caller must keep it
// alive until the task ends.
QCoro::Task<> MediaControlsGlue::updateMediaControls(const AudioPlaybackState& state) {
    SmtcControls& controls = requireControls();
    // Starting from the controls' own timeline replaces the position alone and leaves the end time
    // to updateMediaMetadata().
    SmtcTimeline timeline = controls.timeline();
    timeline.position = wholeMilliseconds(state.position);
    co_await controls.updateTimeline(timeline);

    SmtcConfig config;
    config.playEnabled = sends(state, MediaAction::Play);
    config.pauseEnabled = sends(state, MediaAction::Pause);
    config.stopEnabled = false;
    config.nextEnabled = sends(state, MediaAction::SkipToNext);
    config.prevEnabled = sends(state, MediaAction::SkipToPrevious);
    config.fastForwardEnabled = false;
    config.rewindEnabled = false;
    co_await controls.updateConfig(config);

    co_await controls.updatePlaybackStatus(state.playing ? SmtcPlaybackStatus::Playing
                                                         : SmtcPlaybackStatus::Paused);
}

QCoro::Task<> MediaControlsGlue::updateMediaMetadata(const AudioMediaItem& item) {
    SmtcControls& controls = requireControls();
    // stopService() and the Stop button both disable the controls, so a later item has to enable
    // them again before its metadata is sent.
    if (!controls.enabled()) co_await controls.enable();

    SmtcMetadata metadata = controls.metadata();
    metadata.title = item.title;
    if (item.artist) metadata.artist = item.artist;
    if (item.album) metadata.album = item.album;
    if (item.artUri) metadata.thumbnail = item.artUri;
    co_await controls.updateMetadata(metadata);

    SmtcTimeline timeline = controls.timeline();
    // An item of unknown length gets an end time of 0; the position in the timeline is left as it
    // was.
    timeline.endTime = item.duration ? wholeMilliseconds(*item.duration) : 0;
    co_await controls.updateTimeline(timeline);
}

QCoro::Task<> MediaControlsGlue::stopService() {
    co_await requireControls().disable();
}

// The signal handler drops the returned task, so exceptions are caught and logged in here, where
// they would otherwise reach nobody.
QCoro::Task<> MediaControlsGlue::handleMediaButton(SmtcButton button) {
    try {
        switch (button) {
            case SmtcButton::Play:
                if (m_requestRouting) co_await m_requestRouting->play();
                break;
            case SmtcButton::Pause:
                if (m_requestRouting) co_await m_requestRouting->pause();
                break;
            case SmtcButton::Next:
                if (m_requestRouting) co_await m_requestRouting->skipToNext();
                break;
            case SmtcButton::Previous:
                if (m_requestRouting) co_await m_requestRouting->skipToPrevious();
                break;
            case SmtcButton::Stop:
                // The player goes on; only the system's controls stop.
                co_await requireControls().updatePlaybackStatus(SmtcPlaybackStatus::Stopped);
                co_await requireControls().disable();
                break;
            // Fast forward, rewind, record and the channel buttons have no session request here
            // and are ignored.
            default:
                break;
        }
    } catch (...) {
        base::logError(QStringLiteral("Media button not handled: ") +
                       base::describeCurrentException());
    }
}

}  // namespace quenlo::platform
