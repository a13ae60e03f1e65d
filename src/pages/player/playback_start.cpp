/*
 * Starts playback of a page's chosen line: stops a running player, picks the address, fills in the
 * external subtitle and audio lists, sets the engine's options, opens the media and plays it.
 * External files arrive in several shapes and are first brought to one form, maps with a "url"
 * entry, from which the engine's address lists are taken. The page's holder supplies the input and
 * also receives the results, such as the seek target.
 */
#include "pages/player/playback_start.h"

#include "base/app_log.h"
#include "base/special_addresses.h"
#include "player/media.h"
#include "player/player.h"
#include "player/text_form.h"

namespace quenlo::pages::player {

namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

const QString kUrl = QStringLiteral("url");
// The languages the engine prefers for audio and subtitles.
const QString kPreferredLanguages = QStringLiteral("chi,zh,zho,eng,en");

// A text "a.srt" becomes {"url": "a.srt"}; a map keeps its keys, with each value turned into text.
// Anything else gives none, which the caller logs and skips without losing the other entries.
std::optional<Value> externalFileEntry(const Value& element) {
    if (element.isText()) return Value(ValueMap{{kUrl, element.toText()}});
    if (element.isMap()) {
        ValueMap entry;
        for (const auto& [key, value] : element.toMap())
            entry.insert(key, quenlo::player::formatValue(value));
        return Value(std::move(entry));
    }
    return std::nullopt;
}

}  // namespace

ValueList externalFileList(const Value& value) {
    // A missing value is no error and gives an empty list without a log entry, while a number or a
    // bare map is logged.
    if (value.isNone()) return {};
    if (value.isText()) return {Value(ValueMap{{kUrl, value.toText()}})};
    ValueList entries;
    if (!value.isList()) {
        base::logError(QStringLiteral("player page: external files given as %1 are skipped")
                           .arg(quenlo::player::formatValue(value)));
        return entries;
    }
    for (const Value& element : value.toList()) {
        if (auto entry = externalFileEntry(element))
            entries.push_back(std::move(*entry));
        else
            base::logError(QStringLiteral("player page: external file entry %1 is skipped")
                               .arg(quenlo::player::formatValue(element)));
    }
    return entries;
}

QStringList externalFileAddresses(const ValueList& entries) {
    QStringList addresses;
    for (const Value& entry : entries) {
        const QString url = entry.isMap() ? entry.toMap().at(kUrl).textOr({}) : QString();
        // Entries without an address are dropped, so positions in the result need not match those
        // in `entries`.
        if (!url.isEmpty()) addresses << url;
    }
    return addresses;
}

std::optional<QString> playAddress(const PlayerPageHolder& holder) {
    const ValueMap& urls = holder.urls.value();
    if (urls.empty()) return std::nullopt;
    if (urls.size() > 1) {
        // A selection that is not among the lines falls through to the first line; only a map
        // without lines gives nullopt.
        if (const Value* chosen = urls.find(holder.selectedLine.value())) return chosen->textOr({});
    }
    return urls.begin()->second.textOr({});
}

QCoro::Task<> startPlayback(PlayerPageHolder& holder,
                            std::shared_ptr<quenlo::player::PlayerFacade> player,
                            std::optional<int> loopbackPort) {
    // Stopping comes before the address check, so a page left without lines does not go on playing
    // the earlier media.
    if (player->state().playing) co_await player->stop();
    const std::optional<QString> address = playAddress(holder);
    if (!address) co_return;

    const ValueMap& extra = holder.extra.value();
    // A list that is already set, even an empty one, is kept. After these two steps both optionals
    // hold a value, which the dereferences below rely on.
    if (!holder.subtitles.value())
        holder.subtitles.setValue(externalFileList(extra.at(QStringLiteral("subt"))));
    if (!holder.audios.value())
        holder.audios.setValue(externalFileList(extra.at(QStringLiteral("audio"))));

    // Another kind of platform player skips these options and still plays. They are set before the
    // open because the engine applies them when it loads a file.
    if (auto* native = dynamic_cast<quenlo::player::Player*>(player->platformPlayer().get())) {
        co_await native->setProperty(QStringLiteral("alang"), kPreferredLanguages);
        co_await native->setProperty(QStringLiteral("slang"), kPreferredLanguages);
        // Lists of whole addresses: a text joined with a separator would be split at every ":"
        // of an address by the engine's path-list parsing.
        co_await native->setListProperty(QStringLiteral("sub-files"),
                                         externalFileAddresses(*holder.subtitles.value()));
        co_await native->setListProperty(QStringLiteral("audio-files"),
                                         externalFileAddresses(*holder.audios.value()));
    }

    // Only this local copy is resolved with the port; the holder keeps the address as it was
    // given.
    const QString location = base::resolveLoopbackScriptUrl(*address, loopbackPort);
    co_await player->open(
        quenlo::player::initMedia(location, std::nullopt, holder.headers.value()));
    // A saved position of at least 1 ms wins over the opening skip: resume 90000 with opening
    // 30000 gives 90000, resume 0 gives 30000. The target is only stored here, not sought.
    holder.seekTargetMs =
        holder.resumeMs.value() >= 1 ? holder.resumeMs.value() : holder.openingMs.value();
    holder.endThresholdMs = holder.endingMs.value();
    co_await player->play();
    holder.firstFrame = true;
}

}  // namespace quenlo::pages::player
