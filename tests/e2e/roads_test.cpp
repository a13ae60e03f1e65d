// Each road is one test; CTest runs each in its own process under a virtual display, so each
// starts from an empty home folder.
#include "e2e/roads.h"

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

struct RoadCase {
    const char* name;    // the test's name
    const char* folder;  // its screenshots' folder
    void (*run)(RoadScreens&);
};

void videoRoadAlone(RoadScreens& screens) {
    videoRoad(screens);
}

const RoadCase kRoads[] = {
    {"Settings", "settings", &settingsRoad},
    {"SettingsDialogs", "settings-dialogs", &settingsDialogsRoad},
    {"BadInput", "bad-input", &badInputRoad},
    {"Video", "video", &videoRoadAlone},
    {"Search", "search", &searchRoad},
    {"Drive", "drive", &driveRoad},
    {"Novel", "novel", &novelRoad},
    {"NovelDark", "novel-dark", &novelDarkRoad},
    {"Comic", "comic", &comicRoad},
    {"AudioBook", "audio-book", &audioBookRoad},
    {"StoredState", "stored-state", &storedStateRoad},
    {"Browse", "browse", &browseRoad},
    {"LongLists", "long-lists", &longListsRoad},
    {"Keys", "keys", &keysRoad},
};

class Road : public testing::TestWithParam<RoadCase> {};

TEST_P(Road, Runs) {
    RoadScreens screens(QString::fromLatin1(GetParam().folder));
    ASSERT_NO_FATAL_FAILURE(GetParam().run(screens));
}

INSTANTIATE_TEST_SUITE_P(E2e, Road, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<RoadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quenlo::e2e
