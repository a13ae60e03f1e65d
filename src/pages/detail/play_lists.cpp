/*
 * Turns a site's delimiter-packed play texts into named episode lists, and a play reply into
 * addresses, headers and extras. Text is cut from the outside in: "$$$" between groups, "#"
 * between episodes, "$" between name and address. The functions share no state; each builds its
 * result from its arguments.
 */
#include "pages/detail/play_lists.h"

#include "base/app_log.h"
#include "runtime/site_play.h"
#include "runtime/site_records.h"

#include <QUrl>

#include <algorithm>

namespace quenlo::pages::detail {

// The pointer leads into `lists`, so it holds only while that object lives and is not changed.
const EpisodeList* findPlayList(const PlayLists& lists, const QString& flag) {
    for (const auto& [name, list] : lists)
        if (name == flag) return &list;
    return nullptr;
}

// Works on a copy, and each episode keeps its parsed index: indexes 0, 1, 2 are shown as 2, 1, 0
// when sorted.
EpisodeList displayedEpisodes(const EpisodeList& list, bool sort) {
    EpisodeList shown = list;
    if (sort) std::reverse(shown.begin(), shown.end());
    return shown;
}

VodEpisode parsePlayListEntry(const QString& flag, std::int64_t position, const QString& part) {
    VodEpisode episode{.flag = flag, .index = position};
    if (!part.contains(QLatin1Char('$'))) {
        episode.name = QString::number(position);
        episode.url = part;
        return episode;
    }
    // "One$u1$x" gives name "One" and url "u1"; the third piece is ignored. "One$" gives an empty
    // url.
    const QStringList pieces = part.split(QLatin1Char('$'));
    episode.name = pieces.value(0);
    episode.url = pieces.value(1);
    return episode;
}

PlayLists parsePlayLists(const QString& playFrom, const QString& playUrl,
                         const QString& unnamedPrefix) {
    const QString separator = QStringLiteral("$$$");
    const QStringList names = playFrom.split(separator);
    const QStringList groups = playUrl.split(separator);
    PlayLists lists;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // Names are matched by the group's original place, before blank groups are skipped, so a
        // blank first group does not shift the second name. With one name and two groups, the
        // second becomes "Playlist2" under the default prefix.
        const QString name = i < names.size() ? names[i] : unnamedPrefix + QString::number(i + 1);
        const QString& group = groups[i];
        if (group.trimmed().isEmpty()) continue;
        EpisodeList list;
        // Empty parts are kept and count as positions: "a$u1##b$u2" gives b index 2, with an
        // episode named "1" and an empty url before it.
        const QStringList parts = group.split(QLatin1Char('#'));
        for (qsizetype p = 0; p < parts.size(); ++p)
            list.push_back(parsePlayListEntry(name, p, parts[p]));
        if (list.empty()) continue;
        auto same = std::find_if(lists.begin(), lists.end(),
                                 [&](const auto& entry) { return entry.first == name; });
        if (same != lists.end())
            same->second = std::move(list);
        else
            lists.emplace_back(name, std::move(list));
    }
    return lists;
}

PlayReply parsePlayReply(const base::ValueMap& reply) {
    PlayReply result;
    if (const base::Value* url = reply.find(QStringLiteral("url"))) {
        if (url->isText()) {
            if (runtime::isNetworkPlayAddress(url->toText()))
                result.urls.emplace_back(QStringLiteral("SRC"), url->toText());
        } else if (url->isList()) {
            const base::ValueList& list = url->toList();
            // Whole pairs only: a last name without its address is left out.
            for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
                // Skips the whole pair, so the names and addresses after it stay aligned.
                if (!list[i].isText()) continue;
                const QString address = runtime::textFormOf(list[i + 1]);
                if (runtime::isNetworkPlayAddress(address))
                    result.urls.emplace_back(list[i].toText(), address);
            }
            if (list.size() % 2 == 1)
                base::logError(
                    QStringLiteral("play reply: the url list ends with a name without "
                                   "an address"));
        }
    }
    result.parse = runtime::readIntOr(reply, QStringLiteral("parse"), 0);
    for (const auto& [key, value] : runtime::playReplyHeaders(reply))
        result.headers.emplace_back(key, value.toText());
    // An extra that is absent or not a map leaves the result's map empty.
    if (const base::Value* extra = reply.find(QStringLiteral("extra")); extra && extra->isMap())
        result.extra = extra->toMap();
    return result;
}

}  // namespace quenlo::pages::detail
