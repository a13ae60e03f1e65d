/*
 * Checks the Windows media controls bridge in two layers. The SmtcBridge tests cover the factory's
 * refusal off Windows and the decoding of texts and port messages; the glue tests put a real
 * AudioSession and MediaControlsGlue between a recording handler and recording controls. What the
 * handler publishes travels outward and ends up in controls->sent, while button presses travel
 * back and end up in handler->requests. Forwarding is asynchronous, so a test calls settle()
 * between an action and its checks, and finish() drives a task to its end.
 */
#include "platform/media_controls_glue.h"
#include "platform/platform_kind.h"
#include "platform/smtc_media_controls.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <variant>

namespace quenlo::platform {
namespace {

using namespace std::chrono_literals;

// The native bridge stands at the edge: this one records what it is sent, in order.
class RecordingControls : public SmtcControls {
public:
    using Sent = std::variant<bool, SmtcConfig, SmtcTimeline, SmtcPlaybackStatus, SmtcMetadata>;
    // One list for the different kinds keeps their order across kinds. std::get throws when an
    // entry holds another kind, so reading an entry also checks its place.
    std::vector<Sent> sent;
    void press(SmtcButton button) { emit buttonPressed(button); }

protected:
    QCoro::Task<> sendEnabled(bool enabled) override { co_return sent.push_back(enabled); }
    QCoro::Task<> sendConfig(const SmtcConfig& c) override { co_return sent.push_back(c); }
    QCoro::Task<> sendTimeline(const SmtcTimeline& t) override { co_return sent.push_back(t); }
    QCoro::Task<> sendPlaybackStatus(SmtcPlaybackStatus s) override { co_return sent.push_back(s); }
    QCoro::Task<> sendMetadata(const SmtcMetadata& m) override { co_return sent.push_back(m); }
};

// Records the session requests that reach the handler.
class RecordingHandler : public AudioHandler {
public:
    std::vector<QString> requests;
    QCoro::Task<> play() override { co_return requests.push_back("play"); }
    QCoro::Task<> pause() override { co_return requests.push_back("pause"); }
    QCoro::Task<> stop() override { co_return requests.push_back("stop"); }
    QCoro::Task<> skipToNext() override { co_return requests.push_back("next"); }
    QCoro::Task<> skipToPrevious() override { co_return requests.push_back("previous"); }
    QCoro::Task<> seek(std::chrono::microseconds) override { co_return requests.push_back("seek"); }
    QCoro::Task<> setRepeatMode(AudioRepeatMode) override { co_return; }
    QCoro::Task<> setShuffleMode(AudioShuffleMode) override { co_return; }
    void publish(AudioPlaybackState s) { publishPlaybackState(std::move(s)); }
    void publish(AudioMediaItem i) { publishMediaItem(std::move(i)); }
};

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Turns a task's result or exception into plain data that a loop can poll. The exception is stored
// rather than left to leave the coroutine, because finish() has to rethrow it on the test's own
// stack, where a catch block or failureOf() can see it.
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome* outcome, std::optional<T>* result) {
    try {
        *result = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set last, so the result or the error is in place once done reads true.
    outcome->done = true;
}

// A separate overload is needed because std::optional<void> cannot exist.
QCoro::Task<> capture(QCoro::Task<> task, Outcome* outcome) {
    try {
        co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

void runLoopUntil(const Outcome& outcome) {
    QDeadlineTimer deadline(5000);
    while (!outcome.done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!outcome.done) throw std::runtime_error("the task did not finish");
    if (outcome.error) std::rethrow_exception(outcome.error);
}

// Runs a task to its end on the event loop (bounded) and rethrows its failure.
template <class T>
T finish(QCoro::Task<T> task) {
    Outcome outcome;
    std::optional<T> result;
    auto running = capture(std::move(task), &outcome, &result);
    runLoopUntil(outcome);
    // The optional holds a value here, since a failure was already rethrown by runLoopUntil().
    return std::move(*result);
}

void finish(QCoro::Task<> task) {
    Outcome outcome;
    auto running = capture(std::move(task), &outcome);
    runLoopUntil(outcome);
}

// Gives the message of a task's failure, or an empty string when it succeeds, so a test can
// compare failures as text.
QString failureOf(QCoro::Task<> task) {
    try {
        finish(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(SmtcBridge, RefusesEverySystemButWindows) {
    ScopedPlatformKind linux(PlatformKind::Linux);
    try {
        finish(createSmtcMediaControls());
        FAIL() << "made media controls off Windows";
    } catch (const SmtcError& e) {
        EXPECT_EQ(e.message(), kSmtcOnlyOnWindows);
    }
}

TEST(SmtcBridge, ReadsTheLibrarysTexts) {
    const std::pair<const char*, SmtcButton> buttons[] = {
        {"play", SmtcButton::Play},
        {"pause", SmtcButton::Pause},
        {"next", SmtcButton::Next},
        {"previous", SmtcButton::Previous},
        {"fast_forward", SmtcButton::FastForward},
        {"rewind", SmtcButton::Rewind},
        {"stop", SmtcButton::Stop},
        {"record", SmtcButton::Record},
        {"channel_up", SmtcButton::ChannelUp},
        {"channel_down", SmtcButton::ChannelDown}};
    for (const auto& [text, button] : buttons) EXPECT_EQ(parseSmtcButton(text), button) << text;
    const std::pair<const char*, SmtcRepeatMode> modes[] = {{"none", SmtcRepeatMode::None},
                                                            {"track", SmtcRepeatMode::Track},
                                                            {"list", SmtcRepeatMode::List}};
    for (const auto& [text, mode] : modes) EXPECT_EQ(parseSmtcRepeatMode(text), mode) << text;
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the type. "Play"
    // fails because the match is case-sensitive: "play" is accepted above.
    EXPECT_THROW(
        try { parseSmtcButton("Play"); } catch (const SmtcError& e) {
            EXPECT_EQ(e.message(), "Unknown button: Play");
            throw;
        },
        SmtcError);
    EXPECT_THROW(
        try { parseSmtcRepeatMode("all"); } catch (const SmtcError& e) {
            EXPECT_EQ(e.message(), "Unknown repeat mode: all");
            throw;
        },
        SmtcError);
}

TEST(SmtcBridge, DecodesThePortMessages) {
    // The first list element picks the meaning: 0 carries a value, 1 a code, message and details,
    // and 2 marks the end. A value that is not such a list throws as well.
    EXPECT_EQ(decodeSmtcReply(base::ValueList{0, "play"}).value, base::Value("play"));
    EXPECT_TRUE(decodeSmtcReply(base::ValueList{2}).ended);
    try {
        decodeSmtcReply(base::ValueList{1, "E_FAIL", "no session", "x"});
        FAIL() << "a failure was taken for a result";
    } catch (const SmtcError& e) {
        EXPECT_EQ(e.code(), "E_FAIL");
        EXPECT_EQ(e.message(), "no session");
        EXPECT_EQ(e.details(), base::Value("x"));
    }
    EXPECT_THROW(decodeSmtcReply(base::Value("garbage")), SmtcError);
}

// The glue as the session's platform side, over recorded controls.
class MediaControlsGlueTest : public ::testing::Test {
protected:
    // Builds the chain from the controls up and starts it before each test. The factory captures
    // the local made by reference, so it must run before SetUp returns; finish() waits for
    // start(), during which the glue asks for its controls.
    void SetUp() override {
        auto made = std::make_unique<RecordingControls>();
        controls = made.get();
        glue = std::make_unique<MediaControlsGlue>(
            [&made]() -> QCoro::Task<std::unique_ptr<SmtcControls>> { co_return std::move(made); });
        session = std::make_unique<AudioSession>(*glue);
        handler = static_cast<RecordingHandler*>(
            finish(session->start([] { return std::make_unique<RecordingHandler>(); }, {})));
    }

    AudioPlaybackState playing(bool on, std::chrono::microseconds position) {
        AudioPlaybackState s;
        s.controls = {{"", "Previous", MediaAction::SkipToPrevious},
                      {"", on ? "Pause" : "Play", on ? MediaAction::Pause : MediaAction::Play},
                      {"", "Next", MediaAction::SkipToNext}};
        s.processingState = AudioProcessingState::Ready;
        s.playing = on;
        s.position = position;
        return s;
    }

    // Lets the session's forwarding run.
    void settle() {
        // Several passes, because work handled in one pass can queue more for the next.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The raw pointers do not own. session comes after glue so that it is destroyed first, as it
    // was given a reference to it.
    RecordingControls* controls = nullptr;
    std::unique_ptr<MediaControlsGlue> glue;
    std::unique_ptr<AudioSession> session;
    RecordingHandler* handler = nullptr;
};

TEST_F(MediaControlsGlueTest, AStateSendsTimelineConfigurationAndStatusInOrder) {
    handler->publish(playing(true, 1999us));
    settle();
    ASSERT_EQ(controls->sent.size(), 3u);
    // The position is cut to whole milliseconds: 1999 us becomes 1.
    EXPECT_EQ(std::get<SmtcTimeline>(controls->sent[0]).position, 1);
    const auto& config = std::get<SmtcConfig>(controls->sent[1]);
    // Three of the seven flags are on, as many as the state has controls.
    EXPECT_EQ(config, (SmtcConfig{false, true, false, true, true, false, false}));
    EXPECT_EQ(std::get<SmtcPlaybackStatus>(controls->sent[2]), SmtcPlaybackStatus::Playing);

    // The idle state: every button off, then paused, then the service stop disables.
    controls->sent.clear();
    AudioPlaybackState idle;
    // These indices point at no control, since idle has none; the idle sends must come out all the
    // same.
    idle.compactControlIndices = {0, 1, 3};
    handler->publish(idle);
    settle();
    ASSERT_EQ(controls->sent.size(), 4u);
    EXPECT_EQ(std::get<SmtcConfig>(controls->sent[1]),
              (SmtcConfig{false, false, false, false, false, false, false}));
    EXPECT_EQ(std::get<SmtcPlaybackStatus>(controls->sent[2]), SmtcPlaybackStatus::Paused);
    EXPECT_EQ(std::get<bool>(controls->sent[3]), false);
}

TEST_F(MediaControlsGlueTest, AnItemEnablesAndKeepsWhatItLacks) {
    AudioMediaItem first;
    first.title = "One";
    first.artist = "Reader";
    first.duration = 3500500us;
    handler->publish(first);
    settle();
    EXPECT_TRUE(controls->enabled());
    EXPECT_EQ(std::get<bool>(controls->sent[0]), true);
    EXPECT_EQ(controls->timeline().endTime, 3500);

    // The second item has no artist and no duration. The artist sent before stays, but the end
    // time drops from 3500 to 0.
    AudioMediaItem second;
    second.title = "Two";
    handler->publish(second);
    settle();
    EXPECT_EQ(controls->metadata().title, "Two");
    EXPECT_EQ(controls->metadata().artist, "Reader");
    EXPECT_EQ(controls->timeline().endTime, 0);
}

TEST_F(MediaControlsGlueTest, ButtonsBecomeRequestsAndStopOnlyStopsTheControls) {
    // The item enables the controls first, so that the later check after Stop shows a real change.
    AudioMediaItem item;
    item.title = "One";
    handler->publish(item);
    settle();
    for (auto b : {SmtcButton::Play, SmtcButton::Pause, SmtcButton::Next, SmtcButton::Previous,
                   SmtcButton::FastForward, SmtcButton::Record})
        controls->press(b);
    settle();
    EXPECT_EQ(handler->requests, (std::vector<QString>{"play", "pause", "next", "previous"}));

    controls->sent.clear();
    controls->press(SmtcButton::Stop);
    settle();
    ASSERT_EQ(controls->sent.size(), 2u);
    EXPECT_EQ(std::get<SmtcPlaybackStatus>(controls->sent[0]), SmtcPlaybackStatus::Stopped);
    EXPECT_FALSE(controls->enabled());
    EXPECT_EQ(handler->requests.size(), 4u) << "the stop button reached the player";
    // Stop is not final: publishing the same item enables the controls again.
    handler->publish(item);
    settle();
    EXPECT_TRUE(controls->enabled());
}

TEST(MediaControlsGlue, AFailedConfigureLeavesLaterOperationsFailing) {
    MediaControlsGlue glue([]() -> QCoro::Task<std::unique_ptr<SmtcControls>> {
        throw SmtcError("UNSUPPORTED", kSmtcOnlyOnWindows);
        // Never reached, but it makes the lambda a coroutine, so the exception is stored in the
        // task and surfaces when that is awaited, not at the call.
        co_return std::unique_ptr<SmtcControls>{};
    });
    AudioSession session(glue);
    // finish() would rethrow a failed start, so this also shows that the session starts although
    // its controls could not be made.
    finish(session.start([] { return std::make_unique<RecordingHandler>(); }, {}));
    EXPECT_EQ(glue.controls(), nullptr);
    EXPECT_EQ(failureOf(glue.updateMediaControls(AudioPlaybackState{})),
              "The media controls were not made.");
}

}  // namespace
}  // namespace quenlo::platform
