#pragma once

#include "toolkit/frame_scheduler.h"
#include "toolkit/value_notifier.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quenlo::pages::player {

// A text line over the picture that fades in when shown and out after its time: the player pages'
// message and toast lines. Times run on the frame scheduler's clock, so tests step them. UI thread.
class TimedTextLine : public QObject, private toolkit::FrameClient {
public:
    static constexpr qint64 kFadeMs = 600;

    explicit TimedTextLine(toolkit::FrameScheduler& frames, QObject* parent = nullptr);
    ~TimedTextLine() override;

    // Shows the line: a non-empty text replaces the shown one at once (an empty one keeps it), the
    // line fades in, and it hides `ms` after this call (never for 0 or less, until the next call).
    void show(const QString& text, int ms);

    // The text shown; "" once a hide has faded out.
    toolkit::ValueNotifier<QString> text;
    // 0 hidden to 1 shown.
    toolkit::ValueNotifier<double> opacity{0.0};

private:
    void onFrame(qint64 nowMs) override;
    void fadeTo(double target);
    void wantFrames(bool on);

    toolkit::FrameScheduler& m_frames;
    bool m_registered = false;
    std::optional<qint64> m_hideAt;
    // The running fade: from its value at its start towards its target, 600 ms for the full range.
    double m_fadeFrom = 0.0;
    double m_fadeTarget = 0.0;
    qint64 m_fadeStart = 0;
    bool m_fading = false;
};

// The time text of the player pages: "HH:MM:SS", or "MM:SS" in the short form (hours dropped).
QString formatPlayTime(qint64 micros, bool shortForm = false);

}  // namespace quenlo::pages::player
