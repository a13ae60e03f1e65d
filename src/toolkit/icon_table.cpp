#include "toolkit/icon_table.h"

namespace quenlo::toolkit {

namespace {

// Code points of Remix Icon 4.8.0 as its remixicon.css names them; "-line" glyphs unless the
// role asks for a filled shape.
constexpr std::array<IconTableEntry, 95> kIconTable = {{
    {IconRole::OpenMenu, "ri-menu-line", 0xEF3E, false},
    {IconRole::ModuleVideo, "ri-movie-2-line", 0xEF7F, false},
    {IconRole::ModuleNovel, "ri-book-open-line", 0xEADB, false},
    // A speech bubble with a smile: what a comic looks like at icon size.
    {IconRole::ModuleComic, "ri-chat-smile-2-line", 0xEB6F, false},
    {IconRole::ModuleCloudDrive, "ri-cloud-line", 0xEB9D, false},
    {IconRole::ModuleSettings, "ri-settings-3-line", 0xF0E6, false},
    // A planet: the app gathers content from many sources; drawn large and faint, only a mark.
    {IconRole::MenuHeaderMark, "ri-planet-line", 0xF39E, false},
    {IconRole::ConfigAddress, "ri-links-line", 0xEEB8, false},
    {IconRole::DarkMode, "ri-moon-line", 0xEF75, false},
    {IconRole::ColourScheme, "ri-palette-line", 0xEFC5, false},
    // An eraser: cached data is wiped by itself.
    {IconRole::AutoCleanCache, "ri-eraser-line", 0xEC9F, false},
    {IconRole::CleanCache, "ri-delete-bin-line", 0xEC2A, false},
    {IconRole::Chevron, "ri-arrow-right-s-line", 0xEA6E, false},
    {IconRole::ColourSwatch, "ri-checkbox-blank-circle-fill", 0xEB7C, false},
    {IconRole::ChosenMark, "ri-check-line", 0xEB7B, false},
    {IconRole::RemoveHistoryEntry, "ri-close-line", 0xEB99, false},
    // A chevron pointing down: the name opens a drop-down of sites.
    {IconRole::SiteTitle, "ri-arrow-down-s-line", 0xEA4E, false},
    {IconRole::History, "ri-history-line", 0xEE17, false},
    // A paper plane: an address sent over from elsewhere opens here.
    {IconRole::Push, "ri-send-plane-line", 0xF0DA, false},
    {IconRole::Search, "ri-search-line", 0xF0D1, false},
    {IconRole::Bookshelf, "ri-book-shelf-line", 0xF523, false},
    {IconRole::BackToTop, "ri-arrow-up-line", 0xEA76, false},
    {IconRole::DeleteMode, "ri-delete-bin-line", 0xEC2A, false},
    // Several boxes ticked: the sites that take part in a search.
    {IconRole::SearchSites, "ri-checkbox-multiple-line", 0xEB89, false},
    {IconRole::ClearField, "ri-close-circle-line", 0xEB97, false},
    // A flame: what is hot right now.
    {IconRole::BackToHotWords, "ri-fire-line", 0xED33, false},
    {IconRole::HotWordsHeading, "ri-fire-fill", 0xED32, false},
    {IconRole::HotWordRank, "ri-bookmark-fill", 0xEAE4, false},
    {IconRole::DriveRoot, "ri-home-4-line", 0xEE1D, false},
    {IconRole::ShowAsGrid, "ri-layout-grid-line", 0xEE90, false},
    {IconRole::ShowAsList, "ri-list-unordered", 0xEEBE, false},
    {IconRole::DriveFolder, "ri-folder-3-line", 0xED54, false},
    {IconRole::DriveParent, "ri-corner-left-up-line", 0xF30D, false},
    {IconRole::DriveVideo, "ri-film-line", 0xED21, false},
    {IconRole::DriveFile, "ri-file-line", 0xECEB, false},
    // An arrow pointing left, as back buttons are drawn on every platform.
    {IconRole::Back, "ri-arrow-left-line", 0xEA60, false},
    {IconRole::InfoType, "ri-film-line", 0xED21, false},
    {IconRole::InfoYear, "ri-calendar-line", 0xEB27, false},
    {IconRole::InfoArea, "ri-map-pin-line", 0xEF14, false},
    {IconRole::InfoLanguage, "ri-translate-2", 0xF226, false},
    // A filled chevron: the source name opens a drop-down of the other sources.
    {IconRole::SourceMenu, "ri-arrow-down-s-fill", 0xEA4D, false},
    {IconRole::EpisodeOrder, "ri-sort-desc", 0xF160, false},
    {IconRole::EpisodeWidth, "ri-arrow-left-right-line", 0xEA62, false},
    {IconRole::EpisodeJump, "ri-list-ordered", 0xEEBB, false},
    {IconRole::ExpandInfo, "ri-expand-up-down-line", 0xF327, false},
    {IconRole::CloseDetail, "ri-close-circle-line", 0xEB97, false},
    {IconRole::DetailBack, "ri-arrow-left-line", 0xEA60, false},
    {IconRole::ReaderBack, "ri-arrow-left-line", 0xEA60, false},
    // The sheet changes the text's size and colours: a letter with its size marks.
    {IconRole::ReaderSettings, "ri-font-size", 0xED8D, false},
    {IconRole::PreviousChapter, "ri-arrow-left-s-line", 0xEA64, false},
    {IconRole::NextChapter, "ri-arrow-right-s-line", 0xEA6E, false},
    // Pulling on past an end loads the chapter beyond it: a refresh arrow.
    {IconRole::ChapterPull, "ri-refresh-line", 0xF064, false},
    {IconRole::ChapterLoadFailed, "ri-error-warning-line", 0xECA1, false},
    {IconRole::PageLoading, "ri-image-line", 0xEE4B, false},
    {IconRole::PageFailed, "ri-file-damage-line", 0xECD7, false},
    // The player pages' controls; the players' own filled shapes for play, pause, previous, next.
    {IconRole::PlayerBack, "ri-arrow-left-line", 0xEA60, false},
    {IconRole::PlayerPlay, "ri-play-fill", 0xF00A, false},
    {IconRole::PlayerPause, "ri-pause-fill", 0xEFD7, false},
    {IconRole::PlayerPrevious, "ri-skip-back-fill", 0xF13F, false},
    {IconRole::PlayerNext, "ri-skip-forward-fill", 0xF143, false},
    {IconRole::PlayerReplay, "ri-refresh-line", 0xF064, false},
    {IconRole::PlayerSeekBack, "ri-replay-10-line", 0xF352, false},
    {IconRole::PlayerSeekForward, "ri-forward-10-line", 0xF32B, false},
    {IconRole::PlayerSeekBackFast, "ri-rewind-line", 0xF086, false},
    {IconRole::PlayerSeekForwardFast, "ri-speed-line", 0xF177, false},
    {IconRole::PlayerSpeed, "ri-speed-up-line", 0xF371, false},
    {IconRole::PlayerFit, "ri-aspect-ratio-line", 0xEA80, false},
    {IconRole::PlayerFitFill, "ri-aspect-ratio-fill", 0xEA7F, false},
    {IconRole::PlayerFitNone, "ri-crop-line", 0xEC02, false},
    {IconRole::PlayerTracks, "ri-play-list-2-line", 0xF00D, false},
    {IconRole::PlayerSkipPanel, "ri-scissors-cut-line", 0xF0C1, false},
    {IconRole::PlayerInfo, "ri-information-line", 0xEE59, false},
    {IconRole::PlayerPagePanel, "ri-file-info-line", 0xECEA, false},
    {IconRole::PlayerLineSwitch, "ri-swap-line", 0xF1CB, false},
    {IconRole::PlayerFullScreen, "ri-fullscreen-line", 0xED9C, false},
    {IconRole::PlayerLeaveFullScreen, "ri-fullscreen-exit-line", 0xED9A, false},
    {IconRole::PlayerFullScreenInWindow, "ri-picture-in-picture-line", 0xEFF4, false},
    {IconRole::PlayerLocked, "ri-lock-line", 0xEECE, false},
    {IconRole::PlayerUnlocked, "ri-lock-unlock-line", 0xEED2, false},
    {IconRole::PlayerVolume, "ri-volume-up-line", 0xF2A2, false},
    {IconRole::PlayerBrightness, "ri-sun-line", 0xF1BF, false},
    {IconRole::TrackVideo, "ri-film-line", 0xED21, false},
    {IconRole::TrackAudio, "ri-music-2-line", 0xEF83, false},
    {IconRole::TrackSubtitle, "ri-closed-captioning-line", 0xEB9B, false},
    {IconRole::SkipLess, "ri-subtract-line", 0xF1AF, false},
    {IconRole::SkipMore, "ri-add-line", 0xEA13, false},
    {IconRole::AudioCurrentRow, "ri-volume-vibrate-line", 0xF2A4, false},
    {IconRole::AudioShuffleAll, "ri-shuffle-line", 0xF124, false},
    {IconRole::AudioShuffleNone, "ri-order-play-line", 0xEFB7, false},
    {IconRole::AudioRepeatOne, "ri-repeat-one-line", 0xF076, false},
    {IconRole::AudioRepeatNone, "ri-repeat-line", 0xF074, false},
    {IconRole::AudioFloatingView, "ri-headphone-line", 0xEE05, false},
    {IconRole::AudioCover, "ri-disc-line", 0xEC36, false},
    {IconRole::AudioFloatingMusic, "ri-music-line", 0xEF85, false},
    {IconRole::AudioMusicMenu, "ri-play-list-line", 0xF011, false},
}};

static_assert(std::size_t(IconRole::AudioMusicMenu) + 1 == kIconTable.size(),
              "one entry per role: the last role ends the table");

}  // namespace

const std::array<IconTableEntry, 95>& iconTable() {
    return kIconTable;
}

IconGlyph iconFor(IconRole role) {
    const IconTableEntry& entry = kIconTable.at(std::size_t(role));
    return {entry.codePoint, entry.material ? kMaterialIconsFamily : kRemixIconFamily};
}

QToolButton* makeGlyphButton(IconRole role, int pixelSize, QWidget* parent) {
    return makeGlyphButton(iconFor(role), pixelSize, parent);
}

void setButtonGlyph(QToolButton* button, IconRole role, int pixelSize) {
    const IconGlyph glyph = iconFor(role);
    button->setFont(glyphFont(glyph, pixelSize));
    button->setText(glyphText(glyph));
}

}  // namespace quenlo::toolkit
