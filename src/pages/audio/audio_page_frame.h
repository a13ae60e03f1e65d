#pragma once

// What both audio pages do around their session: they remember the overlay of the window and the
// navigator they were shown in, and when they go they tell their owner with them (which floats
// the page's mini player there). UI thread.

#include "pages/audio/data/audio_page_session.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenlo::pages::audio {

class AudioPageFrame : public QWidget {
    Q_OBJECT
public:
    // Told when the page goes, with the overlay of the window and the navigator it was shown in
    // (null when it never was).
    using ClosedCallback = std::function<void(toolkit::OverlayHost*, toolkit::Navigator*)>;
    ~AudioPageFrame() override;

protected:
    explicit AudioPageFrame(ClosedCallback onClosed, QWidget* parent = nullptr);
    void showEvent(QShowEvent* event) override;

private:
    ClosedCallback m_onClosed;
    QPointer<toolkit::OverlayHost> m_overlay;
    QPointer<toolkit::Navigator> m_navigator;
};

// Ends a page's session without the page: it is kept until its close has run.
void closeDetached(std::unique_ptr<AudioPageSession> session);

}  // namespace quenlo::pages::audio
