#pragma once

#include "base/value.h"
#include "platform/media_control_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quenlo::platform {

// The Windows system media transport controls through the native library "murvo_smtc"
// ("murvo_smtc.dll"), reached over its wire entry points. Only Windows has them: elsewhere every
// operation fails with kSmtcOnlyOnWindows.

inline constexpr const char* kSmtcOnlyOnWindows =
    "SMTC is only supported on Windows. Add a Platform.isWindows check before initializing SMTC";

// A failure reported by the library (or by the app's side of the wire): code, message, details.
class SmtcError : public std::runtime_error {
public:
    SmtcError(QString code, QString message, base::Value details = {});
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const base::Value& details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    base::Value m_details;
};

// Which buttons the controls offer. Default: play, pause, next and previous.
struct SmtcConfig {
    bool playEnabled = true;
    bool pauseEnabled = true;
    bool stopEnabled = false;
    bool nextEnabled = true;
    bool prevEnabled = true;
    bool fastForwardEnabled = false;
    bool rewindEnabled = false;
    bool operator==(const SmtcConfig&) const = default;
};

// Milliseconds.
struct SmtcTimeline {
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    std::int64_t position = 0;
    std::optional<std::int64_t> minSeekTime;
    std::optional<std::int64_t> maxSeekTime;
    bool operator==(const SmtcTimeline&) const = default;
};

struct SmtcMetadata {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> thumbnail;
    bool operator==(const SmtcMetadata&) const = default;
};

// Windows' media playback status values.
enum class SmtcPlaybackStatus { Closed = 0, Changing = 1, Stopped = 2, Playing = 3, Paused = 4 };

// The library's event texts. Throw SmtcError "Unknown button: <text>" or
// "Unknown repeat mode: <text>" for any other text.
SmtcButton parseSmtcButton(const QString& text);
SmtcRepeatMode parseSmtcRepeatMode(const QString& text);

// One message the library posts to a port: [0, value] success, [1, code, message, details]
// failure (thrown as SmtcError), [2] the end of an event stream (returns none with `ended`).
struct SmtcReply {
    base::Value value;
    bool ended = false;
};
SmtcReply decodeSmtcReply(const base::Value& message);

// The bridge's media-controls object as the glue uses it: it starts disabled and remembers the
// last configuration, timeline and metadata sent. UI worker only.
class SmtcControls : public QObject {
    Q_OBJECT
public:
    bool enabled() const { return m_enabled; }
    const SmtcConfig& config() const { return m_config; }
    const SmtcTimeline& timeline() const { return m_timeline; }
    const SmtcMetadata& metadata() const { return m_metadata; }

    QCoro::Task<> enable();
    QCoro::Task<> disable();
    QCoro::Task<> updateConfig(SmtcConfig config);
    QCoro::Task<> updateTimeline(SmtcTimeline timeline);
    QCoro::Task<> updatePlaybackStatus(SmtcPlaybackStatus status);
    QCoro::Task<> updateMetadata(SmtcMetadata metadata);

signals:
    void buttonPressed(quenlo::platform::SmtcButton button);
    void shuffleRequested(bool shuffle);
    void repeatModeRequested(quenlo::platform::SmtcRepeatMode mode);

protected:
    // The library calls behind each operation; each completes when the library has answered.
    virtual QCoro::Task<> sendEnabled(bool enabled) = 0;
    virtual QCoro::Task<> sendConfig(const SmtcConfig& config) = 0;
    virtual QCoro::Task<> sendTimeline(const SmtcTimeline& timeline) = 0;
    virtual QCoro::Task<> sendPlaybackStatus(SmtcPlaybackStatus status) = 0;
    virtual QCoro::Task<> sendMetadata(const SmtcMetadata& metadata) = 0;

private:
    bool m_enabled = false;
    SmtcConfig m_config;
    SmtcTimeline m_timeline;
    SmtcMetadata m_metadata;
};

// Makes the media controls over the native library: wire_smtc_new with "enabled" false, the three
// event streams opened, the default configuration sent. Fails with kSmtcOnlyOnWindows on any
// other system, with "EXECUTE_SYNC" when the library refuses, and with SmtcError "LIBRARY" when
// the library or one of its entry points is missing.
QCoro::Task<std::unique_ptr<SmtcControls>> createSmtcMediaControls();

}  // namespace quenlo::platform
