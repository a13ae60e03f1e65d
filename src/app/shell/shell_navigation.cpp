/*
 * Finds, pushes and clears routes on a navigator for the shell's pages and dialogs.
 * showModalDialog leaves the pushing to the navigator and, for a dismissible dialog, adds an event
 * filter to the widget that then holds the content. That filter pops the route after a tap outside
 * the content. startOver empties the stack and puts the splash route in place of what is left, and
 * routeOf leads from a widget back to the route it sits in.
 */
#include "app/shell/shell_navigation.h"

#include "app/ui/route_table.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace quenlo::app {

namespace {

// Closes the dialog when a press and release both land on the barrier itself.
class BarrierTapCloser : public QObject {
public:
    BarrierTapCloser(toolkit::Navigator& navigator, toolkit::Route* route, QWidget* barrier,
                     QWidget* content)
        : QObject(barrier), m_navigator(&navigator), m_route(route), m_content(content) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        if (!press && !release) return QObject::eventFilter(watched, event);
        // Presses the content let through reach the barrier too: only those outside count.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The event position and the content's geometry are both in the frame's coordinates, so
        // they compare directly. Forgetting the press here means that a drag from the barrier into
        // the content closes nothing.
        if (m_content && m_content->geometry().contains(at)) {
            m_pressed = false;
            return QObject::eventFilter(watched, event);
        }
        if (press) m_pressed = true;
        if (release && m_pressed) {
            m_pressed = false;
            // Only the top route may be popped: with another route above this one, pop() would
            // close that one instead.
            if (m_navigator && m_navigator->currentRoute() == m_route) m_navigator->pop();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<toolkit::Navigator> m_navigator;
    toolkit::Route* m_route;  // compared only, never used after its pop
    QPointer<QWidget> m_content;
    bool m_pressed = false;
};

}  // namespace

toolkit::Route* routeOf(const toolkit::Navigator* navigator, const QWidget* widget) {
    if (navigator == nullptr || widget == nullptr) return nullptr;
    for (toolkit::Route* route : navigator->routes()) {
        QWidget* content = route->content();
        if (content != nullptr && (content == widget || content->isAncestorOf(widget)))
            return route;
    }
    return nullptr;
}

void startOver(toolkit::Navigator& navigator) {
    while (navigator.pop()) {
    }
    const QString splash = QString::fromUtf8(kInitialRoute.data(), qsizetype(kInitialRoute.size()));
    navigator.replaceNamed(splash);
}

toolkit::Route* showModalDialog(toolkit::Navigator& navigator, QWidget* content, QColor barrier,
                                bool dismissible, std::function<void(const std::any&)> onPopped) {
    toolkit::Route* route = navigator.pushDialog(content, barrier, {}, std::move(onPopped));
    // The parent is looked up after the push, and without one there is no barrier to watch. The
    // filter is a child of the frame and is deleted with it.
    if (dismissible && content->parentWidget() != nullptr) {
        QWidget* frame = content->parentWidget();
        frame->installEventFilter(new BarrierTapCloser(navigator, route, frame, content));
    }
    return route;
}

// With a cap of 500, a 600 x 400 screen gives 480 (600 x 0.8), and a 1000 x 600 one gives 800, cut
// to 500. A square screen keeps its full width.
int dialogContentWidth(QSize screen, int cap) {
    double width = screen.width();
    if (screen.width() > screen.height()) width *= 0.8;
    return std::min(cap, int(width));
}

}  // namespace quenlo::app
