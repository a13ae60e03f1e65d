#pragma once

namespace quenlo::platform {

// The system media controls' buttons and repeat modes, as the Windows bridge reports them and the
// app names them; kept apart from the bridge so that value code can use them without it.
enum class SmtcButton {
    Play,
    Pause,
    Next,
    Previous,
    FastForward,
    Rewind,
    Stop,
    Record,
    ChannelUp,
    ChannelDown
};
enum class SmtcRepeatMode { None, Track, List };

}  // namespace quenlo::platform
