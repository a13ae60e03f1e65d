#include "app/app_enums.h"

#include "app/app_errors.h"

namespace quenlo::app {

namespace {

template <class E, std::size_t N>
std::optional<E> fromWire(const QString& text, const std::array<std::string_view, N>& wire) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == fromView(wire[i])) return E(i);
    return std::nullopt;
}

constexpr std::array<std::string_view, 10> kButtonWire = {
    "play",   "pause", "next",   "previous",   "fast_forward",
    "rewind", "stop",  "record", "channel_up", "channel_down"};
constexpr std::array<std::string_view, 3> kRepeatWire = {"none", "track", "list"};

}  // namespace

PressedButton pressedButtonFromWire(const QString& text) {
    if (auto b = fromWire<PressedButton>(text, kButtonWire)) return *b;
    throw FormatError(QStringLiteral("Unknown button: ") + text);
}

RepeatMode repeatModeFromWire(const QString& text) {
    if (auto m = fromWire<RepeatMode>(text, kRepeatWire)) return *m;
    throw FormatError(QStringLiteral("Unknown repeat mode: ") + text);
}

}  // namespace quenlo::app
