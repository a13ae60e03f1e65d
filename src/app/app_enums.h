#pragma once

#include "base/app_log.h"
#include "platform/media_control_types.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace quenlo::app {

// The app's small closed sets. Each has a text form "<Enumeration>.<member>" (member names as
// listed, case kept) through enumText(); the order of members matters only where noted. The
// player's own sets (play-list mode, engine log level, media location kind) live with the player.

// The main page's modules; the stored `last_module` is a position in this order.
enum class ModuleName { None, Video, Read, Comic, Pan, Setting };
// State of the edge-attaching floating button.
enum class FloatButtonState {
    Show,
    Hide,
    DragInProgress,
    AutoAttackInProgress,
    AnimShowInProgress,
    AnimHideInProgress
};
// Events that the floating button's users post to show or hide it.
enum class OperateEvent { OperateShow, OperateHide };
// The pinch-zoom view's gesture in progress.
enum class ScaleState { None, Scale, HorizontalDrag, VerticalDrag };
// The player pages' orientation choices; the setting `orientation` is a position (0 to 3).
enum class OrientationType { Auto, Rotate, Land, Port };
// Book kinds: novels (and audio books) and comics.
enum class BookType { Read, Comic };
// Category load state of the video and book home pages.
enum class CateLoadState { Load, Error };
// Category load state of the cloud-drive home page.
enum class PageLoadState { Load, Error, Ok };
// Markup styles of the detail pages' rich text.
enum class TAGS { Bold, Italic, Underline, Color, Link };
// The playback status reported to the system media controls.
enum class PlaybackStatus { Stopped, Playing, Paused };
// The system media controls' buttons and repeat mode: the platform bridge's own sets.
using PressedButton = platform::SmtcButton;
using RepeatMode = platform::SmtcRepeatMode;

// Names of each enumeration and its members, in member order.
template <class E>
struct EnumNames;

#define QUENLO_ENUM_NAMES(Enum, Name, ...)                                                  \
    template <>                                                                             \
    struct EnumNames<Enum> {                                                                \
        static constexpr std::string_view name = Name;                                      \
        static constexpr std::array<std::string_view, std::size({__VA_ARGS__})> members = { \
            __VA_ARGS__};                                                                   \
    };

QUENLO_ENUM_NAMES(ModuleName, "ModuleName", "none", "video", "read", "comic", "pan", "setting")
QUENLO_ENUM_NAMES(base::LogLevel, "LogLevel", "debug", "info", "warning", "error", "none")
QUENLO_ENUM_NAMES(FloatButtonState, "FloatButtonState", "show", "hide", "dragInProgress",
                  "autoAttackInProgress", "animShowInProgress", "animHideInProgress")
QUENLO_ENUM_NAMES(OperateEvent, "OperateEvent", "operateShow", "operateHide")
QUENLO_ENUM_NAMES(ScaleState, "ScaleState", "none", "scale", "horizontalDrag", "verticalDrag")
QUENLO_ENUM_NAMES(OrientationType, "OrientationType", "auto", "rotate", "land", "port")
QUENLO_ENUM_NAMES(BookType, "BookType", "read", "comic")
QUENLO_ENUM_NAMES(CateLoadState, "CateLoadState", "load", "error")
QUENLO_ENUM_NAMES(PageLoadState, "PageLoadState", "load", "error", "ok")
QUENLO_ENUM_NAMES(TAGS, "TAGS", "bold", "italic", "underline", "color", "link")
QUENLO_ENUM_NAMES(PlaybackStatus, "PlaybackStatus", "Stopped", "Playing", "Paused")
QUENLO_ENUM_NAMES(PressedButton, "PressedButton", "play", "pause", "next", "previous",
                  "fastForward", "rewind", "stop", "record", "channelUp", "channelDown")
QUENLO_ENUM_NAMES(RepeatMode, "RepeatMode", "none", "track", "list")

#undef QUENLO_ENUM_NAMES

inline QString fromView(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The member's name ("pan").
template <class E>
QString memberName(E value) {
    return fromView(EnumNames<E>::members.at(std::size_t(value)));
}

// The text form "<Enumeration>.<member>" ("ModuleName.pan").
template <class E>
QString enumText(E value) {
    return fromView(EnumNames<E>::name) + QLatin1Char('.') + memberName(value);
}

// The member at a position, none when out of range (a stored `last_module` of 3 is comic).
template <class E>
std::optional<E> enumAt(std::int64_t position) {
    if (position < 0 || position >= std::int64_t(EnumNames<E>::members.size())) return std::nullopt;
    return E(position);
}

// Wire texts of the system media controls ("fast_forward", "channel_up"); throws FormatError
// "Unknown button: <text>" for any other text.
PressedButton pressedButtonFromWire(const QString& text);
// "none", "track", "list"; throws FormatError "Unknown repeat mode: <text>" for any other text.
RepeatMode repeatModeFromWire(const QString& text);

}  // namespace quenlo::app
