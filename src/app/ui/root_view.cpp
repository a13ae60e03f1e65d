/*
 * Sets up the application window and keeps its look in step with the theme. Each route is built by
 * generateRoute, which wraps the page in a RoutePage together with its own background layer.
 * rebuild runs once from start and again on every app state notification; it swaps the backgrounds
 * of the open routes in place, so their pages and state survive a theme change. An
 * application-wide event filter, installed by the constructor and removed by the destructor, gives
 * the lists below this view drag scrolling.
 */
#include "app/ui/root_view.h"

#include "app/ui/app_state_notifier.h"
#include "app/ui/theme_controller.h"
#include "app/ui/theme_style.h"
#include "app/ui_texts.h"
#include "toolkit/drag_scroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLocale>
#include <QResizeEvent>
#include <QScreen>

namespace quenlo::app {

namespace {
constexpr qint64 kThemeFadeMs = 200;
}

RoutePage::RoutePage(QWidget* page, QWidget* background, QWidget* parent)
    : QWidget(parent), m_page(page) {
    // The page becomes a child and is deleted with this widget. It must not be null, whereas the
    // background may be.
    page->setParent(this);
    setBackground(background);
}

void RoutePage::setBackground(QWidget* background) {
    // Deleting null is allowed, so this also serves the first call. The old layer is gone after
    // this line, so pass a new widget, not the current one.
    delete m_background.data();
    m_background = background;
    if (background != nullptr) {
        background->setParent(this);
        background->setGeometry(rect());
        // A child added to a widget already on screen stays hidden until shown, and it is stacked
        // on top, so it must be lowered beneath the page.
        background->show();
        background->lower();
    }
}

void RoutePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both children cover the whole area and overlap, which is why they are sized by hand and not
    // by a layout.
    if (m_background) m_background->setGeometry(rect());
    if (m_page) m_page->setGeometry(rect());
}

RootView::RootView(RootViewServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setWindowTitle(QString());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    UiTextsDelegate::loadUiTexts({QStringLiteral("zh"), QStringLiteral("CN")});

    m_navigator = new toolkit::Navigator(
        [this](const toolkit::RouteSettings& s) { return generateRoute(s); }, this);
    m_navigator->addObserver(&m_routeObserver);
    m_overlay = new toolkit::OverlayHost(this);
    m_toasts = new toolkit::ToastHost(*m_overlay, m_services.frames);
    m_keyboardFocus = new toolkit::KeyboardFocus(this);
    qApp->installEventFilter(this);
    // The watch comes last because rebuild uses the navigator and the overlay.
    m_services.providers.watch(appStateProvider(), this, [this] { rebuild(); });
}

RootView::~RootView() {
    qApp->removeEventFilter(this);
    // The observer is a member and is destroyed before the base class deletes the child widgets,
    // so the navigator must let go of it here.
    m_navigator->removeObserver(&m_routeObserver);
}

void RootView::start() {
    // Applies the theme before the first page is built.
    rebuild();
    m_navigator->pushNamed(
        QString::fromUtf8(kInitialRoute.data(), qsizetype(kInitialRoute.size())));
}

QWidget* RootView::backgroundLayer() {
    ThemeController& theme = m_services.theme;
    if (!theme.isLoaded()) return nullptr;
    const auto background = theme.registry().backgroundOf(theme.themeInEffect().scheme);
    if (!background) return nullptr;
    const QScreen* screen = this->screen();
    const QSize size = screen != nullptr ? screen->size() : this->size();
    // Takes the larger value in each dimension: a 1920x1080 screen and a 2000x900 window give
    // 2000x1080.
    return new ThemeBackgroundView(*background, size.expandedTo(this->size()), m_services.pictures);
}

QWidget* RootView::generateRoute(const toolkit::RouteSettings& settings) {
    // A route argument that fails its check makes this throw TypeError, before a RoutePage exists.
    QWidget* page = m_services.routes.buildPage(settings, m_navigator);
    return new RoutePage(page, backgroundLayer());
}

void RootView::rebuild() {
    ++m_rebuilds;
    if (!m_services.theme.isLoaded()) return;
    // Cross-fade: the old look lies on top and fades out while the new one shows beneath.
    if (isVisible() && width() > 0 && height() > 0) {
        // A rebuild during a running fade drops the old snapshot first; otherwise grab() would
        // draw it into the new one.
        delete m_fade.data();
        m_fade = new QLabel(this);
        m_fade->setPixmap(grab());
        m_fade->setGeometry(rect());
        m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* opacity = new QGraphicsOpacityEffect(m_fade);
        m_fade->setGraphicsEffect(opacity);
        m_fade->show();
        m_fade->raise();
        m_fadeAnimation =
            std::make_unique<toolkit::TimedAnimation>(m_services.frames, kThemeFadeMs);
        // The effect is the context of the connection and belongs to the label, so deleting the
        // label also ends these updates. At t = 0.25 the old look is at opacity 0.75.
        connect(m_fadeAnimation.get(), &toolkit::TimedAnimation::progressed, opacity,
                [opacity](double t) { opacity->setOpacity(1 - t); });
        connect(m_fadeAnimation.get(), &toolkit::TimedAnimation::finished, this,
                [this] { delete m_fade.data(); });
        m_fadeAnimation->start();
    }
    applyThemeToApplication(m_services.theme.themeInEffect());
    for (toolkit::Route* route : m_navigator->routes())
        if (auto* page = qobject_cast<RoutePage*>(route->content()))
            page->setBackground(backgroundLayer());
    m_overlay->relayout();
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_navigator->setGeometry(rect());
    if (m_fade) m_fade->setGeometry(rect());
}

void RootView::keyPressEvent(QKeyEvent* event) {
    // With no widget holding the focus (the focused one was deleted, as a control layer made
    // again) the keys come to the window itself: a back key still leaves the top page.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // The key counts as handled whatever maybePop does with it.
        m_navigator->maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    // Lists can be dragged with the mouse, as on a touch screen.
    if (event->type() == QEvent::Polish)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(watched); area && isAncestorOf(area))
            toolkit::DragScroller::ensureFor(area);
    // Events are only watched here, not consumed: the base version returns false and the widget
    // still gets its Polish event.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quenlo::app
