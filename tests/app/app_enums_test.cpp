#include "app/app_enums.h"

#include "app/app_errors.h"
#include "app_test_support.h"

namespace quenlo::app::test {
namespace {

TEST(AppEnums, TextFormsAreEnumerationDotMember) {
    EXPECT_EQ(enumText(ModuleName::Pan), "ModuleName.pan");
    EXPECT_EQ(enumText(PlaybackStatus::Playing), "PlaybackStatus.Playing");
    EXPECT_EQ(enumText(FloatButtonState::AutoAttackInProgress),
              "FloatButtonState.autoAttackInProgress");
    EXPECT_EQ(enumText(base::LogLevel::None), "LogLevel.none");
    EXPECT_EQ(enumText(base::LogLevel::Warning), "LogLevel.warning");
    EXPECT_EQ(enumText(TAGS::Link), "TAGS.link");
    EXPECT_EQ(memberName(PressedButton::ChannelUp), "channelUp");
    EXPECT_EQ(memberName(OrientationType::Rotate), "rotate");
    EXPECT_EQ(enumAt<ModuleName>(3), ModuleName::Comic);  // a stored last_module of 3
    EXPECT_EQ(enumAt<OrientationType>(1), OrientationType::Rotate);
    EXPECT_FALSE(enumAt<ModuleName>(6).has_value());
    EXPECT_FALSE(enumAt<ModuleName>(-1).has_value());
}

TEST(AppEnums, MediaControlWireTexts) {
    struct Case {
        const char* wire;
        PressedButton button;
    };
    const Case kButtons[] = {
        {"play", PressedButton::Play},
        {"pause", PressedButton::Pause},
        {"next", PressedButton::Next},
        {"previous", PressedButton::Previous},
        {"fast_forward", PressedButton::FastForward},
        {"rewind", PressedButton::Rewind},
        {"stop", PressedButton::Stop},
        {"record", PressedButton::Record},
        {"channel_up", PressedButton::ChannelUp},
        {"channel_down", PressedButton::ChannelDown},
    };
    for (const Case& c : kButtons) EXPECT_EQ(pressedButtonFromWire(c.wire), c.button) << c.wire;
    EXPECT_EQ(repeatModeFromWire("track"), RepeatMode::Track);
    EXPECT_EQ(repeatModeFromWire("list"), RepeatMode::List);
    EXPECT_EQ(failureOf([] { pressedButtonFromWire("fastForward"); }),
              "Unknown button: fastForward");
    EXPECT_EQ(failureOf([] { repeatModeFromWire("all"); }), "Unknown repeat mode: all");
    EXPECT_THROW(repeatModeFromWire("None"), FormatError);
}

}  // namespace
}  // namespace quenlo::app::test
