#pragma once

#include <QGradientStops>
#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace quenlo::toolkit {

// Where the fade of each edge ends, as fractions of the length along the axis.
struct EdgeFadeStops {
    double start = 0;  // the content is fully opaque from here
    double end = 1;    // up to here
    bool operator==(const EdgeFadeStops&) const = default;
};

// The stops of a scroll view: each edge fades over fadeLength / viewport (at most half the
// viewport), scaled by how much content lies beyond that edge, full from `reach` pixels on.
EdgeFadeStops scrollEdgeFadeStops(double extentBefore, double extentAfter, double viewportExtent,
                                  double fadeLength = 20, double reach = 50);

// The gradient of a fade mask: transparent white at 0 only when start > 0, opaque white between
// start and end, transparent white at 1 only when end < 1 (stops clamped to 0..1).
QGradientStops edgeFadeGradient(EdgeFadeStops stops);

// Paints its widget through the fade mask along one axis, so the widget fades to transparent
// towards an edge whose stop lies inside the range.
class EdgeFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit EdgeFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setStops(EdgeFadeStops stops, bool vertical);
    EdgeFadeStops stops() const { return m_stops; }
    bool isVertical() const { return m_vertical; }

protected:
    void draw(QPainter* painter) override;

private:
    EdgeFadeStops m_stops;
    bool m_vertical = true;
};

// Wraps the scroll view that `build` makes so that its leading and trailing edges fade while
// content lies beyond them; the mask follows every scroll and every change of the content's
// size. Owns the scroll view. UI thread.
class ScrollEdgeFade : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QAbstractScrollArea*()>;
    explicit ScrollEdgeFade(ContentBuilder build, Qt::Orientation axis = Qt::Vertical,
                            QWidget* parent = nullptr);

    QAbstractScrollArea* scrollView() const { return m_view; }
    EdgeFadeStops stops() const { return m_effect->stops(); }
    // Recomputes the mask from the scroll view's present metrics.
    void updateMask();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_view;
    EdgeFadeEffect* m_effect;
    Qt::Orientation m_axis;
};

}  // namespace quenlo::toolkit
