/*
 * Turns an icon role into its glyph by searching a small constant table from the front.
 */
#include "pages/browse/browse_icons.h"

#include <array>
#include <utility>

namespace quenlo::pages::browse {

namespace {

constexpr std::array<std::pair<BrowseIcon, char32_t>, 7> kIcons{{
    {BrowseIcon::SiteTitle, 0xF004},
    {BrowseIcon::History, 0xED9F},
    {BrowseIcon::Push, 0xEC09},
    {BrowseIcon::Search, 0xECFD},
    {BrowseIcon::Bookshelf, 0xEC2B},
    {BrowseIcon::BackToTop, 0xF01D},
    {BrowseIcon::DeleteMode, 0xED8F},
}};

}  // namespace

// A role with no row in kIcons yields a default-made glyph and no error, so a new role needs a row
// there and the array's size raised with it.
toolkit::IconGlyph browseIcon(BrowseIcon role) {
    for (const auto& [r, codePoint] : kIcons)
        if (r == role) return toolkit::IconGlyph{codePoint};
    return {};
}

}  // namespace quenlo::pages::browse
