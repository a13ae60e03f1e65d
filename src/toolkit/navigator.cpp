#include "toolkit/navigator.h"

#include "base/process_memory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace quenlo::toolkit {

namespace {

// The barrier of a dialog route: covers the navigator, eats the pointer and holds the dialog.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
        setAttribute(Qt::WA_NoSystemBackground);
        // Holds the keyboard for a dialog with no control of its own; its keys go on to the
        // navigator, so a back key still pops it.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QSize size = child->sizeHint().expandedTo(child->minimumSize()).boundedTo(this->size());
            if (!size.isValid()) size = this->size() / 2;
            QRect box(QPoint(), size);
            box.moveCenter(rect().center());
            child->setGeometry(box);
        }
    }

private:
    QColor m_color;
};

// The first control of `frame` that takes the focus by Tab, in the order the focus chain has it;
// the frame itself when none does.
QWidget* firstFocusableIn(QWidget* frame) {
    for (QWidget* w = frame->nextInFocusChain(); w != nullptr && w != frame;
         w = w->nextInFocusChain()) {
        if (!frame->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame) && w->isEnabled()) return w;
    }
    return frame;
}

// A route that left goes on a later turn of the loop; what its page held (pictures, lists, views)
// then goes back to the system instead of staying with the allocator.
void discardFrame(QWidget* frame) {
    QObject::connect(frame, &QObject::destroyed, [] { base::returnFreedMemory(); });
    frame->deleteLater();
}

}  // namespace

Route::Route(Kind kind, RouteSettings settings, QWidget* content)
    : m_kind(kind), m_settings(std::move(settings)), m_content(content) {}

Navigator::Navigator(RouteGenerator generator, QWidget* parent)
    : QWidget(parent), m_generator(std::move(generator)) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { keepFocusInTopDialog(now); });
}

void Navigator::keepFocusInTopDialog(QWidget* now) {
    const Route* top = currentRoute();
    if (top == nullptr || top->isPageRoute() || now == nullptr) return;
    // Only the focus that lands on a route under the dialog: an overlay over the routes (a
    // dropdown of the dialog's own field) keeps what it took.
    const bool below = std::any_of(m_routes.begin(), m_routes.end() - 1, [now](const auto& r) {
        return r->m_frame == now || r->m_frame->isAncestorOf(now);
    });
    if (below) firstFocusableIn(top->m_frame)->setFocus(Qt::TabFocusReason);
}

Navigator::~Navigator() {
    // Pages go first, while the navigator is still whole, so their destructors may reach it.
    while (!m_routes.empty()) {
        std::unique_ptr<Route> route = std::move(m_routes.back());
        m_routes.pop_back();
        delete route->m_frame;
    }
}

Route* Navigator::pushNamed(const QString& name, std::any arguments) {
    RouteSettings settings{name, std::move(arguments)};
    QWidget* page = m_generator(settings);
    return pushRoute(std::make_unique<Route>(Route::Kind::Page, std::move(settings), page));
}

Route* Navigator::replaceNamed(const QString& name, std::any arguments) {
    RouteSettings settings{name, std::move(arguments)};
    QWidget* page = m_generator(settings);
    auto route = std::make_unique<Route>(Route::Kind::Page, std::move(settings), page);
    std::unique_ptr<Route> old = takeTop();
    route->m_frame = page;
    page->setParent(this);
    Route* added = route.get();
    m_routes.push_back(std::move(route));
    layoutRoutes();
    updateVisibility();
    for (NavigatorObserver* o : m_observers) o->didReplace(added, old.get());
    if (old) discardFrame(old->m_frame);
    return added;
}

Route* Navigator::pushDialog(QWidget* content, QColor barrier, const QString& name,
                             std::function<void(const std::any&)> onPopped) {
    auto route = std::make_unique<Route>(Route::Kind::Dialog, RouteSettings{name, {}}, content);
    route->m_barrier = barrier;
    route->m_onPopped = std::move(onPopped);
    return pushRoute(std::move(route));
}

Route* Navigator::pushPage(QWidget* content, const QString& name,
                           std::function<void(const std::any&)> onPopped) {
    auto route = std::make_unique<Route>(Route::Kind::Page, RouteSettings{name, {}}, content);
    route->m_onPopped = std::move(onPopped);
    return pushRoute(std::move(route));
}

Route* Navigator::pushRoute(std::unique_ptr<Route> route) {
    if (route->isPageRoute()) {
        route->m_frame = route->m_content;
        route->m_frame->setParent(this);
    } else {
        route->m_frame = new DialogBarrier(route->m_barrier, this);
        route->m_content->setParent(route->m_frame);
    }
    Route* previous = currentRoute();
    Route* added = route.get();
    m_routes.push_back(std::move(route));
    layoutRoutes();
    updateVisibility();
    added->m_frame->raise();
    // A dialog takes the keyboard from the page under it: its barrier holds the focus until a
    // Tab or a click gives it to one of the dialog's controls.
    if (!added->isPageRoute() && window()->isActiveWindow())
        added->m_frame->setFocus(Qt::OtherFocusReason);
    for (NavigatorObserver* o : m_observers) o->didPush(added, previous);
    return added;
}

std::unique_ptr<Route> Navigator::takeTop() {
    if (m_routes.empty()) return nullptr;
    std::unique_ptr<Route> top = std::move(m_routes.back());
    m_routes.pop_back();
    top->m_frame->hide();
    return top;
}

bool Navigator::pop(const std::any& result) {
    if (!canPop()) return false;
    // The keys go on to the route uncovered: with the focus on the page that goes (or nowhere),
    // hiding it leaves the focus nowhere and a back key would reach no navigator.
    QWidget* focus = QApplication::focusWidget();
    const bool focusGoes = focus == nullptr || m_routes.back()->m_frame->isAncestorOf(focus) ||
                           focus == m_routes.back()->m_frame;
    std::unique_ptr<Route> top = takeTop();
    updateVisibility();
    if (focusGoes && window()->isActiveWindow() && currentRoute() != nullptr)
        currentRoute()->m_frame->setFocus(Qt::OtherFocusReason);
    for (NavigatorObserver* o : m_observers) o->didPop(top.get(), currentRoute());
    if (top->m_onPopped) top->m_onPopped(result);
    discardFrame(top->m_frame);
    return true;
}

int Navigator::popUntil(const QString& name) {
    return popUntil([&name](const Route& route) { return route.name() == name; });
}

int Navigator::popUntil(const RoutePredicate& stop) {
    int popped = 0;
    while (currentRoute() != nullptr && !stop(*currentRoute()) && pop()) ++popped;
    return popped;
}

Route* Navigator::pushNamedAndRemoveUntil(const QString& name, std::any arguments,
                                          const RoutePredicate& stop) {
    Route* added = pushNamed(name, std::move(arguments));
    while (m_routes.size() > 1) {
        auto below = m_routes.end() - 2;
        if (stop(**below)) break;
        std::unique_ptr<Route> removed = std::move(*below);
        m_routes.erase(below);
        removed->m_frame->hide();
        Route* previous = m_routes.size() > 1 ? (m_routes.end() - 2)->get() : nullptr;
        for (NavigatorObserver* o : m_observers) o->didRemove(removed.get(), previous);
        if (removed->m_onPopped) removed->m_onPopped(std::any());
        discardFrame(removed->m_frame);
    }
    updateVisibility();
    return added;
}

bool Navigator::maybePop(const std::any& result) {
    Route* top = currentRoute();
    if (top == nullptr || (top->m_willPop && !top->m_willPop())) return false;
    return pop(result);
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString Navigator::currentName() const {
    const Route* route = currentRoute();
    return route != nullptr ? route->name() : QString();
}

std::vector<Route*> Navigator::routes() const {
    std::vector<Route*> out;
    for (const auto& r : m_routes) out.push_back(r.get());
    return out;
}

void Navigator::addObserver(NavigatorObserver* observer) {
    m_observers.push_back(observer);
}

void Navigator::removeObserver(NavigatorObserver* observer) {
    std::erase(m_observers, observer);
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return nullptr;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRoutes();
}

void Navigator::layoutRoutes() {
    for (const auto& r : m_routes) r->m_frame->setGeometry(rect());
}

void Navigator::updateVisibility() {
    // From the top down: everything is shown until the first page route, which hides the rest.
    bool covered = false;
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        (*it)->m_frame->setVisible(!covered);
        if ((*it)->isPageRoute()) covered = true;
    }
}

void RouteObserver::subscribe(RouteAware* subscriber, Route* route) {
    if (route == nullptr || !route->isPageRoute()) return;
    auto& set = m_subscribers[route];
    if (std::find(set.begin(), set.end(), subscriber) != set.end()) return;
    set.push_back(subscriber);
    subscriber->didPush();
}

void RouteObserver::unsubscribe(RouteAware* subscriber) {
    for (auto& [route, set] : m_subscribers) std::erase(set, subscriber);
    std::erase_if(m_subscribers, [](const auto& entry) { return entry.second.empty(); });
}

bool RouteObserver::isSubscribed(RouteAware* subscriber, Route* route) const {
    auto it = m_subscribers.find(route);
    return it != m_subscribers.end() &&
           std::find(it->second.begin(), it->second.end(), subscriber) != it->second.end();
}

std::vector<RouteAware*> RouteObserver::subscribersOf(Route* route) const {
    auto it = m_subscribers.find(route);
    return it == m_subscribers.end() ? std::vector<RouteAware*>{} : it->second;
}

void RouteObserver::didPush(Route* route, Route* previous) {
    if (route->isPageRoute() && previous != nullptr && previous->isPageRoute())
        for (RouteAware* s : subscribersOf(previous)) s->didPushNext();
}

void RouteObserver::didPop(Route* route, Route* previous) {
    if (!route->isPageRoute()) return;
    if (previous != nullptr && previous->isPageRoute())
        for (RouteAware* s : subscribersOf(previous)) s->didPopNext();
    for (RouteAware* s : subscribersOf(route)) s->didPop();
    // The popped route is gone; its subscribers hear nothing more of it.
    m_subscribers.erase(route);
}

void RouteObserver::didRemove(Route* route, Route*) {
    for (RouteAware* s : subscribersOf(route)) s->didPop();
    m_subscribers.erase(route);
}

void RouteObserver::didReplace(Route*, Route* oldRoute) {
    m_subscribers.erase(oldRoute);
}

}  // namespace quenlo::toolkit
