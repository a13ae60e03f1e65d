#pragma once

// The roads a user takes through the app, each from its own start of the app on the demo
// configuration, with a screenshot of each step. They check what they see with gtest assertions
// (call them under ASSERT_NO_FATAL_FAILURE); a road that meets a fault stops there.

#include "e2e/app_session.h"

#include <functional>

namespace quenlo::e2e {

// Settings: dark mode and colour scheme, a second configuration and back, cleaning the cache.
void settingsRoad(RoadScreens& screens);
// The settings' dialogs and the start-up notice: the notice holds against the back key; a
// configuration address with a password typed, shown masked, the rest of it edited.
void settingsDialogsRoad(RoadScreens& screens);
// Bad input: addresses and site scripts that fail in every way; error and empty states.
void badInputRoad(RoadScreens& screens);
// Stored state: a damaged records database moved aside with a notice, a fresh one after it.
void storedStateRoad(RoadScreens& screens);
// Video: home, filtered category, detail, an episode chosen, history, restart, the choice again.
// `idle` (when given) runs at the end, the restarted app standing on the detail page.
void videoRoad(RoadScreens& screens, const std::function<void(AppSession&)>& idle = {});
// Search: a keyword on every site, a result's detail.
void searchRoad(RoadScreens& screens);
// Browse: the second site's card shapes, a sub-category, the index site, the push action.
void browseRoad(RoadScreens& screens);
// Long lists: a book of two volumes past fifty chapters, a drive folder of two pages.
void longListsRoad(RoadScreens& screens);
// Cloud drive: a folder, a file played, a seek, the next file.
void driveRoad(RoadScreens& screens);
// Novel: home, detail, a chapter read across its end, the bookshelf at the chapter reached.
void novelRoad(RoadScreens& screens);
// Novel in dark mode: the reader shows its first preset's colours over the dark theme.
void novelDarkRoad(RoadScreens& screens);
// Comic: the same, paged through into the next chapter.
void comicRoad(RoadScreens& screens);
// Keyboard alone: Tab with a focus ring to a button and a card, Return on both, typing on the
// search page.
void keysRoad(RoadScreens& screens);
// Audio book: a chapter played, a seek on its track, the next one, the desktop's media controls,
// the mini player opened with the keyboard.
void audioBookRoad(RoadScreens& screens);

}  // namespace quenlo::e2e
