#pragma once

#include "toolkit/icon_font.h"

#include <array>
#include <string_view>

namespace quenlo::toolkit {

// What an icon stands for where it is shown. Pages name roles, never raw code points, so that a
// glyph is chosen once, by its meaning, from the fonts the app ships.
enum class IconRole {
    OpenMenu,                  // the button that opens the module menu
    ModuleVideo,               // menu entry of the video module
    ModuleNovel,               // menu entry of the novel module
    ModuleComic,               // menu entry of the comic module
    ModuleCloudDrive,          // menu entry of the cloud-drive module
    ModuleSettings,            // menu entry of the settings module
    MenuHeaderMark,            // the large faint mark behind the menu header
    ConfigAddress,             // settings row of the configuration address
    DarkMode,                  // settings row of the dark mode
    ColourScheme,              // settings row of the colour scheme
    AutoCleanCache,            // settings row of the automatic cache cleaning
    CleanCache,                // the button that clears every cache
    Chevron,                   // "opens something further" at the end of a row
    ColourSwatch,              // a filled circle painted in a scheme's colour
    ChosenMark,                // the check on the chosen swatch
    RemoveHistoryEntry,        // removes one address from the history dropdown
    SiteTitle,                 // after the site name in a home page's title: opens the site choice
    History,                   // the video home's history action
    Push,                      // the video home's push action: opens the address on the clipboard
    Search,                    // the search action of the home pages
    Bookshelf,                 // the book home's history action
    BackToTop,                 // the category list's back-to-top button
    DeleteMode,                // the history pages' delete-mode switch
    SearchSites,               // the search page's site chooser
    ClearField,                // empties the search field
    BackToHotWords,            // leaves the results for the hot words
    HotWordsHeading,           // before the name of a hot-word category
    HotWordRank,               // the badge under a hot word's rank number
    DriveRoot,                 // the drive browser's root action
    ShowAsGrid,                // the drive browser in list layout: switch to the grid
    ShowAsList,                // the drive browser in grid layout: switch to the list
    DriveFolder,               // a directory of a drive
    DriveParent,               // the ".." entry of a drive directory
    DriveVideo,                // a video file of a drive
    DriveFile,                 // any other file of a drive
    Back,                      // the back button of a page's app bar: closes the page
    InfoType,                  // before a video's type on its detail's information line
    InfoYear,                  // before its year
    InfoArea,                  // before its area
    InfoLanguage,              // before its language
    SourceMenu,                // after the play source's name: opens the choice of sources
    EpisodeOrder,              // reverses the order of the episode list
    EpisodeWidth,              // switches between narrow and wide episode buttons
    EpisodeJump,               // opens the ranges of 50 episodes to jump to
    ExpandInfo,                // opens the sheet with a video's full information
    CloseDetail,               // closes a detail page from its top-right corner
    DetailBack,                // the back arrow at a detail page's top-left corner
    ReaderBack,                // the back arrow of the readers' top bar
    ReaderSettings,            // the novel reader's font size and colour sheet
    PreviousChapter,           // the readers' left side button
    NextChapter,               // the readers' right side button
    ChapterPull,               // the plate shown while the content is pulled past an end
    ChapterLoadFailed,         // a reader's failure view
    PageLoading,               // a comic page whose image is still coming
    PageFailed,                // a comic page whose image could not be had
    PlayerBack,                // leaves the player page or its full screen
    PlayerPlay,                // starts the paused player
    PlayerPause,               // pauses the playing player
    PlayerPrevious,            // plays the previous item
    PlayerNext,                // plays the next item
    PlayerReplay,              // plays the item again from its start
    PlayerSeekBack,            // 10 s back
    PlayerSeekForward,         // 10 s forward
    PlayerSeekBackFast,        // 10 s back, holding seeks faster
    PlayerSeekForwardFast,     // 10 s forward, holding plays faster
    PlayerSpeed,               // cycles the playback speed
    PlayerFit,                 // cycles how the picture fills the view; shown while it fits inside
    PlayerFitFill,             // the same, shown while the picture is stretched to the view
    PlayerFitNone,             // the same, shown while the picture keeps its own size
    PlayerTracks,              // opens the track choice
    PlayerSkipPanel,           // opens the opening and ending skip
    PlayerInfo,                // opens the media information
    PlayerPagePanel,           // the top bar's button that opens the page panel (media information)
    PlayerLineSwitch,          // opens the choice of lines
    PlayerFullScreen,          // enters full screen
    PlayerLeaveFullScreen,     // leaves full screen
    PlayerFullScreenInWindow,  // full screen inside the window
    PlayerLocked,              // gestures are locked
    PlayerUnlocked,            // gestures work
    PlayerVolume,              // the volume level
    PlayerBrightness,          // the brightness level
    TrackVideo,                // the video tracks tab
    TrackAudio,                // the audio tracks tab
    TrackSubtitle,             // the subtitle tracks tab
    SkipLess,                  // one second less
    SkipMore,                  // one second more
    AudioCurrentRow,           // marks the chapter or piece now playing in an audio page's list
    AudioShuffleAll,           // the music page plays in random order
    AudioShuffleNone,          // the music page plays in list order
    AudioRepeatOne,            // the music page repeats the piece
    AudioRepeatNone,           // the music page goes on to the next piece
    AudioFloatingView,         // the mark of the audio-book mini player
    AudioCover,                // the audio pages' mark that turns while they play
    AudioFloatingMusic,        // the mark of the music mini player
    AudioMusicMenu,            // the music page's menu of the list's pieces
};

struct IconTableEntry {
    IconRole role;
    std::string_view fontName;  // the glyph's name in its font ("ri-search-line"), for readers
    char32_t codePoint;
    bool material;  // Material Icons instead of Remix Icon
};

// One entry per role, in the order of IconRole.
const std::array<IconTableEntry, 95>& iconTable();

// The glyph for a role.
IconGlyph iconFor(IconRole role);

// A flat button showing the role's glyph at `pixelSize` (makeGlyphButton over iconFor).
QToolButton* makeGlyphButton(IconRole role, int pixelSize, QWidget* parent = nullptr);
// Shows another role's glyph on a glyph button (a control whose icon follows a state).
void setButtonGlyph(QToolButton* button, IconRole role, int pixelSize);

}  // namespace quenlo::toolkit
