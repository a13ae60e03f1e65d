/*
 * Lays out the music player and ties its widgets to a MusicSession. Clicks and row choices become
 * session commands, and the session's change notifiers come back to redraw the title, the two mode
 * glyphs and the menu, so a mode button does not change its own glyph. The constructor makes these
 * connections before it starts the session, and the destructor hands the session on to be closed.
 */
#include "pages/audio/music_page.h"

#include "toolkit/icon_table.h"
#include "toolkit/popup_menu.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quenlo::pages::audio {

using toolkit::IconRole;

MusicPage::MusicPage(MusicPlayback& playback, app::SettingsStore* settings,
                     AudioPageServices services, ClosedCallback onClosed,
                     platform::RandomSource* random, QWidget* parent)
    : AudioPageFrame(std::move(onClosed), parent),
      m_session(std::make_unique<MusicSession>(playback, settings, std::move(services), random)),
      m_shuffle(toolkit::makeGlyphButton(IconRole::AudioShuffleNone, 24)),
      m_repeat(toolkit::makeGlyphButton(IconRole::AudioRepeatNone, 24)),
      m_menuButton(toolkit::makeGlyphButton(IconRole::AudioMusicMenu, 22)),
      m_menu(new QMenu(this)) {
    MusicSession& session = *m_session;
    // The callbacks give the view its row count, row names and tap action. They read
    // playback.items at each call and hold no copy, so `playback` must outlive the view.
    m_view = new AudioPlayerView(
        session, QString(),
        {[&playback] { return int(playback.items.size()); },
         [&playback](int i) { return playback.items[std::size_t(i)].name; },
         [&session](int i) { runAudioCommand(session.chooseMusic(i), "piece"); }});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    // Shuffle before the transport, repeat after it.
    m_view->controls()->insertWidget(1, m_shuffle);
    // The count is read after the shuffle button went in: with 5 items before, it is now 6 and the
    // repeat button lands at index 5, just ahead of the last item.
    m_view->controls()->insertWidget(m_view->controls()->count() - 1, m_repeat);
    // The menu of pieces, before the cover mark: filled from the list when it opens.
    m_view->bar()->insertWidget(m_view->bar()->count() - 1, m_menuButton);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        m_session->fillMenuItems();
        if (!m_menu->isEmpty())
            toolkit::popupMenuFrom(
                *m_menu, *m_menuButton,
                {.offset = {0, m_menuButton->height()}, .itemHeight = kMenuItemHeight});
    });
    connect(&session.menu, &toolkit::ChangeNotifier::changed, this, &MusicPage::showMenuItems);
    connect(m_shuffle, &QToolButton::clicked, this, [&session] { session.toggleShuffle(); });
    connect(m_repeat, &QToolButton::clicked, this, [&session] { session.toggleRepeat(); });
    connect(&session.shuffleMode, &toolkit::ChangeNotifier::changed, this, &MusicPage::showModes);
    connect(&session.repeatMode, &toolkit::ChangeNotifier::changed, this, &MusicPage::showModes);
    connect(&session.currentName, &toolkit::ChangeNotifier::changed, this,
            [this] { m_view->titleLabel()->setText(m_session->currentName.value()); });
    m_view->onPrevious = [&session] { runAudioCommand(session.skipToPrevious(), "previous"); };
    m_view->onNext = [&session] { runAudioCommand(session.skipToNext(), "next"); };
    session.scrollTo = [view = m_view](int index, bool animate) {
        view->scrollToRow(index, animate);
    };
    // Started only now, so that changes made while starting reach the handlers above. A connection
    // does not replay a value already held, hence the title and the glyphs are also set once by
    // hand below.
    session.start();
    m_view->titleLabel()->setText(session.currentName.value());
    showModes();
}

// The session is passed to closeDetached instead of ending with the page's members. The child
// widgets still exist here; the QWidget base destructor deletes them afterwards.
MusicPage::~MusicPage() {
    closeDetached(std::move(m_session));
}

// Rebuilds the menu from the session's items. Clearing deletes the old actions along with their
// connections, so no entry keeps an index into an earlier list; an empty list also closes a menu
// that is open.
void MusicPage::showMenuItems() {
    m_menu->clear();
    const std::vector<MusicItem>& items = m_session->menuItems();
    if (items.empty()) {
        m_menu->hide();
        return;
    }
    for (int i = 0; i < int(items.size()); ++i)
        connect(m_menu->addAction(items[std::size_t(i)].name), &QAction::triggered, this,
                [this, i] { runAudioCommand(m_session->chooseMusic(i), "menu piece"); });
}

// Sets both glyphs whichever mode changed. Any shuffle mode but All, and any repeat mode but One,
// gets the plain glyph.
void MusicPage::showModes() {
    toolkit::setButtonGlyph(m_shuffle,
                            m_session->shuffleMode.value() == MusicShuffleMode::All
                                ? IconRole::AudioShuffleAll
                                : IconRole::AudioShuffleNone,
                            24);
    toolkit::setButtonGlyph(m_repeat,
                            m_session->repeatMode.value() == MusicRepeatMode::One
                                ? IconRole::AudioRepeatOne
                                : IconRole::AudioRepeatNone,
                            24);
}

}  // namespace quenlo::pages::audio
