#pragma once

// The music page without its widgets: the app's music list record, the index rules of shuffle
// and repeat, and the session that plays the current piece, moves on at its end and keeps the
// index and the modes in the settings.
//
// Thread: the UI worker. The record is the app's (start-up's); the session is owned by the page.

#include "app/settings_store.h"
#include "pages/audio/data/audio_page_session.h"
#include "platform/random_source.h"

#include <QString>

#include <vector>

namespace quenlo::pages::audio {

enum class MusicShuffleMode { None, All };
enum class MusicRepeatMode { None, One };

// One piece: a direct address with its headers, or a site's play id resolved through "play".
struct MusicItem {
    QString name;
    QString address;
    base::ValueMap headers;
    runtime::SitePtr site;  // with `flag` and `id` when the address comes from the site
    QString flag;
    QString id;
    QString picture;
};

// The music list being played. One for the process.
struct MusicPlayback {
    std::vector<MusicItem> items;
    int index = 0;
    MusicRepeatMode repeat = MusicRepeatMode::None;
    MusicShuffleMode shuffle = MusicShuffleMode::None;
};

// Without shuffle: false at the last piece (and for an empty list), else true and, unless
// peeking, one on. With shuffle: false for an empty list, else true and, unless peeking, a
// random index.
bool nextMusicIndex(MusicPlayback& playback, platform::RandomSource& random, bool peek = false);
// The same backwards: without shuffle false below index 1.
bool previousMusicIndex(MusicPlayback& playback, platform::RandomSource& random, bool peek = false);

// The pieces of a music site's detail reply: the first list of "volumes"/"urls" ("$$$" between
// lists, "#" between pieces, "name$id" each).
std::vector<MusicItem> musicItemsFromDetail(const base::ValueMap& detail, runtime::SitePtr site);

class MusicSession : public AudioPageSession {
    Q_OBJECT
public:
    MusicSession(MusicPlayback& playback, app::SettingsStore* settings, AudioPageServices services,
                 platform::RandomSource* random = nullptr, QObject* parent = nullptr);
    ~MusicSession() override;

    MusicPlayback& playback() { return m_playback; }
    toolkit::ValueNotifier<MusicShuffleMode> shuffleMode{MusicShuffleMode::None};
    toolkit::ValueNotifier<MusicRepeatMode> repeatMode{MusicRepeatMode::None};
    toolkit::ValueNotifier<QString> currentName{QStringLiteral("--")};
    // The page's menu of pieces: filled with the list's pieces when the user opens it, emptied
    // whenever the current index changes; `menu` tells each change.
    const std::vector<MusicItem>& menuItems() const { return m_menuItems; }
    void fillMenuItems();
    toolkit::ChangeNotifier menu;

    // Follows the player, binds the media controls with the mode setters and streams, applies the
    // record's modes, then plays the record's piece (or goes on with it when it is open).
    void start();

    void setMusicShuffleMode(MusicShuffleMode mode);
    void setMusicRepeatMode(MusicRepeatMode mode);
    void toggleShuffle();
    void toggleRepeat();

    // Publishes the index, saves it under "music_idx", pauses, then resolves and plays the piece.
    QCoro::Task<void> onMusicIndexChanged();
    QCoro::Task<void> skipToPrevious();
    QCoro::Task<void> skipToNext();
    QCoro::Task<void> chooseMusic(int index);

protected:
    void onCompleted(int code) override;

private:
    QCoro::Task<void> afterEnd();
    QString loadedKey(int index) const;

    void emptyMenuItems();
    // Whether a previous and a next piece can be reached from the current index.
    void publishNeighbours();

    MusicPlayback& m_playback;
    std::vector<MusicItem> m_menuItems;
    app::SettingsStore* m_settings;
    platform::SeededRandomSource m_ownRandom;
    platform::RandomSource& m_random;
    // Published to the media controls.
    quenlo::player::StateSink<platform::AudioRepeatMode> m_repeatModes;
    quenlo::player::StateSink<platform::AudioShuffleMode> m_shuffleModes;
};

}  // namespace quenlo::pages::audio
