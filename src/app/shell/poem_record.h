#pragma once

#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace quenlo::app {

class SettingsStore;

// A line of poetry for the splash page; only `content` is shown.
struct PoemRecord {
    std::optional<QString> content;
    std::optional<QString> author;
    std::optional<QString> category;
    bool operator==(const PoemRecord&) const = default;

    // From a map: each member text, null or absent (null and absent give none); other members
    // ignored. Throws TypeError for a member of another kind.
    static PoemRecord fromJson(const base::ValueMap& map);
    // {"content", "author", "category"} in this order, none as null.
    base::ValueMap toJson() const;
};

// Fetches a poem from the service whose base address is the setting `poem_service_url` (a GET
// of "<address>/all"): none when the setting is empty, the request fails or the reply is null.
// Throws TypeError when the reply is not a JSON map (or a member is of the wrong kind). UI thread;
// `network` and `settings` must outlive the call.
QCoro::Task<std::optional<PoemRecord>> fetchPoem(SettingsStore& settings,
                                                 QNetworkAccessManager& network);

// Fetches a poem and, when one came, stores its JSON text as `start_word` for the next start.
QCoro::Task<void> fetchStartPoem(SettingsStore& settings, QNetworkAccessManager& network);

}  // namespace quenlo::app
