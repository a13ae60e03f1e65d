#pragma once

#include "player/media.h"
#include "player/platform_player.h"
#include "player/player_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace quenlo::player {

class PlayerFacade;

// One chapter of an audio book as the audio-book page starts it.
struct AudioChapterRequest {
    QString bookKey;  // the book's site key, "###" and its id
    QString bookName;
    QString bookPicture;
    QString chapterName;
    QString address;                 // the play address of the site's play result
    HttpHeaders headers;             // its request headers
    std::int64_t startOffset = 0;    // seconds skipped at the start
    std::int64_t endOffset = 0;      // seconds cut from the end
    std::int64_t savedPosition = 0;  // seconds; 0 when none
};

// The background audio session's item for a chapter, as the media's "audio_service" extra.
base::ValueMap audioServiceItem(const AudioChapterRequest& request,
                                const PlayerAppServices& services);

// The per-file start and end options of a chapter: start "+<s>" (the saved position when above 0,
// else the start offset; "none" for 0), end "-<s>" ("none" for 0).
FileOptions chapterFileOptions(const AudioChapterRequest& request);

// Opens the chapter (start and end given with the file, so they apply to it alone) and plays it.
QCoro::Task<> openAudioItem(PlayerFacade& facade, AudioChapterRequest request,
                            const PlayerAppServices& services);

}  // namespace quenlo::player
