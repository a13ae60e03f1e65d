/*
 * Runs a floating button that rests at the left or right edge of its area, can be dragged, and
 * slides partly out of view on request. A small state machine guards everything: mouse, requests
 * and animation each check the state before acting. Movements share one animation: the caller sets
 * start and target, startFloatAnimation sets the state, onTick interpolates and onDone settles
 * into Show or Hide. During a drag the button itself stays put and a picture of it follows the
 * pointer; the drop then starts a slide to the nearer edge.
 */
#include "app/ui/float_button.h"

#include "platform/platform_kind.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlo::app {

// Derives the resting places from the view and button sizes. The hidden positions leave
// kVisibleWhenHidden pixels on screen at either side. In a low view maxTop can fall below minTop,
// which is why the callers raise the upper bound before clamping.
FloatButtonGeometry FloatButtonGeometry::compute(QSizeF view, double topInset, double bottomInset,
                                                 double width, double height) {
    const double margin = FloatButton::kMargin;
    FloatButtonGeometry g;
    g.halfWidth = view.width() / 2;
    g.minTop = topInset + FloatButton::kTopBarHeight + margin;
    g.maxTop = view.height() - height - margin - bottomInset;
    g.leftX = margin;
    g.rightX = view.width() - width - margin;
    g.hiddenLeft = -(width - FloatButton::kVisibleWhenHidden);
    g.hiddenRight = view.width() - FloatButton::kVisibleWhenHidden;
    return g;
}

// `area` must not be null: it is the parent, gives the first geometry and is watched for resizes.
FloatButton::FloatButton(Fields fields, QWidget* area, toolkit::FrameScheduler& frames)
    : QWidget(area),
      m_fields(std::move(fields)),
      m_area(area),
      m_geometry(FloatButtonGeometry::compute(area->size(), m_fields.topInset, m_fields.bottomInset,
                                              m_fields.width, m_fields.height)),
      m_animation(frames, kMoveMs, QEasingCurve::Linear) {
    setFixedSize(m_fields.width, m_fields.height);
    // Tab reaches it as it reaches the pages' buttons (a click leaves the focus where it is).
    setFocusPolicy(Qt::TabFocus);
    if (m_fields.face != nullptr) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_fields.face);
    }
    m_left = m_fields.startAtRightEdge ? m_geometry.rightX : m_geometry.leftX;
    m_top = m_geometry.minTop;
    connect(&m_animation, &toolkit::TimedAnimation::progressed, this, &FloatButton::onTick);
    connect(&m_animation, &toolkit::TimedAnimation::finished, this, &FloatButton::onDone);
    // A zero-length single shot delays the show movement to a later pass of the event loop. Until
    // it fires the state is still Hide, so a hide request arriving in between can cancel it.
    m_pendingShow.setSingleShot(true);
    m_pendingShow.setInterval(0);
    connect(&m_pendingShow, &QTimer::timeout, this,
            [this] { startFloatAnimation(FloatButtonState::AnimShowInProgress); });
    // Queued, so a request is handled from the event loop and not inside the sender's call.
    if (m_fields.requests != nullptr)
        connect(m_fields.requests, &OperateEventStream::sent, this, &FloatButton::handleRequest,
                Qt::QueuedConnection);
    area->installEventFilter(this);
    place();
    show();
    raise();
}

FloatButton::~FloatButton() {
    m_pendingShow.stop();
    // The drag picture is a child of the area, not of the button, so it would outlive a button
    // deleted in mid-drag.
    delete m_dragImage.data();
}

bool FloatButton::isDraggable() const {
    return m_state == FloatButtonState::Show || m_state == FloatButtonState::DragInProgress;
}

void FloatButton::place() {
    // Rounds only for the widget; m_left and m_top keep their fractions, so rounding errors do not
    // add up over an animation.
    move(int(std::lround(m_left)), int(std::lround(m_top)));
}

void FloatButton::startDrag() {
    if (m_state != FloatButtonState::Show) return;
    m_state = FloatButtonState::DragInProgress;
    update();
}

void FloatButton::attachAfterDrop(QPointF topLeft) {
    if (m_state != FloatButtonState::DragInProgress) return;
    m_startX = topLeft.x();
    m_startY = topLeft.y();
    // The side is chosen by the centre; a centre exactly on the middle goes left.
    m_targetX = topLeft.x() + m_fields.width / 2.0 > m_geometry.halfWidth ? m_geometry.rightX
                                                                          : m_geometry.leftX;
    // std::clamp is undefined when the upper bound is below the lower one, so the bound is raised
    // to minTop, which wins in a low view.
    m_targetY =
        std::clamp(topLeft.y(), m_geometry.minTop, std::max(m_geometry.minTop, m_geometry.maxTop));
    startFloatAnimation(FloatButtonState::AutoAttackInProgress);
}

// Start and target must be set before this call. The state is set before the animation starts
// because onTick and onDone choose by it.
void FloatButton::startFloatAnimation(FloatButtonState state) {
    m_state = state;
    update();
    m_animation.start();
}

void FloatButton::onTick(double t) {
    switch (m_state) {
        case FloatButtonState::AutoAttackInProgress:
            // From 100 to 20 at t = 0.25 gives 80. Only the slide after a drop also changes the
            // top; show and hide keep it.
            m_left = m_startX + (m_targetX - m_startX) * t;
            m_top = m_startY + (m_targetY - m_startY) * t;
            break;
        case FloatButtonState::AnimShowInProgress:
        case FloatButtonState::AnimHideInProgress:
            m_left = m_startX + (m_targetX - m_startX) * t;
            break;
        default:
            return;
    }
    place();
}

void FloatButton::onDone() {
    if (m_state == FloatButtonState::AnimHideInProgress)
        m_state = FloatButtonState::Hide;
    else if (m_state == FloatButtonState::AutoAttackInProgress ||
             m_state == FloatButtonState::AnimShowInProgress)
        m_state = FloatButtonState::Show;
    update();
    refitToArea();
    if (m_pending.empty()) return;
    // Only the newest waiting request counts. After a show movement with hide, then show waiting,
    // the wanted state is already reached and nothing starts; with hide as the last one, the
    // button slides out again.
    const OperateEvent last = m_pending.back();
    m_pending.clear();
    const FloatButtonState wanted =
        last == OperateEvent::OperateHide ? FloatButtonState::Hide : FloatButtonState::Show;
    if (wanted != m_state) handleOperateEvent(last);
}

// Requests during a drag or the slide after it are dropped, those during a show or hide movement
// wait for onDone, and those at rest are acted on directly.
void FloatButton::handleRequest(OperateEvent event) {
    switch (m_state) {
        case FloatButtonState::DragInProgress:
        case FloatButtonState::AutoAttackInProgress:
            return;  // lost
        case FloatButtonState::AnimShowInProgress:
        case FloatButtonState::AnimHideInProgress:
            m_pending.push_back(event);
            return;
        case FloatButtonState::Show:
        case FloatButtonState::Hide:
            handleOperateEvent(event);
            return;
    }
}

void FloatButton::handleOperateEvent(OperateEvent event) {
    m_pending.clear();
    // Stopping the timer first lets a hide request cancel a show that has not begun: the state is
    // still Hide, so the check below returns with nothing scheduled.
    m_pendingShow.stop();
    if ((m_state == FloatButtonState::Show && event == OperateEvent::OperateShow) ||
        (m_state == FloatButtonState::Hide && event == OperateEvent::OperateHide))
        return;
    m_startX = m_left;
    m_startY = m_top;
    m_targetY = m_top;
    // The left edge is enough to tell the side of a resting button as long as its width plus the
    // margin is less than half the view.
    const bool right = m_left > m_geometry.halfWidth;
    if (event == OperateEvent::OperateShow)
        m_targetX = right ? m_geometry.rightX : m_geometry.leftX;
    else
        m_targetX = right ? m_geometry.hiddenRight : m_geometry.hiddenLeft;
    if (m_state == FloatButtonState::Show && event == OperateEvent::OperateHide)
        startFloatAnimation(FloatButtonState::AnimHideInProgress);
    else if (m_state == FloatButtonState::Hide && event == OperateEvent::OperateShow)
        m_pendingShow.start();
}

void FloatButton::refitToArea() {
    // Only a desktop window changes size under the button; phones keep the limits of creation.
    if (!m_area || !platform::isDesktopPlatform()) return;
    const FloatButtonGeometry now = FloatButtonGeometry::compute(
        m_area->size(), m_fields.topInset, m_fields.bottomInset, m_fields.width, m_fields.height);
    if (now == m_geometry) return;
    // The side must be read against the old geometry. When a view grows from 400 to 800, a button
    // at 340 is right of the old middle, 200, but left of the new one, 400.
    const bool right = m_left > m_geometry.halfWidth;
    m_geometry = now;
    // A moving button is refitted when its movement ends.
    if (m_state == FloatButtonState::Show)
        m_left = right ? now.rightX : now.leftX;
    else if (m_state == FloatButtonState::Hide)
        m_left = right ? now.hiddenRight : now.hiddenLeft;
    else
        return;
    m_top = std::clamp(m_top, now.minTop, std::max(now.minTop, now.maxTop));
    place();
}

bool FloatButton::eventFilter(QObject* watched, QEvent* event) {
    // The area already has its new size when the resize event arrives. The event is only observed,
    // so the area still handles it.
    if (watched == m_area && event->type() == QEvent::Resize) refitToArea();
    return QWidget::eventFilter(watched, event);
}

void FloatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    // The offset inside the button keeps the grabbed point under the pointer: pressed at (10, 12),
    // with the pointer at (110, 212) in the area, the picture goes to (100, 200).
    m_pressOffset = event->position();
    m_pressGlobal = event->globalPosition();
}

void FloatButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !m_area) return;
    // With a drag distance of 10, a move by (6, 4) starts a drag, while (5, 4) can still end as a
    // tap.
    if (m_state == FloatButtonState::Show &&
        (event->globalPosition() - m_pressGlobal).manhattanLength() >=
            QApplication::startDragDistance()) {
        // The image follows the pointer; the box's own place stays empty meanwhile.
        m_dragImage = new QLabel(m_area);
        // Must come before the children are hidden below, or the picture would lack the face.
        m_dragImage->setPixmap(grab());
        m_dragImage->resize(size());
        m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dragImage->show();
        m_dragImage->raise();
        startDrag();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
    }
    if (m_state == FloatButtonState::DragInProgress && m_dragImage) {
        const QPointF topLeft = m_area->mapFromGlobal(event->globalPosition()) - m_pressOffset;
        m_dragImage->move(topLeft.toPoint());
    }
}

void FloatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    m_pressed = false;
    if (m_state == FloatButtonState::DragInProgress && m_dragImage) {
        // The position is read before the picture is deleted, and it becomes the start of the
        // slide.
        const QPointF topLeft = m_dragImage->pos();
        delete m_dragImage.data();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
        attachAfterDrop(topLeft);
        return;
    }
    // A press that never became a drag is a tap only if released inside the button; leaving it
    // first cancels.
    if (rect().contains(event->position().toPoint()) && m_fields.onTap) m_fields.onTap();
}

void FloatButton::keyPressEvent(QKeyEvent* event) {
    // Space, Return and Enter are a tap, as on a focused button.
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                       event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is allowed. Auto-repeat is excluded
    // so that a held key taps once; other keys go to the base class.
    if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_fields.onTap) m_fields.onTap();
}

}  // namespace quenlo::app
