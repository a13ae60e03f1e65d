#pragma once

// Hot search words of the video search page: collected from outside web services (a video
// ranking service, five categories at once; else a search service's hot-query list; else another
// service's hot-search list), kept for the rest of the process once some were found, and shown as
// ranked tiles per category. The services' base addresses are settings, empty by default: a
// service without an address is not asked. UI worker only.

#include "app/settings_store.h"
#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::pages::browse {

// One category of words, in service order.
struct HotWordCategory {
    QString name;
    QStringList words;
    bool operator==(const HotWordCategory&) const = default;
};
// The categories in display order; never empty when a collection gives it.
using HotWordMap = std::vector<HotWordCategory>;

// Where the words come from: the services' base addresses (empty: not asked) and the browser
// identity sent to the ranking service.
struct HotWordSources {
    QString rankUrl;
    QString queryUrl;
    QString searchUrl;
    QString userAgent;
};
// The sources as the settings hold them ("hot_rank_url", "hot_query_url", "hot_search_url",
// "hot_user_agent"). Fails as the store fails.
QCoro::Task<HotWordSources> readHotWordSources(app::SettingsStore& settings);

// The words found by the first collection that found any; never cleared. Made once by start-up
// and shared with every search page (a collection still running holds it too).
class HotWordCache {
public:
    bool isEmpty() const { return m_words.empty(); }
    const HotWordMap& words() const { return m_words; }
    void store(HotWordMap words) { m_words = std::move(words); }

private:
    HotWordMap m_words;
};

// The cached words when there are any; else asks the services (see above) and caches what they
// gave. None when every service failed or gave no word: an empty list is not cached, so the next
// search page asks again. Never fails; no failure is shown or logged.
QCoro::Task<std::optional<HotWordMap>> collectHotWords(std::shared_ptr<HotWordCache> cache,
                                                       HotWordSources sources);

// A hot-search entry of the second fallback: its "title" trimmed, without "<", ">", "《", "》"
// and "-"; empty when it has no text title.
QString cleanHotWord(const base::Value& entry);

// The words as cards, one per category in order: a heading with the category name and a grid of
// at most ten ranked tiles at most 220 wide. A tap on a tile gives its word.
class HotWordsView : public QScrollArea {
    Q_OBJECT
public:
    HotWordsView(HotWordMap words, std::function<void(const QString&)> onWord,
                 QWidget* parent = nullptr);

    const HotWordMap& words() const { return m_words; }
    // The tiles of a category, in rank order.
    std::vector<QWidget*> tiles(int category) const;
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    HotWordMap m_words;
    std::function<void(const QString&)> m_onWord;
    QWidget* m_content;
    std::vector<std::vector<QWidget*>> m_tiles;
    int m_columns = 0;
};

}  // namespace quenlo::pages::browse
