#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quenlo::toolkit {

// The name of a route and its argument (any value, empty for none).
struct RouteSettings {
    QString name;
    std::any arguments;
};

// One entry of a navigator's stack: a page, or a modal dialog drawn over the route below it on a
// barrier of its colour. The navigator owns the route and its widget. UI thread.
class Route {
public:
    enum class Kind { Page, Dialog };
    Route(Kind kind, RouteSettings settings, QWidget* content);
    Kind kind() const { return m_kind; }
    bool isPageRoute() const { return m_kind == Kind::Page; }
    const RouteSettings& settings() const { return m_settings; }
    const QString& name() const { return m_settings.name; }
    QWidget* content() const { return m_content; }
    QColor barrierColor() const { return m_barrier; }
    // A pop request asks this first; a route that answers false stays (a splash page).
    void setWillPop(std::function<bool()> willPop) { m_willPop = std::move(willPop); }
    // Called once with the pop result when the route leaves the stack by a pop.
    void setOnPopped(std::function<void(const std::any&)> onPopped) {
        m_onPopped = std::move(onPopped);
    }

private:
    friend class Navigator;
    Kind m_kind;
    RouteSettings m_settings;
    QPointer<QWidget> m_content;
    QWidget* m_frame = nullptr;  // the barrier of a dialog route; the page itself otherwise
    QColor m_barrier;
    std::function<bool()> m_willPop;
    std::function<void(const std::any&)> m_onPopped;
};

// Told of every change of a navigator's stack. `previous` is the route that is (push) or becomes
// (pop) the one below; it may be null.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route* route, Route* previous) = 0;
    virtual void didPop(Route* route, Route* previous) = 0;
    virtual void didReplace(Route* newRoute, Route* oldRoute) = 0;
    // A route below the top left the stack without being popped (pushNamedAndRemoveUntil).
    // `previous` is the route that was below it; it may be null.
    virtual void didRemove(Route* /*route*/, Route* /*previous*/) {}
};

// A test on a route, for the navigator's removal steps.
using RoutePredicate = std::function<bool(const Route& route)>;

// A stack of routes over one widget area. Named navigation goes through the route generator,
// which makes the page for a name and argument. Covered pages stay alive but hidden; a dialog
// route keeps the route below it visible under its barrier. Dialogs are routes, not nested event
// loops: their result arrives through the route's onPopped callback. A dialog on top holds the
// keyboard: the focus goes into it when it is pushed, and focus that would move to a route under
// it (a Tab past its last control, a page taking the focus) comes back into it. A back key (Escape,
// or the platform's Back) that no page took asks the top route to pop, as maybePop does. UI
// thread.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteGenerator = std::function<QWidget*(const RouteSettings&)>;
    explicit Navigator(RouteGenerator generator, QWidget* parent = nullptr);
    ~Navigator() override;

    Route* pushNamed(const QString& name, std::any arguments = {});
    // Takes the current top route away (without a pop result) and pushes the named one.
    Route* replaceNamed(const QString& name, std::any arguments = {});
    // Pushes a page route that shows `content` (a page made by its caller, not by the route
    // generator); the navigator takes it over.
    Route* pushPage(QWidget* content, const QString& name = {},
                    std::function<void(const std::any&)> onPopped = {});
    // Pushes a modal dialog route with `content` centred over a barrier of `barrier`.
    Route* pushDialog(QWidget* content, QColor barrier, const QString& name = {},
                      std::function<void(const std::any&)> onPopped = {});
    // Pops the top route when there is one below it, giving `result` to its onPopped. Returns
    // whether a route was popped.
    bool pop(const std::any& result = {});
    // As pop, but asks the top route's willPop first.
    bool maybePop(const std::any& result = {});
    bool canPop() const { return m_routes.size() > 1; }
    // Pops until the route on top has `name` (or only one route is left); returns how many went.
    int popUntil(const QString& name);
    // Pops until `stop` holds for the route on top (or only one route is left); returns how many
    // went.
    int popUntil(const RoutePredicate& stop);
    // Pushes the named route, then removes the routes below it, nearest first, until `stop` holds
    // for one of them (all of them when it never holds). Removed routes get no pop result; a
    // removed dialog's onPopped runs with an empty one. Nothing is removed when the page cannot
    // be built (the generator's error reaches the caller).
    Route* pushNamedAndRemoveUntil(const QString& name, std::any arguments,
                                   const RoutePredicate& stop);

    Route* currentRoute() const { return m_routes.empty() ? nullptr : m_routes.back().get(); }
    QString currentName() const;
    std::vector<Route*> routes() const;

    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    // The nearest navigator above `widget`, or null.
    static Navigator* of(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Route* pushRoute(std::unique_ptr<Route> route);
    std::unique_ptr<Route> takeTop();
    void layoutRoutes();
    void updateVisibility();
    // Keeps the focus inside the dialog on top, when there is one and the window has the focus.
    void keepFocusInTopDialog(QWidget* now);

    RouteGenerator m_generator;
    std::vector<std::unique_ptr<Route>> m_routes;
    std::vector<NavigatorObserver*> m_observers;
};

// Pages that want to hear about their own route implement this.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}      // the route was pushed (or the subscription began)
    virtual void didPop() {}       // the route was popped
    virtual void didPushNext() {}  // a route was pushed over it
    virtual void didPopNext() {}   // the route above it was popped and it shows again
};

// Watches a navigator for page routes only and tells each subscriber the events of its route.
// Subscribers must unsubscribe before they go away. UI thread.
class RouteObserver : public NavigatorObserver {
public:
    // Adds the subscriber to the route's set; when it was not there, tells it didPush at once.
    void subscribe(RouteAware* subscriber, Route* route);
    // Removes the subscriber from every route's set.
    void unsubscribe(RouteAware* subscriber);
    bool isSubscribed(RouteAware* subscriber, Route* route) const;

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void didRemove(Route* route, Route* previous) override;

private:
    std::vector<RouteAware*> subscribersOf(Route* route) const;
    std::map<Route*, std::vector<RouteAware*>> m_subscribers;
};

}  // namespace quenlo::toolkit
