#pragma once

#include "platform/audio_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace quenlo::platform {

// The Linux platform side of the background audio session: an MPRIS player on the session bus
// (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2), which
// desktop media applets and media keys use. Its status, metadata and position follow what the
// session forwards; its methods become the session's requests. UI worker only.
class MprisMediaControls : public QObject, public AudioSessionPlatform {
    Q_OBJECT
public:
    // The bus name is "org.mpris.MediaPlayer2." followed by `name`; when another process holds it,
    // ".instance" and the process id are added.
    explicit MprisMediaControls(QString name = QStringLiteral("quenlo"), QObject* parent = nullptr);
    ~MprisMediaControls() override;

    // Registers on the session bus; fails (std::runtime_error) when there is none or the name
    // cannot be had.
    QCoro::Task<> configure(const AudioServiceConfig& config, AudioSession& session) override;
    QCoro::Task<> updateMediaControls(const AudioPlaybackState& state) override;
    QCoro::Task<> updateMediaMetadata(const AudioMediaItem& item) override;
    QCoro::Task<> stopService() override;

    const QString& serviceName() const { return m_serviceName; }

    // What the bus interfaces read and call.
    QString playbackStatus() const;
    QString loopStatus() const;
    bool shuffle() const;
    double rate() const { return m_state.speed; }
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const { return hasControl(MediaAction::SkipToNext); }
    bool canGoPrevious() const { return hasControl(MediaAction::SkipToPrevious); }
    bool canPlay() const { return m_active; }
    bool canPause() const { return m_active; }
    bool canSeek() const;
    AudioSession* session() const { return m_session; }
    void requestSeekTo(qlonglong position);
    void requestSetPosition(const QDBusObjectPath& track, qlonglong position);
    void requestLoopStatus(const QString& status);
    void requestShuffle(bool shuffle);

private:
    bool hasControl(MediaAction action) const;
    QDBusObjectPath trackPath() const;
    void announce(const QStringList& names);

    QString m_name;
    QString m_serviceName;
    AudioSession* m_session = nullptr;
    AudioPlaybackState m_state;
    std::optional<AudioMediaItem> m_item;
    bool m_active = false;  // false after a service stop, true with the next state or item
    int m_trackNumber = 0;
};

// org.mpris.MediaPlayer2 of an MprisMediaControls.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisMediaControls* controls) : QDBusAbstractAdaptor(controls) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quenlo"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public slots:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player of an MprisMediaControls.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisMediaControls* controls)
        : QDBusAbstractAdaptor(controls), m_controls(controls) {}
    QString playbackStatus() const { return m_controls->playbackStatus(); }
    QString loopStatus() const { return m_controls->loopStatus(); }
    void setLoopStatus(const QString& status) { m_controls->requestLoopStatus(status); }
    double rate() const { return m_controls->rate(); }
    bool shuffle() const { return m_controls->shuffle(); }
    void setShuffle(bool shuffle) { m_controls->requestShuffle(shuffle); }
    QVariantMap metadata() const { return m_controls->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const { return m_controls->position(); }
    bool canGoNext() const { return m_controls->canGoNext(); }
    bool canGoPrevious() const { return m_controls->canGoPrevious(); }
    bool canPlay() const { return m_controls->canPlay(); }
    bool canPause() const { return m_controls->canPause(); }
    bool canSeek() const { return m_controls->canSeek(); }
    bool canControl() const { return true; }
public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString&) {}
signals:
    void Seeked(qlonglong position);

private:
    MprisMediaControls* m_controls;
};

}  // namespace quenlo::platform
