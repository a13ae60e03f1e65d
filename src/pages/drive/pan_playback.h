#pragma once

// The drive browser's side of playback: the play list of a directory's video files, the player
// each tap makes, and the answers on the browser's event channel to the drive player page (the
// play data of each file, previous / next / replay, at most three retries of a failing file) and
// the saved positions and opening / ending skips ("pan_vp_progress", "pan_vp_start",
// "pan_vp_end"). UI worker; owned by the browser page. A site or settings answer that arrives
// after the owner has gone, or for a file that is no longer current, changes nothing.

#include "app/event_channel.h"
#include "pages/drive/drive_services.h"
#include "player/player_config.h"
#include "runtime/result_loaders.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::pages::drive {

// The saved play positions in milliseconds, kept as the JSON object of "pan_vp_progress". New
// entries are keyed by the drive's key and the file's path, so two drives never share one; entries
// of the older form (the path alone) are still read.
class PanPlayPositions {
public:
    // Replaces the map with the stored object; a text that is not a JSON object gives an empty
    // map (logged).
    void load(const QString& stored);
    QString toJson() const;
    // The position of the file, 0 when none is saved (or it is not an integer).
    std::int64_t resumeOf(const runtime::PanFile& file) const;
    // Saves the position; 0 removes the file's entries.
    void save(const runtime::PanFile& file, std::int64_t positionMs);
    static QString keyOf(const runtime::PanFile& file);

private:
    base::ValueMap m_positions;
};

// The player configuration of drive files: the video pages' one, without the "file" protocol: a
// drive file's address comes from a site script and must not reach local files.
quenlo::player::PlayerConfig drivePlayerConfig(const quenlo::player::PlayerAppServices& services);

class PanPlayback : public QObject {
    Q_OBJECT
public:
    explicit PanPlayback(DriveServices services, QObject* parent = nullptr);
    ~PanPlayback() override;

    app::EventChannel* channel() const { return m_channel; }
    // What the player page gets: the channel while it is open, else null.
    app::EventChannelGetter channelGetter() const;
    PanPlayPositions& positions() { return m_positions; }

    // Reads "pan_vp_progress" into the positions.
    QCoro::Task<void> loadPositions();

    // The hand-off of a tapped video file: the video files of `listing` become the play list, a
    // new player is made and its page pushed on the navigator of `context`; the player is
    // disposed once that page has gone. False (nothing made) without a player page builder, player
    // services or navigator, or when the file is not among the listing's videos.
    bool startPanPlayback(const std::vector<runtime::PanFile>& listing,
                          const runtime::PanFile& tapped, QWidget* context);

    const std::vector<runtime::PanFile>& playList() const { return m_playList; }
    int playIndex() const { return m_playIndex; }
    // Failed attempts of a play index (0 when none).
    int retryCount(int index) const;
    const std::optional<runtime::PanFile>& currentFile() const { return m_currentFile; }
    // The player of the last hand-off while its page is open.
    const std::shared_ptr<quenlo::player::PlayerFacade>& player() const { return m_player; }

    // Fetches the play data of the file at the play index and posts it to the player page.
    QCoro::Task<void> playCurrentPanFile();

    // Ends the channel: the subscription is cancelled and the channel closed.
    void close();

private:
    void onEvent(const app::AppEvent& event);
    void post(app::AppEvent event);
    void move(int delta);
    static QCoro::Task<void> savePlayPosition(QPointer<PanPlayback> self, app::AppEvent event);

    DriveServices m_services;
    QPointer<app::EventChannel> m_channel;
    app::EventSubscription m_subscription;
    PanPlayPositions m_positions;
    std::vector<runtime::PanFile> m_playList;
    int m_playIndex = 0;
    std::map<int, int> m_retryCounts;
    std::optional<runtime::PanFile> m_currentFile;
    std::uint64_t m_fileGeneration = 0;  // which fetch of play data is the current one
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
};

}  // namespace quenlo::pages::drive
