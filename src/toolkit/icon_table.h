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
    PlayerFit,                 // cycles how the picture fills the view
    PlayerTracks,              // opens the track choice
    PlayerSkipPanel,           // opens the opening and ending skip
    PlayerInfo,                // opens the media information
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
};

struct IconTableEntry {
    IconRole role;
    std::string_view fontName;  // the glyph's name in its font ("ri-search-line"), for readers
    char32_t codePoint;
    bool material;  // Material Icons instead of Remix Icon
};

// One entry per role, in the order of IconRole.
const std::array<IconTableEntry, 51>& iconTable();

// The glyph for a role.
IconGlyph iconFor(IconRole role);

}  // namespace quenlo::toolkit
