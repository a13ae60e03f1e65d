#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

namespace quenlo::toolkit {

// Lets a scroll area be scrolled by dragging it with the mouse (desktops) as with a finger, and
// turns a drag past the start or end edge into pull-to-refresh: released beyond the threshold it
// runs that edge's refresh callback once. Each edge has its own callback (or none). A press that
// does not move past the drag distance stays a click for the widget under it. UI thread; installed
// on the area's viewport, owned by the area.
class DragScroller : public QObject {
    Q_OBJECT
public:
    enum class Edge { Start, End };
    explicit DragScroller(QAbstractScrollArea* area);
    // The area's drag scroller, made when it has none yet.
    static DragScroller* ensureFor(QAbstractScrollArea* area);

    // Pull at `edge` runs `refresh` when released past `threshold` logical pixels.
    void setPullToRefresh(Edge edge, std::function<void()> refresh, int threshold = 60);
    // How far the current drag has been pulled past a refresh edge (0 when none), and which.
    int pullDistance() const { return m_pull; }
    Edge pullEdge() const { return m_pullEdge; }
    bool isDragging() const { return m_dragging; }

signals:
    void pullChanged(int distance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragTo(QPoint pos);
    void release();

    QPointer<QAbstractScrollArea> m_area;
    struct Refresh {
        std::function<void()> run;
        int threshold = 60;
    };
    Refresh m_refresh[2];  // by Edge
    Edge m_pullEdge = Edge::Start;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    int m_pull = 0;
};

}  // namespace quenlo::toolkit
