/*
 * Watches the mouse events of a scroll area's viewport and turns them into scroll bar moves or a
 * pull past an edge. A left press only arms the drag; once the pointer has moved far enough,
 * dragTo() either sets the bar or changes the pull, and release() clears the state and may run the
 * edge's refresh. The scroller is stored in a property of the area, through which ensureFor()
 * finds it again.
 */
#include "toolkit/drag_scroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace quenlo::toolkit {

namespace {
constexpr const char* kScrollerProperty = "quenlo_drag_scroller";
}

DragScroller::DragScroller(QAbstractScrollArea* area) : QObject(area), m_area(area) {
    area->viewport()->installEventFilter(this);
    area->setProperty(kScrollerProperty, QVariant::fromValue<QObject*>(this));
}

DragScroller* DragScroller::ensureFor(QAbstractScrollArea* area) {
    const QVariant existing = area->property(kScrollerProperty);
    if (existing.isValid())
        if (auto* scroller = qobject_cast<DragScroller*>(existing.value<QObject*>()))
            return scroller;
    return new DragScroller(area);
}

void DragScroller::setPullToRefresh(Edge edge, std::function<void()> refresh, int threshold) {
    m_refresh[int(edge)] = {std::move(refresh), threshold};
}

bool DragScroller::eventFilter(QObject* watched, QEvent* event) {
    if (!m_area || watched != m_area->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            m_pressed = true;
            m_dragging = false;
            m_pressPos = m_lastPos = e->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!m_pressed) return false;
            const QPoint pos = e->position().toPoint();
            // m_lastPos still holds the press point here, so the first drag step also covers the
            // distance moved before the drag began.
            if (!m_dragging &&
                (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_dragging = true;
            dragTo(pos);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_pressed) return false;
            // After a drag the release is swallowed, so the viewport does not take it as a click.
            const bool consumed = m_dragging;
            release();
            return consumed;
        }
        default:
            return false;
    }
}

void DragScroller::dragTo(QPoint pos) {
    const int dy = pos.y() - m_lastPos.y();
    m_lastPos = pos;
    QScrollBar* bar = m_area->verticalScrollBar();
    const int wanted = bar->value() - dy;
    // Movement beyond a refresh edge becomes pull; movement back first takes the pull away.
    if (m_pull == 0) {
        if (m_refresh[int(Edge::Start)].run && wanted < bar->minimum())
            m_pullEdge = Edge::Start;
        else if (m_refresh[int(Edge::End)].run && wanted > bar->maximum())
            m_pullEdge = Edge::End;
        else {
            bar->setValue(wanted);
            return;
        }
    }
    const bool atStart = m_pullEdge == Edge::Start;
    // At the start edge, moving down 10 and then up 4 gives a pull of 10, then 6; the bar stays
    // put until the pull is back at 0.
    m_pull = std::max(0, m_pull + (atStart ? dy : -dy));
    emit pullChanged(m_pull);
    if (m_pull == 0) bar->setValue(wanted);
}

void DragScroller::release() {
    const Refresh& edge = m_refresh[int(m_pullEdge)];
    // The callback is copied and the drag state cleared before it runs, so it may replace itself
    // through setPullToRefresh() and finds no drag in progress.
    const std::function<void()> refresh = m_pull >= edge.threshold ? edge.run : nullptr;
    m_pressed = m_dragging = false;
    if (m_pull != 0) {
        m_pull = 0;
        emit pullChanged(0);
    }
    if (refresh) refresh();
}

}  // namespace quenlo::toolkit
