/*
 * Turns an audio-book chapter into player calls: openAudioItem builds a Media that carries the
 * session's item as an extra, opens it with the chapter's start and end options, then starts
 * playback. The background audio handler reads that extra back when the playlist changes.
 */
#include "player/audio_item.h"

#include "player/player_facade.h"

namespace quenlo::player {

base::ValueMap audioServiceItem(const AudioChapterRequest& r, const PlayerAppServices& services) {
    return base::ValueMap{
        {"id", r.bookKey},
        {"title", r.bookName + QLatin1Char(' ') + r.chapterName},
        {"artUri",
         QUrl(services.resolveLoopbackScriptUrl(r.bookPicture)).toString(QUrl::FullyEncoded)},
        {"playable", true},
    };
}

FileOptions chapterFileOptions(const AudioChapterRequest& r) {
    // A saved position replaces the start offset, it is not added to it: saved 95 with offset 30
    // gives "+95".
    const std::int64_t start = r.savedPosition > 0 ? r.savedPosition : r.startOffset;
    return {
        {QStringLiteral("start"),
         start != 0 ? QStringLiteral("+%1").arg(start) : QStringLiteral("none")},
        {QStringLiteral("end"),
         r.endOffset != 0 ? QStringLiteral("-%1").arg(r.endOffset) : QStringLiteral("none")},
    };
}

QCoro::Task<> openAudioItem(PlayerFacade& facade, AudioChapterRequest request,
                            const PlayerAppServices& services) {
    const Media media = initMedia(
        services.resolveLoopbackScriptUrl(request.address),
        MediaExtras{{"audio_service", audioServiceItem(request, services)}}, request.headers);
    co_await facade.open(media, chapterFileOptions(request));
    co_await facade.play();
}

}  // namespace quenlo::player
