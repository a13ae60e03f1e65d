#pragma once

// The icons of the browse pages by role. They join the app's one icon table by role when that
// lands; until then this is the one list of their glyphs.

#include "toolkit/icon_font.h"

namespace quenlo::pages::browse {

enum class BrowseIcon {
    SiteTitle,   // after the site name in a home page's title
    History,     // the video home's history action
    Push,        // the video home's push action
    Search,      // the search action of the home pages
    Bookshelf,   // the book home's history action
    BackToTop,   // the category list's back-to-top button
    DeleteMode,  // the history pages' delete-mode switch
};

toolkit::IconGlyph browseIcon(BrowseIcon role);

}  // namespace quenlo::pages::browse
