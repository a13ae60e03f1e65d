#pragma once

#include "app/app_enums.h"
#include "toolkit/animation.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace quenlo::app {

// The requests an owner sends its floating button; the owner makes and keeps the stream.
class OperateEventStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void add(OperateEvent event) { emit sent(event); }
signals:
    void sent(quenlo::app::OperateEvent event);
};

// Limits and edge positions of the button, from the app view's size and insets.
struct FloatButtonGeometry {
    double halfWidth = 0;
    double minTop = 0, maxTop = 0;
    double leftX = 0, rightX = 0;
    double hiddenLeft = 0, hiddenRight = 0;
    static FloatButtonGeometry compute(QSizeF view, double topInset, double bottomInset,
                                       double width = 50, double height = 50);
    bool operator==(const FloatButtonGeometry&) const = default;
};

// A small button that floats above every page in the overlay: dragged anywhere, it glides to
// the nearer side on release and rests in a band below the top bar; the owner's requests slide
// it off the edge (5 pixels stay visible) and back. Movements take 300 ms, linearly, on the
// frame scheduler; a tap calls the owner in any state. Tab gives it the focus, and Space, Return
// or Enter then tap it. On a desktop the limits follow the window
// when it is resized, so the button never ends up outside it. UI thread; the stream is not owned.
class FloatButton : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QWidget* face = nullptr;  // taken over
        int width = 50, height = 50;
        OperateEventStream* requests = nullptr;
        std::function<void()> onTap{};
        double topInset = 0, bottomInset = 0;
        // Where the button first rests, at the top of its band: the left edge, or the right
        // one, where pages keep their secondary actions and no cover or title lies.
        bool startAtRightEdge = false;
    };
    static constexpr int kMargin = 3;
    static constexpr int kTopBarHeight = 56;
    static constexpr int kVisibleWhenHidden = 5;
    static constexpr qint64 kMoveMs = 300;

    // `area` is the full-screen layer the button floats in (the overlay's area).
    FloatButton(Fields fields, QWidget* area, toolkit::FrameScheduler& frames);
    ~FloatButton() override;

    FloatButtonState state() const { return m_state; }
    QPointF position() const { return {m_left, m_top}; }
    const FloatButtonGeometry& limits() const { return m_geometry; }
    bool hasPendingShow() const { return m_pendingShow.isActive(); }
    bool isDraggable() const;

    // The steps of a drag, also driven by the mouse: start, then the drop with the top-left of
    // the dragged image in the area's coordinates.
    void startDrag();
    void attachAfterDrop(QPointF topLeft);
    void handleRequest(OperateEvent event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFloatAnimation(FloatButtonState state);
    void onTick(double t);
    void onDone();
    void handleOperateEvent(OperateEvent event);
    void place();
    void refitToArea();

    Fields m_fields;
    QPointer<QWidget> m_area;
    FloatButtonGeometry m_geometry;
    FloatButtonState m_state = FloatButtonState::Show;
    double m_left = 0, m_top = 0;
    double m_startX = 0, m_startY = 0, m_targetX = 0, m_targetY = 0;
    toolkit::TimedAnimation m_animation;
    std::vector<OperateEvent> m_pending;
    QTimer m_pendingShow;
    // Mouse handling of a drag.
    bool m_pressed = false;
    QPointF m_pressOffset;
    QPointF m_pressGlobal;
    QPointer<QLabel> m_dragImage;
};

}  // namespace quenlo::app
