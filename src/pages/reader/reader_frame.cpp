/*
 * Builds the page around a reader's content: a scroll area stacking the loading view, the failure
 * view and the content, with the top bar, the turn buttons and the pull mark laid over it. Taps,
 * scrolls and arrow steps go to hooks a reader can override, while pulls, turns and reloads go to
 * the session, whose signals come back to switch views, slide the controls or jump to the top.
 * Drags, keys and animations all meet at the vertical scroll bar, whose value is the reading
 * position. The constructor does not start the session, so a reader can set its content and
 * connections first.
 */
#include "pages/reader/reader_frame.h"

#include "app/detached_task.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "pages/reader/slide_away_bar.h"
#include "toolkit/drag_scroller.h"
#include "toolkit/gesture_recognizer.h"
#include "toolkit/icon_font.h"
#include "toolkit/icon_table.h"
#include "toolkit/marquee_text.h"
#include "toolkit/navigator.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quenlo::pages::reader {

namespace {

using toolkit::IconRole;

constexpr int kIconSize = 30;
constexpr int kScrollEndMs = 150;  // no further move for this long ends a scroll

// Alpha is given from 0 to 1 and written from 0 to 255, so 0.9 becomes 230. The colour's own alpha
// is ignored.
QString rgba(QColor c, double alpha = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(int(std::lround(255 * alpha)));
}

// Without focus the buttons leave the arrow keys to the page, which handles them in
// keyPressEvent().
QToolButton* glyphButton(IconRole role, int size, QWidget* parent) {
    QToolButton* button = toolkit::makeGlyphButton(role, size, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

toolkit::FrameScheduler& framesOf(const ReaderServices& services) {
    return services.frames ? *services.frames : toolkit::FrameScheduler::shared();
}

}  // namespace

ReaderFrame::ReaderFrame(ReaderSession::Kind kind, app::EventChannelGetter channel,
                         const ReaderServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_session(new ReaderSession(kind, std::move(channel), services.session, this)) {
    setFocusPolicy(Qt::StrongFocus);

    m_scroll = new QScrollArea(this);
    // The stack takes the viewport's width and grows with its layout, so the scroll range follows
    // whichever view is visible.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, but still in use: the bar holds the position and range that pixels(), maxExtent()
    // and jumpTo() work with.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_stack = new QWidget;
    auto* stackLayout = new QVBoxLayout(m_stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    m_scroll->setWidget(m_stack);
    // The page paints its background itself (paintEvent): nothing above it fills. The scroll
    // area turns filling on for its widget, so it is turned off after the widget is set.
    m_stack->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    // Taps first: the drag scroller, installed after, sees every event before them and keeps
    // the moves of a drag for itself.
    m_gestures = new toolkit::GestureRecognizer(m_scroll->viewport(), framesOf(services));
    m_gestures->setHoldEnabled(false);
    connect(m_gestures, &toolkit::GestureRecognizer::tapped, this,
            [this](QPointF at) { onTap(at); });
    connect(m_gestures, &toolkit::GestureRecognizer::doubleTapped, this,
            [this] { m_session->showControls(); });
    m_drag = toolkit::DragScroller::ensureFor(m_scroll);
    // edgePull() is a coroutine and this callback cannot await it, so it runs detached.
    m_drag->setPullToRefresh(toolkit::DragScroller::Edge::Start, [this] {
        app::runDetached(m_session->edgePull(ReaderSession::Direction::Previous), "edge pull");
    });
    m_drag->setPullToRefresh(toolkit::DragScroller::Edge::End, [this] {
        app::runDetached(m_session->edgePull(ReaderSession::Direction::Next), "edge pull");
    });
    connect(m_drag, &toolkit::DragScroller::pullChanged, this, &ReaderFrame::showPull);
    // A child of the page rather than of the stack, so it stays in place while the content
    // scrolls.
    m_pull = toolkit::makeGlyphLabel(toolkit::iconFor(IconRole::ChapterPull), kIconSize, {}, this);
    m_pull->setAlignment(Qt::AlignCenter);
    // Fixed before setColours() runs, which takes half the width as corner radius: 30 + 16 = 46
    // gives 23, a full circle.
    m_pull->setFixedSize(kIconSize + 16, kIconSize + 16);
    m_pull->hide();

    // The top bar: back arrow, title, and the page's actions.
    m_barBody = new QWidget;
    // The "#readerBar" selector in setColours() finds the bar by this name; a different name would
    // lose its background.
    m_barBody->setObjectName("readerBar");
    m_barBody->setAttribute(Qt::WA_StyledBackground, true);
    auto* bar = new QHBoxLayout(m_barBody);
    bar->setContentsMargins(4, 0, 4, 0);
    m_back = glyphButton(IconRole::ReaderBack, 22, m_barBody);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Outside a navigator there is nothing to pop, and the click does nothing.
        if (toolkit::Navigator* nav = toolkit::Navigator::of(this)) nav->pop();
    });
    bar->addWidget(m_back);
    m_titleBox = new QWidget(m_barBody);
    auto* titleLayout = new QHBoxLayout(m_titleBox);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_titleBox);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    m_title->setFont(titleFont);
    titleLayout->addWidget(m_title);
    bar->addWidget(m_titleBox, 1);
    m_actions = new QWidget(m_barBody);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_actions);
    m_barBody->setFixedHeight(kBarHeight);
    m_topBar = new SlideAwayBar(m_barBody, this);

    m_previous = glyphButton(IconRole::PreviousChapter, kIconSize, this);
    m_next = glyphButton(IconRole::NextChapter, kIconSize, this);
    for (auto [button, direction] : {std::pair{m_previous, ReaderSession::Direction::Previous},
                                     std::pair{m_next, ReaderSession::Direction::Next}}) {
        button->setFixedSize(kSideButton, kSideButton);
        // Hidden until placeSideButtons() finds a shown chapter and a slide under way or finished.
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction = direction] {
            app::runDetached(m_session->turnChapter(direction), "chapter turn");
        });
    }
    m_sideSlide.setDuration(kScrollMs);
    // Linear because placeSideButtons() applies the easing itself; a curve here would bend the
    // motion twice.
    m_sideSlide.setEasingCurve(QEasingCurve::Linear);
    connect(&m_sideSlide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { placeSideButtons(v.toDouble()); });

    m_scrollAnimation.setDuration(kScrollMs);
    m_scrollAnimation.setEasingCurve(QEasingCurve::Linear);
    // Each step goes through the scroll bar, so an animated scroll reaches the session and the
    // hooks just as a drag does.
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { jumpTo(v.toDouble()); });

    // Every change of value restarts this timer, so a drag or an animation with steps closer than
    // 150 ms apart ends once, after its last move.
    auto* scrollEnd = new QTimer(this);
    scrollEnd->setSingleShot(true);
    scrollEnd->setInterval(kScrollEndMs);
    connect(scrollEnd, &QTimer::timeout, this, [this] { onScrollEnded(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, scrollEnd](int value) {
                m_session->scrolledTo(value);
                onScrolled(value);
                scrollEnd->start();
            });

    connect(m_session, &ReaderSession::loadStateChanged, this, &ReaderFrame::showLoadState);
    connect(m_session, &ReaderSession::barsVisibleChanged, m_topBar, &SlideAwayBar::setShown);
    // Starts from where the buttons are now: if they are told to hide when 0.4 of the way in, they
    // slide back from 0.4 instead of first jumping to 1.
    connect(m_session, &ReaderSession::sideButtonsVisibleChanged, this, [this](bool shown) {
        m_sideSlide.stop();
        m_sideSlide.setStartValue(m_sideShown);
        m_sideSlide.setEndValue(shown ? 1.0 : 0.0);
        m_sideSlide.start();
    });
    connect(m_session, &ReaderSession::notice, this,
            [this](const QString& text) { app::showToast(text, this); });
    connect(m_session, &ReaderSession::jumpToTopRequested, this, [this] { jumpTo(0); });
    // Comes last, because it styles the widgets made above. It also creates the loading and
    // failure views, so they exist before a reader sets its content.
    setColours(palette().color(QPalette::Window), palette().color(QPalette::WindowText),
               palette().color(QPalette::ButtonText));
}

ReaderFrame::~ReaderFrame() = default;

// Added after the loading and failure views already in the stack, then shown or hidden to match
// the session's present state.
void ReaderFrame::setContent(QWidget* content) {
    m_content = content;
    m_stack->layout()->addWidget(content);
    showLoadState(m_session->loadState());
}

QString ReaderFrame::titleText() const {
    return m_title->text();
}

bool ReaderFrame::titleScrolls() const {
    return m_marquee && m_marquee->isVisible();
}

// Picks between the plain label and a running text. The room is the page width less the bar height
// plus 8 on either side and less the actions' width. If no room is left, as before the page has a
// real size, the plain label stays. The label keeps the text even while hidden, since titleText()
// and resizeEvent() read it from there.
void ReaderFrame::setTitle(const QString& title) {
    m_title->setText(title);
    delete m_marquee;
    m_marquee = nullptr;
    const int room = std::max(0, width() - 2 * (kBarHeight + 8) - m_actions->sizeHint().width());
    const int wide = m_title->fontMetrics().horizontalAdvance(title);
    m_title->setVisible(wide <= room || room == 0);
    if (wide <= room || room == 0) return;
    // Too wide for its place: the text runs sideways instead of being cut.
    toolkit::MarqueeText::Settings settings;
    settings.blank = m_title->font().pixelSize() / 2.0;
    auto* marquee = new toolkit::MarqueeText(title, framesOf(m_services), settings, m_titleBox);
    marquee->setFont(m_title->font());
    marquee->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(m_foreground)));
    m_titleBox->layout()->addWidget(marquee);
    m_marquee = marquee;
}

// Applies the colours to everything on the page: the kept background that paintEvent() fills, the
// palettes, the overlays' style sheets and newly built loading and failure views. It may be called
// again at any load state, as the last step shows the right view once more.
void ReaderFrame::setColours(QColor background, QColor foreground, QColor sideIcons) {
    m_background = background;
    m_foreground = foreground;
    update();
    QPalette p = palette();
    // The scroll area and its widget paint in their own roles: all of them take the page's.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        p.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        p.setColor(role, foreground);
    setPalette(p);
    for (QWidget* w : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), m_stack})
        w->setPalette(p);
    m_barBody->setStyleSheet(
        QStringLiteral("#readerBar { background: %1; } QLabel { color: %2; } "
                       "QToolButton { color: %2; border: none; background: transparent; }")
            .arg(rgba(background, 0.9), rgba(foreground)));
    m_pull->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                              .arg(rgba(background, 0.9), rgba(foreground))
                              .arg(m_pull->width() / 2));
    // Only the two corners that face the middle of the screen are rounded.
    const QString side =
        QStringLiteral("QToolButton { background: %1; color: %2; border: none; %3 }");
    m_previous->setStyleSheet(side.arg(rgba(background, 0.9), rgba(sideIcons),
                                       "border-top-right-radius: 10px; "
                                       "border-bottom-right-radius: 10px;"));
    m_next->setStyleSheet(side.arg(rgba(background, 0.9), rgba(sideIcons),
                                   "border-top-left-radius: 10px; "
                                   "border-bottom-left-radius: 10px;"));

    // The loading and failure views take the colours when they are made.
    delete m_loading;
    delete m_failure;
    // Adding the top space back below makes each status view at least as tall as the viewport, so
    // its message is centred beneath the bar. With a viewport of 800 and a top space of 100,
    // `tall` is 700 and the minimum height 800; with a viewport of 60 they are 0 and 100.
    const int tall = std::max(0, int(viewportHeight()) - kContentTop - topInset());
    auto* loading = new QWidget;
    loading->setObjectName("readerLoading");
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, kContentTop + topInset(), 0, 0);
    loadingLayout->addWidget(
        new app::LoadingRow(
            app::lookupUiText(QStringLiteral("正在加载，请稍候..."), QStringLiteral("loading")), 16,
            std::nullopt, foreground, framesOf(m_services)),
        0, Qt::AlignCenter);
    loading->setMinimumHeight(tall + kContentTop + topInset());
    m_loading = loading;
    app::EmptyStateView::Fields fields;
    fields.message = app::lookupUiText(QStringLiteral("加载失败"), QStringLiteral("loadError"));
    fields.actionLabels = {app::lookupUiText(QStringLiteral("重新加载"), QStringLiteral("reload"))};
    fields.actionCallbacks = {[this] { m_session->reloadChapter(); }};
    fields.labelColors = std::vector<QColor>{foreground};
    fields.messageColor = foreground;
    fields.icon =
        toolkit::makeGlyphLabel(toolkit::iconFor(IconRole::ChapterLoadFailed), 50, foreground);
    m_failure = new app::EmptyStateView(fields);
    m_failure->setContentsMargins(0, kContentTop + topInset(), 0, 0);
    m_failure->setMinimumHeight(tall + kContentTop + topInset());
    // The cast relies on the constructor having given the stack a QVBoxLayout. Both views go in at
    // index 0, the failure view first, which leaves the order loading, failure, content.
    auto* layout = static_cast<QVBoxLayout*>(m_stack->layout());
    layout->insertWidget(0, m_failure);
    layout->insertWidget(0, m_loading);
    // New views do not know the load state; without this call both could appear together with the
    // content.
    showLoadState(m_session->loadState());
}

QWidget* ReaderFrame::loadingView() const {
    return m_loading;
}

// Leaves at most one of the three views visible; hidden ones take no space in the layout and so
// add nothing to the scroll range. The content is null until setContent(), as when the constructor
// sets the first colours. The turn buttons are placed again because they may show only over a
// loaded chapter.
void ReaderFrame::showLoadState(ReaderLoadState state) {
    if (m_loading) m_loading->setVisible(state == ReaderLoadState::Loading);
    if (m_failure) m_failure->setVisible(state == ReaderLoadState::Failed);
    if (m_content) m_content->setVisible(state == ReaderLoadState::Shown);
    placeSideButtons(m_sideShown);
}

double ReaderFrame::pixels() const {
    return m_scroll->verticalScrollBar()->value();
}

// 0 when the visible view fits the viewport.
double ReaderFrame::maxExtent() const {
    return m_scroll->verticalScrollBar()->maximum();
}

double ReaderFrame::viewportHeight() const {
    return m_scroll->viewport()->height();
}

// Starts from the present position, so a new target given during a scroll carries on from there
// without a jump back.
void ReaderFrame::scrollAnimatedTo(double offset) {
    m_scrollAnimation.stop();
    m_scrollAnimation.setStartValue(pixels());
    m_scrollAnimation.setEndValue(offset);
    m_scrollAnimation.start();
}

// The scroll bar holds whole pixels and clamps to its range. Setting the value it already has
// emits nothing, so neither the hooks nor the end timer run.
void ReaderFrame::jumpTo(double offset) {
    m_scroll->verticalScrollBar()->setValue(int(std::lround(offset)));
}

// Up and Left go back, Down and Right forward; Left and Right move by a viewport, Up and Down by
// arrowStep(). The target is clamped: Left from 300 with a viewport of 800 gives -500 and ends at
// 0. Keys this page cannot use are ignored, which lets Qt offer them to the parent.
void ReaderFrame::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool up = key == Qt::Key_Up || key == Qt::Key_Left;
    const bool arrow = up || key == Qt::Key_Down || key == Qt::Key_Right;
    if (!m_services.keysEnabled || !arrow || m_session->loadState() != ReaderLoadState::Shown) {
        event->ignore();
        return;
    }
    // Nothing to move towards: the key goes on to other handlers.
    if (up ? pixels() <= 0 : pixels() >= maxExtent()) {
        event->ignore();
        return;
    }
    event->accept();
    const bool page = key == Qt::Key_Left || key == Qt::Key_Right;
    // Already accepted above, so the repeats of a held page key are swallowed: one press turns one
    // page, and no other handler sees the rest.
    if (page && event->isAutoRepeat()) return;
    const double step = page ? viewportHeight() : arrowStep(event->isAutoRepeat());
    const double target = std::clamp(pixels() + (up ? -step : step), 0.0, maxExtent());
    // Targets are measured from the present position, so restarting the animation on each repeat
    // would lose the unfinished part of the step before.
    if (event->isAutoRepeat())
        jumpTo(target);
    else
        scrollAnimatedTo(target);
}

void ReaderFrame::paintEvent(QPaintEvent* event) {
    // From the colour kept, not the palette: under the app's style sheet a re-polish (a new
    // parent, a theme change) puts back the palette the widget had at its first polish.
    QPainter(this).fillRect(event->rect(), m_background);
}

// The page has no layout of its own, so its parts are placed by hand. The scroll area goes first
// because viewportHeight() is read from it. The title is set again with the same text, since the
// new width may change whether it fits.
void ReaderFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_topBar->setGeometry(0, topInset(), width(), kBarHeight);
    const int tall = std::max(0, int(viewportHeight()));
    if (m_loading) m_loading->setMinimumHeight(tall);
    if (m_failure) m_failure->setMinimumHeight(tall);
    setTitle(m_title->text());
    placeOverlays();
}

void ReaderFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tap layer takes the keys as soon as the reader shows.
    setFocus(Qt::OtherFocusReason);
}

// `shown` runs from 0, with both buttons wholly beyond their edges, to 1, with both flush against
// them. `out` is the distance still hidden: the previous button moves left by it and the next one
// right. The progress is kept before easing, so a reversed slide can start from it. At 0, or
// without a shown chapter, the buttons are hidden and take no clicks.
void ReaderFrame::placeSideButtons(double shown) {
    static const QEasingCurve ease = standardEase();
    m_sideShown = shown;
    const bool present = m_session->loadState() == ReaderLoadState::Shown && shown > 0;
    const int y = (height() - kSideButton) / 2;
    const int out = int(std::lround(kSideButton * (1 - ease.valueForProgress(shown))));
    m_previous->move(-out, y);
    m_next->move(width() - kSideButton + out, y);
    m_previous->setVisible(present);
    m_next->setVisible(present);
    m_previous->raise();
    m_next->raise();
}

// The bar is raised after the buttons, which raise themselves, so it stays on top where they
// overlap.
void ReaderFrame::placeOverlays() {
    placeSideButtons(m_sideShown);
    m_topBar->raise();
}

// The mark follows the pull for up to 80 pixels; 200 places it as 80 does. At the top its lower
// edge sits `reach` below the content's start. At the bottom its upper edge sits `reach` above the
// page's end, so a pull of 30 shows 30 of its 46 pixels.
void ReaderFrame::showPull(int distance) {
    m_pull->setVisible(distance > 0);
    if (distance <= 0) return;
    const bool top = m_drag->pullEdge() == toolkit::DragScroller::Edge::Start;
    const int reach = std::min(distance, 80);
    const int y = top ? kContentTop + topInset() + reach - m_pull->height() : height() - reach;
    m_pull->move((width() - m_pull->width()) / 2, y);
    m_pull->raise();
}

}  // namespace quenlo::pages::reader
