#pragma once

// The play lists of a video detail and the play reply of one episode: how "vod_play_from" and
// "vod_play_url" become named episode lists, and how a "play" reply becomes the addresses,
// headers and extras handed to the player. Pure values and functions; any thread.

#include "base/value.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace quenlo::pages::detail {

// One episode of a named play list.
struct VodEpisode {
    QString flag{};          // the name of its play list
    std::int64_t index = 0;  // its position in the list as parsed, from 0
    QString name{};
    QString url{};
    bool operator==(const VodEpisode&) const = default;
};

using EpisodeList = std::vector<VodEpisode>;
// Named lists in the site's order; names are unique.
using PlayLists = std::vector<std::pair<QString, EpisodeList>>;

// The list of that name, or null.
const EpisodeList* findPlayList(const PlayLists& lists, const QString& flag);
// The list in the order shown: reversed when sort is set.
EpisodeList displayedEpisodes(const EpisodeList& list, bool sort);

// One "#"-separated part: without "$" the name is the position and the url the whole part;
// otherwise the first two "$"-pieces are name and url.
VodEpisode parsePlayListEntry(const QString& flag, std::int64_t position, const QString& part);

// "$$$"-separated names and groups; the groups rule: a group without a name is named
// `unnamedPrefix` followed by its number from 1 ("Playlist1" for videos, "Volume 1" for books),
// a blank group is skipped, a later group of the same name replaces the earlier list in its place.
PlayLists parsePlayLists(const QString& playFrom, const QString& playUrl,
                         const QString& unnamedPrefix = QStringLiteral("Playlist"));

// The player hand-over of a "play" reply.
struct PlayReply {
    std::vector<std::pair<QString, QString>> urls;  // shown name -> address, in order
    std::vector<std::pair<QString, QString>> headers;
    base::ValueMap extra;
    std::int64_t parse = 0;  // 1 and above: the site asks for sniffing, which is not offered
};
// "url" as one address (named "SRC") or as a list of name, address pairs; a trailing name
// without an address is dropped, as is every pair whose address is not a network address.
PlayReply parsePlayReply(const base::ValueMap& reply);

}  // namespace quenlo::pages::detail
