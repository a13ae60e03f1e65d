#pragma once

#include "app/ui/route_table.h"
#include "app/ui/theme_background.h"
#include "toolkit/keyboard_focus.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/provider_container.h"
#include "toolkit/toast_host.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quenlo::app {

class AppStateNotifier;
class ThemeController;

// What the root view is made with; none of it owned, all of it outliving the view.
struct RootViewServices {
    toolkit::ProviderContainer& providers;
    ThemeController& theme;
    const RouteTable& routes;
    toolkit::FrameScheduler& frames;
    NetworkPictureLoader pictures{};
};

// One page route's content: the theme's background layer (empty for themes without a picture)
// under the page. UI thread.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    RoutePage(QWidget* page, QWidget* background, QWidget* parent = nullptr);
    QWidget* page() const { return m_page; }
    QWidget* background() const { return m_background; }
    void setBackground(QWidget* background);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_background;
};

// The application frame: a navigator over named routes (every route through generateRoute,
// the first "/splashPage"), the route observer, the overlay with its toast host (centred, black
// at 87 %, 250 ms), the zh_CN locale and the UI texts, and the theme in effect applied to the
// whole application. Watching the app state notifier, it re-applies the theme on every
// notification with a 200 ms cross-fade. Lists anywhere below it scroll by mouse drag too, and
// the keyboard reaches its controls with a visible focus ring (toolkit::KeyboardFocus).
// Made once by the start-up code; UI thread.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(RootViewServices services, QWidget* parent = nullptr);
    ~RootView() override;

    // Pushes the initial route; call once the theme state is loaded.
    void start();

    toolkit::Navigator* navigator() const { return m_navigator; }
    toolkit::RouteObserver& routeObserver() { return m_routeObserver; }
    toolkit::OverlayHost& overlay() { return *m_overlay; }
    toolkit::ToastHost& toasts() { return *m_toasts; }
    toolkit::KeyboardFocus& keyboardFocus() { return *m_keyboardFocus; }
    // The name of the route on top, for readers such as tests.
    QString currentRoute() const { return m_navigator->currentName(); }
    // The page route content the generator made for a name and argument.
    QWidget* generateRoute(const toolkit::RouteSettings& settings);
    bool isCrossFading() const { return !m_fade.isNull(); }
    int rebuildCount() const { return m_rebuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* backgroundLayer();

    RootViewServices m_services;
    toolkit::RouteObserver m_routeObserver;
    toolkit::Navigator* m_navigator;
    toolkit::OverlayHost* m_overlay;
    toolkit::ToastHost* m_toasts;
    toolkit::KeyboardFocus* m_keyboardFocus;
    QPointer<QLabel> m_fade;
    std::unique_ptr<toolkit::TimedAnimation> m_fadeAnimation;
    int m_rebuilds = 0;
};

}  // namespace quenlo::app
