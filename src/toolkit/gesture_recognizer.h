#pragma once

#include "toolkit/frame_scheduler.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>

namespace quenlo::toolkit {

// One update of a scale gesture (it also serves one-finger drags).
struct ScaleUpdate {
    double scale = 1.0;       // relative to the gesture's start
    QPointF focalPoint;       // in global coordinates
    QPointF localFocalPoint;  // in the widget's coordinates
    QPointF focalDelta;       // since the previous update
    int pointerCount = 0;
};

// Recognises, over the mouse and touch events of one widget: tap, double tap, press-and-hold
// (start, move, end) and a scale gesture with focal point and release velocity, which one
// pointer drives as a plain move. A tap waits out the double-tap window only when double taps
// are wanted; hold and tap deadlines are checked on frames, so a test steps them with a manual
// clock. UI thread; installed on the widget, owned by it.
class GestureRecognizer : public QObject, private FrameClient {
    Q_OBJECT
public:
    static constexpr qint64 kDoubleTapMs = 300;
    static constexpr qint64 kHoldMs = 500;

    GestureRecognizer(QWidget* widget, FrameScheduler& frames);
    ~GestureRecognizer() override;

    void setDoubleTapEnabled(bool on) { m_doubleTapEnabled = on; }
    void setHoldEnabled(bool on) { m_holdEnabled = on; }

    // Entry points the event filter feeds; tests may call them with made-up pointers.
    void pointerDown(int id, QPointF local, QPointF global);
    void pointerMove(int id, QPointF local, QPointF global);
    void pointerUp(int id);
    void pointerCancel();

signals:
    void tapped(QPointF local);
    void doubleTapped(QPointF local);
    void holdStarted(QPointF local);
    void holdMoved(QPointF local);
    void holdEnded();
    void scaleStarted(QPointF localFocalPoint);
    void scaleUpdated(const quenlo::toolkit::ScaleUpdate& update);
    // Velocity of the focal point at release, logical pixels per second.
    void scaleEnded(QPointF velocity);
    void pointerWentDown(QPointF local);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pointer {
        QPointF local, global;
    };
    void onFrame(qint64 nowMs) override;
    QPointF focal(bool global) const;
    double spread() const;
    void emitUpdate();
    void endGesture();

    QPointer<QWidget> m_widget;
    FrameScheduler& m_frames;
    bool m_doubleTapEnabled = true;
    bool m_holdEnabled = true;
    std::map<int, Pointer> m_pointers;
    // The gesture in progress.
    bool m_scaling = false;
    bool m_holding = false;
    bool m_moved = false;
    QPointF m_downLocal;
    qint64 m_downAt = 0;
    double m_startSpread = 0;
    QPointF m_lastFocal;
    std::deque<std::pair<qint64, QPointF>> m_track;  // recent global focal points
    // A tap waiting for the double-tap window to pass.
    bool m_tapPending = false;
    QPointF m_tapAt;
    qint64 m_tapUpAt = 0;
};

}  // namespace quenlo::toolkit
