#include "toolkit/icon_table.h"

namespace quenlo::toolkit {

namespace {

// Code points of Remix Icon 4.8.0 as its remixicon.css names them; "-line" glyphs unless the
// role asks for a filled shape.
constexpr std::array<IconTableEntry, 16> kIconTable = {{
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
}};

}  // namespace

const std::array<IconTableEntry, 16>& iconTable() {
    return kIconTable;
}

IconGlyph iconFor(IconRole role) {
    const IconTableEntry& entry = kIconTable.at(std::size_t(role));
    return {entry.codePoint, entry.material ? kMaterialIconsFamily : kRemixIconFamily};
}

}  // namespace quenlo::toolkit
