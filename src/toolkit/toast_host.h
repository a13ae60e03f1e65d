#pragma once

#include "toolkit/animation.h"
#include "toolkit/overlay_host.h"

#include <QColor>
#include <QLabel>
#include <QPointer>

#include <optional>
#include <vector>

namespace quenlo::toolkit {

// How one toast looks and where it goes. Without a position the host's defaults apply (centred,
// black at 87 %); a toast that gives its own alignment keeps it.
struct ToastOptions {
    std::optional<Qt::Alignment> alignment{};  // where in the host area; default: the host's
    QPoint offset{};                           // moved from the aligned place by this much
    std::optional<QColor> background{};
    std::optional<QColor> textColor{};
    int cornerRadius = 8;
    qint64 displayMs = 2000;
};

// Shows short messages on the overlay: each toast fades in over the animation time, stays its
// display time and fades out, then leaves the overlay. Time runs on the host's frame scheduler.
// UI thread; the toasts are owned by the overlay.
class ToastHost : public QObject {
    Q_OBJECT
public:
    struct Defaults {
        Qt::Alignment alignment = Qt::AlignCenter;
        QPoint offset;
        QColor background = QColor(0, 0, 0, int(0.87 * 255 + 0.5));
        QColor textColor = Qt::white;
        qint64 animationMs = 250;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    ToastHost(OverlayHost& overlay, FrameScheduler& frames, Defaults defaults);
    ToastHost(OverlayHost& overlay, FrameScheduler& frames)
        : ToastHost(overlay, frames, Defaults{}) {}

    const Defaults& defaults() const { return m_defaults; }
    // Shows `text`; returns at once with the toast's label (owned by the overlay).
    QLabel* show(const QString& text, const ToastOptions& options = {});
    // The toasts still on screen, oldest first.
    std::vector<QLabel*> toasts() const;
    // Geometry in the overlay area the toast would have for `size` (exposed for its callers).
    QRect placeFor(QSize size, const ToastOptions& options) const;

    // The toast host of the window `widget` is in, or null.
    static ToastHost* of(const QWidget* widget);

private:
    OverlayHost& m_overlay;
    FrameScheduler& m_frames;
    Defaults m_defaults;
    std::vector<QPointer<QLabel>> m_toasts;
};

}  // namespace quenlo::toolkit
