/*
 * Fills three lists with a session's tracks and passes a pressed row back to the player as a track
 * change. Each row carries its track's id under Qt::UserRole, and that id ties the steps together:
 * the press handler finds the track by it, and markSelection() compares it with the session's
 * selection. A change of m_session.tracks refills the lists and marks them again, while a change
 * of m_session.selection only moves the marks.
 */
#include "pages/player/track_panel.h"

#include "app/detached_task.h"
#include "app/ui_texts.h"
#include "toolkit/icon_table.h"

#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlo::pages::player {

namespace {

using quenlo::player::AudioTrack;
using quenlo::player::SubtitleTrack;
using quenlo::player::VideoTrack;

// Callers give the key first, while lookupUiText() takes the fallback first. The fallback is read
// as UTF-8 because the texts passed here are Chinese.
QString text(const char* key, const char* fallback) {
    return app::lookupUiText(QString::fromUtf8(fallback), QString::fromLatin1(key));
}

// The result points into `list`, so it is valid only as long as that list is alive and unchanged.
// Null means no list or no match; when a url occurs twice, the first entry wins.
const base::Value* externalEntry(const std::optional<base::ValueList>& list, const QString& url) {
    if (!list) return nullptr;
    for (const base::Value& entry : *list) {
        const base::Value& address = entry["url"];
        if (address.isText() && address.toText() == url) return &entry;
    }
    return nullptr;
}

// A null entry, a missing match and a value that is not text all end as nullopt, so callers cover
// them with a single value_or().
std::optional<QString> textOf(const base::Value* entry, const char* key) {
    if (entry == nullptr || !(*entry)[key].isText()) return std::nullopt;
    return (*entry)[key].toText();
}

bool isPseudo(const QString& id) {
    return id == QLatin1String("auto") || id == QLatin1String("no");
}

struct TabEntry {
    toolkit::IconRole icon;
};
// Indexed by the same kind as m_lists: 0 video, 1 audio, 2 subtitle. Reordering one without the
// other puts an icon on the wrong list.
constexpr TabEntry kTabs[3] = {{toolkit::IconRole::TrackVideo},
                               {toolkit::IconRole::TrackAudio},
                               {toolkit::IconRole::TrackSubtitle}};

template <class T>
void fillList(QListWidget* list, const std::vector<T>& tracks,
              const std::optional<base::ValueList>& externals) {
    // clear() deletes the old items, and their fonts, backgrounds and marks go with them.
    list->clear();
    for (const T& t : tracks) {
        const bool external = t.external.value_or(false);
        const QString url = t.externalFilename.value_or(QString());
        // Title and language are two lines of one item text: an embedded track with neither reads
        // "内嵌" over "未知语言". A pseudo track keeps the line break with nothing after it.
        auto* item = new QListWidgetItem(trackTitle(t.id, t.title, external, url, externals) +
                                         QLatin1Char('\n') +
                                         trackLanguage(t.id, t.language, external, url, externals));
        item->setData(Qt::UserRole, t.id);
        list->addItem(item);
    }
}

}  // namespace

QString trackTitle(const QString& id, const std::optional<QString>& title, bool external,
                   const QString& url, const std::optional<base::ValueList>& externalList) {
    // Tested before the ids, so an external track never gets a pseudo track's label, whatever its
    // id.
    if (external)
        return textOf(externalEntry(externalList, url), "title").value_or(text("trackEx", "外挂"));
    if (id == QLatin1String("auto")) return text("trackAuto", "自动");
    if (id == QLatin1String("no")) return text("trackNo", "关闭");
    // The fallback stands in only for an absent title; a title that is present but empty is shown
    // as empty.
    return title.value_or(text("trackIn", "内嵌"));
}

QString trackLanguage(const QString& id, const std::optional<QString>& language, bool external,
                      const QString& url, const std::optional<base::ValueList>& externalList) {
    if (external)
        return textOf(externalEntry(externalList, url), "lang")
            .value_or(text("trackLng", "未知语言"));
    if (isPseudo(id)) return QString();
    return language.value_or(text("trackLng", "未知语言"));
}

// Orientation makes no difference, as only the shorter side counts. Fractions are cut off: 1366 by
// 768 gives 614.4 and 460.8, hence 614 by 460.
QSize trackPanelSize(QSize screen) {
    const int shorter = std::min(screen.width(), screen.height());
    return QSize(int(shorter * 0.8), int(shorter * 0.6));
}

TrackPanel::TrackPanel(VideoPlayerSession& session, QSize screen, QWidget* parent)
    : QWidget(parent), m_session(session), m_size(trackPanelSize(screen)) {
    setObjectName(QStringLiteral("trackPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text("trackSelect", "轨道切换"), this));
    m_tabs = new QTabWidget(this);
    m_tabs->tabBar()->setExpanding(false);
    for (int kind = 0; kind < 3; ++kind) {
        m_lists[kind] = new QListWidget(m_tabs);
        const toolkit::IconGlyph glyph = toolkit::iconFor(kTabs[kind].icon);
        m_tabs->addTab(m_lists[kind], toolkit::glyphText(glyph));
        connect(m_lists[kind], &QListWidget::itemClicked, this,
                [this, kind](QListWidgetItem* item) {
                    const QString id = item->data(Qt::UserRole).toString();
                    const auto& tracks = m_session.tracks.value();
                    const auto& player = m_session.player();
                    // The row's own track record: an external track keeps its file.
                    const auto pick = [&](const auto& list) {
                        return *std::find_if(list.begin(), list.end(),
                                             [&](const auto& t) { return t.id == id; });
                    };
                    // The handler leaves the row's look alone; the mark moves when
                    // m_session.selection reports a change.
                    QCoro::Task<> change = kind == 0 ? player->setVideoTrack(pick(tracks.video))
                                           : kind == 1
                                               ? player->setAudioTrack(pick(tracks.audio))
                                               : player->setSubtitleTrack(pick(tracks.subtitle));
                    app::runDetached(std::move(change), QStringLiteral("player page: track"));
                });
    }
    // A tab bar has one font for all its tabs, so the first icon's font draws all three glyphs.
    m_tabs->tabBar()->setFont(toolkit::glyphFont(toolkit::iconFor(kTabs[0].icon), 20));
    layout->addWidget(m_tabs, 1);
    connect(&m_session.tracks, &toolkit::ChangeNotifier::changed, this, [this] { rebuild(); });
    connect(&m_session.selection, &toolkit::ChangeNotifier::changed, this,
            [this] { markSelection(); });
    // The connections above react only to later changes, so the first fill is done here.
    rebuild();
}

void TrackPanel::rebuild() {
    const auto& tracks = m_session.tracks.value();
    const PlayerPageHolder& h = m_session.holder();
    fillList(m_lists[0], tracks.video, h.subtitles.value());
    fillList(m_lists[1], tracks.audio, h.audios.value());
    fillList(m_lists[2], tracks.subtitle, h.subtitles.value());
    // The refilled rows are unmarked, even if the selection itself has not changed.
    markSelection();
}

void TrackPanel::markSelection() {
    const auto& selected = m_session.selection.value();
    const QString ids[3] = {selected.video.id, selected.audio.id, selected.subtitle.id};
    for (int kind = 0; kind < 3; ++kind) {
        // Every row is visited, not just the chosen one, so the previous choice loses its mark in
        // the same pass. With audio "2" selected among "auto", "no", "1" and "2", the first three
        // are reset and the last turns bold.
        for (int row = 0; row < m_lists[kind]->count(); ++row) {
            QListWidgetItem* item = m_lists[kind]->item(row);
            const bool chosen = item->data(Qt::UserRole).toString() == ids[kind];
            QFont f = item->font();
            f.setBold(chosen);
            item->setFont(f);
            // Keeps the chosen state as data beside the id, which stays under Qt::UserRole.
            item->setData(Qt::UserRole + 1, chosen);
            item->setBackground(chosen ? QColor(0, 0, 0, 40) : QColor(Qt::transparent));
        }
    }
}

}  // namespace quenlo::pages::player
