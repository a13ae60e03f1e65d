/*
 * Gathers hot words from up to three web sources and shows them as cards of ranked, tappable
 * tiles. collectHotWords() answers from the shared cache when it holds words; otherwise it asks
 * the ranking service, then the query source, then the search source, moving on only when the one
 * before gave nothing. What it finds is cached and returned as a map of named word lists,
 * whichever source it came from. HotWordsView turns such a map into cards, builds them anew when
 * the width allows another number of columns, and passes a tapped word to its callback. An empty
 * address in the settings switches its source off.
 */
#include "pages/browse/hot_words.h"

#include "app/ui_texts.h"
#include "script/request_wrapper.h"
#include "toolkit/icon_table.h"
#include "toolkit/paged_list_view.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <variant>

namespace quenlo::pages::browse {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

// The ranking service's categories in display order: number, text key, default text.
struct RankCategory {
    int number;
    const char* key;
    const char* text;
};
constexpr std::array<RankCategory, 5> kRankCategories = {{
    {2, "hotMovie", "电影"},
    {3, "hotTV", "电视"},
    {4, "hotShow", "综艺"},
    {5, "hotComic", "动漫"},
    {6, "hotChild", "儿童"},
}};
// Applied twice: loadHotWords() stops collecting at this number, and the view cuts again because
// the two fallback sources return lists of any length.
constexpr int kWordsPerCategory = 10;
constexpr int kTileMaxWidth = 220;
constexpr int kTileGap = 10;

QString uiText(const char* fallback, const char* key) {
    return app::lookupUiText(QString::fromUtf8(fallback), QString::fromLatin1(key));
}

// The decoded JSON body of a GET, or none when the request fails.
QCoro::Task<std::optional<Value>> getJson(QString url, ValueMap query,
                                          script::RequestHeaders headers) {
    try {
        script::RequestOptions options;
        options.headers = std::move(headers);
        script::RequestResult result =
            co_await script::requestWithOptions(std::move(url), script::ResultKind::Parsed,
                                                std::nullopt, std::move(query), std::move(options));
        // std::get throws when the result holds another alternative, so that case also ends as
        // "none" in the handler below.
        co_return std::get<Value>(std::move(result));
    } catch (...) {
        co_return std::nullopt;  // the request wrapper has logged it; the next source is asked
    }
}

// The ranking service's site page that its requests name as their referrer.
QString rankReferer(const QString& base) {
    const QUrl url(base);
    // Scheme, host and port stay and the rest is dropped, so a base with the path /a/b and a query
    // yields the bare host followed by /rank/general.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
           QStringLiteral("/rank/general");
}

// The queries and headers, built outside the coroutines: g++ 12 rejects initializer lists
// inside them.
ValueMap rankQuery(int number) {
    return ValueMap{{QStringLiteral("type"), QString::number(number)},
                    {QStringLiteral("if"), QStringLiteral("hotQuery")}};
}
script::RequestHeaders rankHeaders(const HotWordSources& sources) {
    return script::RequestHeaders{{QStringLiteral("referer"), rankReferer(sources.rankUrl)},
                                  {QStringLiteral("user-agent"), sources.userAgent}};
}
ValueMap hotQueryQuery() {
    return ValueMap{{QStringLiteral("if"), QStringLiteral("hotQuery")}};
}
ValueMap hotSearchQuery() {
    // The millisecond time makes the query differ between requests, so a cache keyed by the full
    // address does not answer with an old list.
    return ValueMap{{QStringLiteral("channdlId"), QStringLiteral("0")},
                    {QStringLiteral("_"), QString::number(QDateTime::currentMSecsSinceEpoch())}};
}

// The first ten titles of one ranking category; empty when it failed or gave another shape.
QCoro::Task<QStringList> loadHotWords(HotWordSources sources, int number) {
    const std::optional<Value> reply = co_await getJson(
        sources.rankUrl + QStringLiteral("/v1/rank"), rankQuery(number), rankHeaders(sources));
    QStringList words;
    if (!reply || !reply->isMap()) co_return words;
    const Value& data = (*reply)["data"];
    if (!data.isList()) co_return words;  // a missing list is an empty one
    for (const Value& entry : data.toList()) {
        const Value& title = entry["title"];
        // The loop runs on past the tenth word, so this check covers the whole list: twelve good
        // titles give ten words, but an eleventh entry without a text title still empties the
        // category.
        if (!title.isText()) co_return QStringList();  // one bad entry drops the category
        if (words.size() < kWordsPerCategory) words << title.toText();
    }
    co_return words;
}

QCoro::Task<HotWordMap> loadRanking(HotWordSources sources) {
    HotWordMap map;
    // The empty map makes collectHotWords() go on to the next source.
    if (sources.rankUrl.isEmpty()) co_return map;
    // All five at once; the map keeps the table's order whatever order they answer in.
    std::vector<QCoro::Task<QStringList>> loads;
    // A QCoro task starts running when it is called, so all requests are under way before the
    // first wait below. Each takes its own copy of `sources`, which its coroutine needs across
    // suspensions.
    for (const RankCategory& category : kRankCategories)
        loads.push_back(loadHotWords(sources, category.number));
    // Awaiting by index ties each answer to its table row. If only the third category fails, the
    // map holds the first, second, fourth and fifth, in that order.
    for (size_t i = 0; i < loads.size(); ++i) {
        QStringList words = co_await std::move(loads[i]);
        if (!words.isEmpty())
            map.push_back({uiText(kRankCategories[i].text, kRankCategories[i].key), words});
    }
    co_return map;
}

QString hotSearchName() {
    return uiText("热门搜索", "hotSearch");
}

QCoro::Task<QStringList> loadHotQueries(QString base) {
    QStringList words;
    if (base.isEmpty()) co_return words;
    const std::optional<Value> reply =
        co_await getJson(base + QStringLiteral("/m"), hotQueryQuery(), script::RequestHeaders());
    if (!reply || !reply->isMap() || !(*reply)["data"].isList()) co_return words;
    for (const Value& entry : (*reply)["data"].toList()) {
        const Value& query = entry["query"];
        // Unlike in the ranking, an entry without text is skipped by itself and the others are
        // kept.
        if (query.isText()) words << query.toText();
    }
    co_return words;
}

QCoro::Task<QStringList> loadHotSearches(QString base) {
    QStringList words;
    if (base.isEmpty()) co_return words;
    const std::optional<Value> reply = co_await getJson(base + QStringLiteral("/x/api/hot_search"),
                                                        hotSearchQuery(), script::RequestHeaders());
    if (!reply) co_return words;
    // The "0" is a text key of a map here, not a position in a list.
    const Value& list = (*reply)["data"]["mapResult"]["0"]["listInfo"];
    if (!list.isList()) co_return words;
    for (const Value& entry : list.toList()) {
        const QString word = cleanHotWord(entry);
        // Cleaning can leave nothing: a title made only of marks, such as "《》", becomes empty and
        // would otherwise show as a blank tile.
        if (!word.isEmpty()) words << word;
    }
    co_return words;
}

// One tile: the rank badge with the number over it, then the word, fading out at the end
// when it is too long.
class HotWordTile : public QWidget {
public:
    HotWordTile(int rank, QString word, std::function<void()> onTap)
        : m_rank(rank), m_word(std::move(word)), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // The tooltip gives the full word, which the tile itself may show only in part.
        setToolTip(m_word);
        setFixedHeight(fontMetrics().height() + 8);
        setMinimumWidth(40);
        setMaximumWidth(kTileMaxWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a font height of 16 the tile is 24 high and the badge int(19.2) = 19, placed 2
        // pixels from the top. The badge fits into the tile up to a font height of 40.
        const int badge = int(fontMetrics().height() * 1.2);
        const QRect badgeBox(0, (height() - badge) / 2, badge, badge);
        // Ranks 1 to 3 each have their own colours; the rest share a fourth pair.
        static const std::array<std::pair<QColor, QColor>, 4> kRankColours = {{
            {QColor(0xE5, 0x39, 0x35), Qt::white},
            {QColor(0xFB, 0x8C, 0x00), Qt::white},
            {QColor(0xFD, 0xD8, 0x35), QColor(0x5D, 0x40, 0x37)},
            {QColor(0x90, 0xA4, 0xAE), Qt::white},
        }};
        // Rank 1 takes entry 0 and rank 7 takes min(7, 4) - 1 = 3. Ranks must start at 1: a 0
        // would become a huge index in the cast to size_t.
        const auto& [tint, number] = kRankColours[size_t(std::min(m_rank, 4) - 1)];
        const toolkit::IconGlyph glyph = toolkit::iconFor(toolkit::IconRole::HotWordRank);
        painter.setFont(toolkit::glyphFont(glyph, badge));
        painter.setPen(tint);
        painter.drawText(badgeBox, Qt::AlignCenter, toolkit::glyphText(glyph));
        QFont small = font();
        small.setPixelSize(std::max(8, badge / 2));
        small.setWeight(QFont::DemiBold);
        painter.setFont(small);
        painter.setPen(number);
        painter.drawText(badgeBox, Qt::AlignCenter, QString::number(m_rank));

        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect wordBox = rect().adjusted(badge + 4, 0, 0, 0);
        const int wordWidth = fontMetrics().horizontalAdvance(m_word);
        if (wordWidth <= wordBox.width()) {
            painter.drawText(wordBox, Qt::AlignCenter, m_word);
            return;
        }
        // Aligned left, because centring a word that is too long would cut off its beginning as
        // well.
        painter.drawText(wordBox, Qt::AlignLeft | Qt::AlignVCenter, m_word);
        // The fade takes at most a third of a narrow box: 24 pixels in a box 120 wide, 20 in one
        // 60 wide.
        const int fade = std::min(24, wordBox.width() / 3);
        QLinearGradient gradient(wordBox.right() - fade, 0, wordBox.right(), 0);
        QColor base = palette().color(backgroundRole());
        // Both ends of the gradient share the background colour and differ only in alpha, so the
        // word seems to dissolve into the tile.
        QColor clear = base;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, base);
        // QRect::right() is the last column inside the box, so the strip needs fade + 1 columns to
        // cover it too.
        painter.fillRect(QRect(wordBox.right() - fade, 0, fade + 1, height()), gradient);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed, wherever the pointer is by then.
        // Without the rect test, dragging off the tile would still count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    int m_rank;
    QString m_word;
    std::function<void()> m_onTap;
};

}  // namespace

// The coroutine keeps only a reference to the store across its four waits, so the store must
// outlive the returned task.
QCoro::Task<HotWordSources> readHotWordSources(app::SettingsStore& settings) {
    HotWordSources sources;
    sources.rankUrl = co_await settings.readSetting<QString>(app::SettingKey::HotRankUrl, {});
    sources.queryUrl = co_await settings.readSetting<QString>(app::SettingKey::HotQueryUrl, {});
    sources.searchUrl = co_await settings.readSetting<QString>(app::SettingKey::HotSearchUrl, {});
    // The user agent falls back to the setting's default, whereas a missing address stays empty
    // and so disables its source.
    sources.userAgent = co_await settings.readSetting<QString>(
        app::SettingKey::HotUserAgent,
        app::settingDefault(app::SettingKey::HotUserAgent).textOr(QString()));
    co_return sources;
}

QString cleanHotWord(const Value& entry) {
    static const QRegularExpression kMarks(QStringLiteral("<|>|《|》|-"));
    QString title = entry["title"].textOr(QString()).trimmed();
    // Marks are removed wherever they stand, not just at the ends: "《A-B》" becomes "AB". An entry
    // without a text title gives an empty string.
    return title.remove(kMarks);
}

// The cache comes as a shared pointer by value, so it stays alive through the waits even if the
// page that asked is gone.
QCoro::Task<std::optional<HotWordMap>> collectHotWords(std::shared_ptr<HotWordCache> cache,
                                                       HotWordSources sources) {
    if (!cache->isEmpty()) co_return cache->words();
    HotWordMap words = co_await loadRanking(sources);
    // A single ranking category with words is enough to leave the other two sources unasked.
    if (words.empty()) {
        QStringList queries = co_await loadHotQueries(sources.queryUrl);
        if (queries.isEmpty()) queries = co_await loadHotSearches(sources.searchUrl);
        // No word at all is a failure: it is not cached, so the next page asks again.
        if (!queries.isEmpty()) words.push_back({hotSearchName(), queries});
    }
    if (words.empty()) co_return std::nullopt;
    cache->store(words);
    co_return words;
}

HotWordsView::HotWordsView(HotWordMap words, std::function<void(const QString&)> onWord,
                           QWidget* parent)
    : QScrollArea(parent), m_words(std::move(words)), m_onWord(std::move(onWord)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    setWidget(m_content);
    rebuild();
}

// An index out of range gives an empty list. The pointers hold only until the next rebuild(),
// which deletes the tiles.
std::vector<QWidget*> HotWordsView::tiles(int category) const {
    if (category < 0 || category >= int(m_tiles.size())) return {};
    return m_tiles[size_t(category)];
}

void HotWordsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // This must stay the same expression as in rebuild(). If the two differed, m_columns could
    // keep failing the comparison and each resize would build all cards again.
    const int columns =
        toolkit::gridColumnCount(viewport()->width() - 2 * kTileGap, kTileMaxWidth, kTileGap);
    if (columns != m_columns) rebuild();
}

void HotWordsView::rebuild() {
    m_columns =
        toolkit::gridColumnCount(viewport()->width() - 2 * kTileGap, kTileMaxWidth, kTileGap);
    delete m_content->layout();
    // The cards outlive their layout and are deleted separately, taking their tiles along; m_tiles
    // holds plain pointers to those tiles and is therefore emptied right after.
    qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_tiles.clear();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kTileGap, 0, kTileGap, kTileGap);
    column->setSpacing(kTileGap);
    for (const HotWordCategory& category : m_words) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* cardLayout = new QVBoxLayout(card);
        auto* heading = new QHBoxLayout;
        QLabel* name = new QLabel(category.name);
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        heading->addWidget(toolkit::makeGlyphLabel(
            toolkit::iconFor(toolkit::IconRole::HotWordsHeading), name->fontMetrics().height()));
        heading->addWidget(name);
        heading->addStretch(1);
        cardLayout->addLayout(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kTileGap);
        grid->setVerticalSpacing(0);
        std::vector<QWidget*> tiles;
        for (int i = 0; i < std::min<int>(kWordsPerCategory, int(category.words.size())); ++i) {
            const QString word = category.words[i];
            // Capturing `this` works because the tiles are descendants of the view and go with it.
            // The word is captured by value, as the loop variable ends with each pass.
            auto* tile = new HotWordTile(i + 1, word, [this, word] {
                if (m_onWord) m_onWord(word);
            });
            // Row by row, left to right: with three columns, i = 4 lands in row 1, column 1.
            // m_columns must be at least 1 for the division.
            grid->addWidget(tile, i / m_columns, i % m_columns);
            tiles.push_back(tile);
        }
        cardLayout->addLayout(grid);
        column->addWidget(card);
        // One entry per category in the order of m_words, even for an empty word list, so the
        // index given to tiles() matches the card.
        m_tiles.push_back(std::move(tiles));
    }
    // The stretch takes up spare height, so a few cards stay at the top instead of being spread
    // over the view.
    column->addStretch(1);
}

}  // namespace quenlo::pages::browse
