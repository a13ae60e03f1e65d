#include "pages/player/video_player_page.h"

#include "app/detached_task.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/player/info_sheet.h"
#include "pages/player/player_sheet.h"
#include "pages/player/skip_panel.h"
#include "pages/player/track_panel.h"
#include "platform/desktop/desktop_window_control.h"
#include "toolkit/animation.h"
#include "toolkit/gesture_recognizer.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/popup_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quenlo::pages::player {

using toolkit::IconRole;

namespace {

const QColor kButtonColour(255, 255, 255, 230);
constexpr qint64 kLongPressMs = 500;
constexpr qint64 kControlsFadeMs = 400;
// A wheel notch changes the system volume by this much (of 1).
constexpr double kWheelVolumeStep = 0.05;

// The page's brightness: black over the picture by what the brightness lacks.
class DimmingLayer : public QWidget {
public:
    DimmingLayer(toolkit::ValueNotifier<double>& brightness, QWidget* parent)
        : QWidget(parent), m_brightness(brightness) {
        setObjectName(QStringLiteral("dimming"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&brightness, &toolkit::ChangeNotifier::changed, this, [this] { update(); });
    }
    int alpha() const { return int(std::lround((1.0 - m_brightness.value()) * kDarkest)); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (alpha() > 0) QPainter(this).fillRect(rect(), QColor(0, 0, 0, alpha()));
    }

private:
    // At brightness 0 the picture is still faintly seen.
    static constexpr double kDarkest = 230;
    toolkit::ValueNotifier<double>& m_brightness;
};

// One entry of the line menu: a centred row of a check mark (seen only on the line being played)
// and the line's name, 30 high. A press picks the line and closes the menu.
class LineMenuRow : public QWidget {
public:
    LineMenuRow(QAction* action, bool selected, QMenu* menu) : QWidget(menu), m_action(action) {
        setObjectName(QStringLiteral("lineMenuRow"));
        setFixedHeight(30);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->addStretch(1);
        QLabel* mark =
            toolkit::makeGlyphLabel(toolkit::iconFor(IconRole::ChosenMark), 20, {}, this);
        mark->setObjectName(QStringLiteral("lineMark"));
        // The menu's style sheet rules its children's colours: the mark's goes the same way.
        if (!selected) mark->setStyleSheet(QStringLiteral("color:transparent;"));
        row->addWidget(mark);
        row->addSpacing(4);
        row->addWidget(new QLabel(action->text(), this));
        row->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) return;
        QPointer<QMenu> menu = qobject_cast<QMenu*>(parentWidget());
        m_action->trigger();
        if (menu) menu->close();
    }

private:
    QAction* m_action;
};

QToolButton* iconButton(QWidget* parent, const char* name, IconRole role, int size) {
    QToolButton* button = toolkit::makeGlyphButton(role, size, parent);
    button->setObjectName(QLatin1String(name));
    // Tab reaches the control; a click leaves the keyboard where it was (with the player).
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: rgba(255,255,255,230); "
                       "background: transparent; border: none; }"));
    return button;
}

QLabel* whiteLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// A bar with a black gradient towards the page edge it is pinned to.
class GradientBar : public QWidget {
public:
    GradientBar(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient g(0, 0, 0, height());
        const QColor dark(0, 0, 0, 222);
        g.setColorAt(m_top ? 0 : 1, dark);
        g.setColorAt(m_top ? 1 : 0, Qt::transparent);
        painter.fillRect(rect(), g);
    }

private:
    bool m_top;
};

// The layer that holds the bars: transparent, so presses outside the bars reach the page.
class ControlOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
            e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::MouseMove) {
            e->ignore();
            return false;
        }
        return QWidget::event(e);
    }
};

// The loading and buffering display: a white ring turning in a black54 box, over the picture's
// centre; it takes no mouse. It turns only while shown.
class LoadingSpinner : public QWidget {
public:
    explicit LoadingSpinner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("loadingSpinner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSize, kSize);
        m_turn.setInterval(16);
        connect(&m_turn, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + kDegreesPerTick) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_turn.start(); }
    void hideEvent(QHideEvent*) override { m_turn.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawRoundedRect(rect(), 10, 10);
        QPen ring(Qt::white, 4);
        ring.setCapStyle(Qt::RoundCap);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(rect().adjusted(14, 14, -14, -14), -m_angle * 16, 270 * 16);
    }

private:
    static constexpr int kSize = 60;
    static constexpr int kDegreesPerTick = 8;
    QTimer m_turn;
    int m_angle = 0;
};

// The player page a route shows: its content, or the page inside the frame the app's root view
// puts around its pages.
VideoPlayerPage* shownPlayerPage(QWidget* content) {
    if (content == nullptr) return nullptr;
    if (auto* page = dynamic_cast<VideoPlayerPage*>(content)) return page;
    // VideoPlayerPage has no meta-object of its own: findChild<VideoPlayerPage*> would match any
    // widget.
    for (QWidget* child : content->findChildren<QWidget*>())
        if (auto* page = dynamic_cast<VideoPlayerPage*>(child)) return page;
    return nullptr;
}

IconRole fitIcon(VideoFit fit) {
    switch (fit) {
        case VideoFit::Fill:
            return IconRole::PlayerFitFill;
        case VideoFit::None:
            return IconRole::PlayerFitNone;
        case VideoFit::Contain:
            break;
    }
    return IconRole::PlayerFit;
}

QString speedLabel(double speed) {
    return QString::number(speed, 'f', 2);
}

}  // namespace

ProgressValues progressValues(std::int64_t positionMs, std::int64_t bufferMs,
                              std::int64_t durationMs) {
    if (durationMs <= 0) return {1, 0, 0};
    // Both values stay inside the range: a negative or overlong buffered position from the engine
    // must never reach the slider.
    return {durationMs, std::clamp<std::int64_t>(positionMs, 0, durationMs),
            std::clamp<std::int64_t>(bufferMs, 0, durationMs)};
}

int controlUnit(QSize page, bool desktop) {
    const int shorter = std::min(page.width(), page.height());
    return std::clamp(shorter / (desktop ? 30 : 15), 18, 24);
}

// The progress bar: the buffered part and the played part over the track, a round thumb; a press
// or drag moves the shown position and the release seeks there.
class ProgressSlider : public QWidget {
public:
    ProgressSlider(VideoPlayerSession& session, QWidget* parent)
        : QWidget(parent), m_session(session) {
        setObjectName(QStringLiteral("progress"));
        setMinimumHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    ProgressValues values() const {
        return progressValues(m_session.shownPositionMs(), m_session.bufferMs.value(),
                              m_session.durationMs.value());
    }
    // The value under an x position of the slider.
    std::int64_t valueAt(double x) const {
        const double track = std::max(1.0, double(width() - 2 * kInset));
        const double t = std::clamp((x - kInset) / track, 0.0, 1.0);
        return std::int64_t(t * double(values().max));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ProgressValues v = values();
        const double track = width() - 2 * kInset;
        const double y = height() / 2.0;
        const auto at = [&](std::int64_t value) {
            return kInset + track * double(value) / double(v.max);
        };
        const double h = 4;
        painter.fillRect(QRectF(kInset, y - h / 2, track, h), QColor(255, 255, 255, 153));
        painter.fillRect(QRectF(kInset, y - h / 2, at(v.buffer) - kInset, h),
                         QColor(255, 255, 255, 179));
        painter.fillRect(QRectF(kInset, y - h / 2, at(v.value) - kInset, h), Qt::white);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(at(v.value), y), 5, 5);
    }
    void mousePressEvent(QMouseEvent* e) override { moveTo(e->position().x()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) moveTo(e->position().x());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!m_session.isDragging()) return;
        m_session.setDragging(false);
        app::runDetached(
            m_session.player()->seek(std::chrono::milliseconds(m_session.positionMs.value())),
            QStringLiteral("player page: seek"));
    }

private:
    static constexpr int kInset = 8;
    void moveTo(double x) {
        if (m_session.durationMs.value() <= 0) return;
        m_session.keepControlsShown();
        m_session.setDragging(true);
        m_session.positionMs.setValue(valueAt(x));
    }
    VideoPlayerSession& m_session;
};

VideoPlayerPage::VideoPlayerPage(VideoPlayerInputs inputs, platform::DesktopWindowControl* window,
                                 QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_window(window) {
    setObjectName(QStringLiteral("videoPlayerPage"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);

    // The embedded page binds the player to its video output; the copy finds the same output.
    if (!m_inputs.fullScreenCopy && m_inputs.videoOutputs) {
        m_outputHost = std::make_unique<quenlo::player::VideoControllerHost>();
        quenlo::player::initVideoControllerHost(*m_outputHost, *m_inputs.player,
                                                m_inputs.videoOutputs);
    }
    if (!m_inputs.systemVolume)
        m_inputs.systemVolume = std::make_shared<SystemVolume>(m_inputs.player);
    m_session = std::make_unique<VideoPlayerSession>(m_inputs);
    m_picture = new VideoPicture(m_inputs.player, *m_inputs.holder, m_inputs.videoOutputs,
                                 m_inputs.wakeLock, this);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dimming = new DimmingLayer(m_session->brightness, this);
    followGestures();
    m_longPress = std::make_unique<toolkit::FrameTimer>(
        m_inputs.frames ? *m_inputs.frames : toolkit::FrameScheduler::shared());
    buildControls();
    m_session->start();
    // Minimised or hidden by the system, the page pauses its player; it resumes it on return.
    m_lifecycle = std::make_unique<toolkit::AppLifecycleObserver>(
        this, [this] { m_session->applicationPaused(); },
        [this] { m_session->applicationResumed(); });
    setFocus();
    qApp->installEventFilter(this);
}

VideoPlayerPage::~VideoPlayerPage() {
    // The session's subscriptions and timers go before the widgets that show them; nothing tells
    // the session of the application's state after that.
    m_lifecycle.reset();
    m_session.reset();
}

void VideoPlayerPage::buildControls() {
    const bool desktop = m_session->isDesktop();
    const PlayerPageHolder& h = *m_inputs.holder;
    const int icon = m_unit;
    m_controls = new ControlOverlay(this);
    m_controls->setObjectName(QStringLiteral("controls"));

    m_topBar = new GradientBar(true, m_controls);
    auto* top = new QHBoxLayout(m_topBar);
    auto* backButton = iconButton(m_topBar, "back", IconRole::PlayerBack, icon);
    connect(backButton, &QToolButton::clicked, this, [this] { back(); });
    m_title = whiteLabel(m_topBar, "title");
    m_lineSwitch = iconButton(m_topBar, "lineSwitch", IconRole::PlayerLineSwitch, icon);
    m_lineSwitch->setToolTip(
        app::lookupUiText(QStringLiteral("切换"), QStringLiteral("switchFlag")));
    connect(m_lineSwitch, &QToolButton::clicked, this, [this] { openLineMenu(); });
    m_clock = whiteLabel(m_topBar, "clock");
    auto* pagePanel = iconButton(m_topBar, "pagePanel", IconRole::PlayerPagePanel, icon);
    connect(pagePanel, &QToolButton::clicked, this, [this] { openInfoSheet(); });
    top->addWidget(backButton);
    top->addWidget(m_title, 1);
    top->addStretch(0);  // holds the rest to the right while the title is hidden
    top->addWidget(m_lineSwitch);
    m_lineName = whiteLabel(m_topBar, "lineName");
    top->addWidget(m_lineName);
    top->addWidget(m_clock);
    top->addWidget(pagePanel);

    m_bottomBar = new GradientBar(false, m_controls);
    auto* bottom = new QVBoxLayout(m_bottomBar);
    // The play row: the first line of the bottom bar in portrait, centred on the page in
    // landscape (placed by layoutControls).
    m_playRow = new QWidget(m_bottomBar);
    m_playRow->setObjectName(QStringLiteral("playRow"));
    auto* playRow = new QHBoxLayout(m_playRow);
    playRow->setContentsMargins(0, 0, 0, 0);
    m_seekBack = iconButton(m_playRow, "seekBack", IconRole::PlayerSeekBack, icon);
    m_playPause = iconButton(m_playRow, "playPause", IconRole::PlayerPlay, icon * 3 / 2);
    m_seekForward = iconButton(m_playRow, "seekForward", IconRole::PlayerSeekForward, icon);
    for (QToolButton* button : {m_seekBack, m_seekForward}) {
        const int direction = button == m_seekForward ? 1 : -1;
        // A tap steps once the double-click time has passed without a second press: a double
        // click turns the speed-up on or off and does not also seek.
        toolkit::FrameTimer* pending = pendingStep(button);
        watchPress(
            button,
            [this, button, pending, direction] {
                // The click that ends a double click (its second press) is no tap.
                if (std::exchange(m_doubleClicked, nullptr) == button &&
                    m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval())
                    return;
                // A second press within the double-click time that came without a double click
                // (Return twice on the focused button) turns the speed-up on or off too.
                if (pending->isActive()) {
                    pending->stop();
                    m_session->toggleSeekSpeedUp();
                    return;
                }
                pending->start(QApplication::doubleClickInterval(),
                               [this, direction] { m_session->stepSeek(direction > 0); });
            },
            [this, direction] { m_session->startHold(direction); },
            [this] { m_session->stopHold(); });
    }
    connect(m_playPause, &QToolButton::clicked, this, [this] { m_session->togglePlay(); });
    playRow->addStretch();
    playRow->addWidget(m_seekBack);
    playRow->addSpacing(icon);
    playRow->addWidget(m_playPause);
    playRow->addSpacing(icon);
    playRow->addWidget(m_seekForward);
    playRow->addStretch();
    m_landscapeTitle = whiteLabel(m_bottomBar, "landscapeTitle");
    bottom->addWidget(m_playRow);
    bottom->addWidget(m_landscapeTitle);

    auto* progressRow = new QHBoxLayout;
    m_positionText = whiteLabel(m_bottomBar, "positionText");
    m_durationText = whiteLabel(m_bottomBar, "durationText");
    // Both time texts take the width of the widest time, so the row stays put as digits change.
    for (QLabel* time : {m_positionText, m_durationText})
        time->setMinimumWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("99:99:99:9")));
    m_positionText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_durationText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider = new ProgressSlider(*m_session, m_bottomBar);
    progressRow->addWidget(m_positionText);
    progressRow->addWidget(m_slider, 1);
    progressRow->addWidget(m_durationText);
    bottom->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    auto* replay = iconButton(m_bottomBar, "replay", IconRole::PlayerReplay, icon);
    connect(replay, &QToolButton::clicked, this, [this] { m_session->replay(); });
    m_previous = iconButton(m_bottomBar, "previous", IconRole::PlayerPrevious, icon);
    connect(m_previous, &QToolButton::clicked, this, [this] { m_session->playPrevious(); });
    m_next = iconButton(m_bottomBar, "next", IconRole::PlayerNext, icon);
    connect(m_next, &QToolButton::clicked, this, [this] { m_session->playNext(); });
    m_fit = iconButton(m_bottomBar, "fit", fitIcon(h.fit.value()), icon);
    connect(m_fit, &QToolButton::clicked, this, [this] {
        m_session->cycleFit(true);
        m_session->keepControlsShown();
    });
    m_speed = iconButton(m_bottomBar, "speed", IconRole::PlayerSpeed, icon);
    m_speed->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A tap steps the speed; a long press goes back to 1.00.
    watchPress(
        m_speed,
        [this] {
            m_session->cycleSpeed(true);
            m_session->keepControlsShown();
        },
        [this] {
            m_session->cycleSpeed(true, true);
            m_session->keepControlsShown();
        },
        {});
    auto* tracks = iconButton(m_bottomBar, "tracks", IconRole::PlayerTracks, icon);
    auto* skip = iconButton(m_bottomBar, "skip", IconRole::PlayerSkipPanel, icon);
    auto* info = iconButton(m_bottomBar, "info", IconRole::PlayerInfo, icon);
    connect(tracks, &QToolButton::clicked, this, [this] { openTrackPanel(); });
    connect(skip, &QToolButton::clicked, this, [this] { openSkipPanel(); });
    connect(info, &QToolButton::clicked, this, [this] { openInfoSheet(); });
    // A double click on either seek button turns the seek speed-up on or off.
    m_seekBack->installEventFilter(this);
    m_seekForward->installEventFilter(this);
    buttons->addWidget(replay);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch();
    for (QToolButton* b : {m_fit, m_speed, tracks, skip, info}) buttons->addWidget(b);
    const bool vod = h.kind() == PlayerPageKind::Vod;
    if (vod || desktop) {
        m_fullScreen = iconButton(
            m_bottomBar, "fullScreen",
            m_inputs.fullScreenCopy ? IconRole::PlayerLeaveFullScreen : IconRole::PlayerFullScreen,
            icon);
        connect(m_fullScreen, &QToolButton::clicked, this,
                [this] { toggleFullScreen(m_inputs.keepWindow); });
        if (vod && desktop && !m_inputs.fullScreenCopy) {
            m_keepWindowFullScreen = iconButton(m_bottomBar, "fullScreenInWindow",
                                                IconRole::PlayerFullScreenInWindow, icon);
            connect(m_keepWindowFullScreen, &QToolButton::clicked, this,
                    [this] { toggleFullScreen(true); });
            buttons->addWidget(m_keepWindowFullScreen);
        }
        buttons->addWidget(m_fullScreen);
    }
    bottom->addLayout(buttons);

    m_message = whiteLabel(this, "message");
    m_toast = whiteLabel(this, "toast");
    for (QLabel* line : {m_message, m_toast}) {
        line->setAlignment(Qt::AlignCenter);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setStyleSheet(
            QStringLiteral("color: white; background: rgba(0,0,0,138); border-radius: 10px; "
                           "padding: 4px 10px;"));
    }
    const auto followLine = [this](TimedTextLine& line, QLabel* label) {
        const auto refresh = [this, &line, label] {
            label->setText(line.text.value());
            label->setVisible(!line.text.value().isEmpty() && line.opacity.value() > 0);
            layoutControls();
        };
        connect(&line.text, &toolkit::ChangeNotifier::changed, label, refresh);
        connect(&line.opacity, &toolkit::ChangeNotifier::changed, label, refresh);
        refresh();
    };
    followLine(m_session->message, m_message);
    followLine(m_session->toast, m_toast);

    m_levels = whiteLabel(this, "levels");
    m_levels->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_levels->setStyleSheet(m_toast->styleSheet());
    m_levels->hide();
    connect(&m_session->levelOverlay, &toolkit::ChangeNotifier::changed, this, [this] {
        const LevelOverlay& levels = m_session->levelOverlay.value();
        const bool brightness = levels.kind == LevelOverlay::Kind::Brightness;
        const toolkit::IconGlyph glyph =
            toolkit::iconFor(brightness ? IconRole::PlayerBrightness : IconRole::PlayerVolume);
        const double value = brightness ? levels.brightness : levels.volume;
        m_levels->setText(QStringLiteral("<span style=\"font-family:%1\">%2</span> %3%")
                              .arg(glyph.family, toolkit::glyphText(glyph))
                              .arg(std::lround(value * 100)));
        m_levels->setVisible(levels.visible);
        layoutControls();
    });

    m_spinner = new LoadingSpinner(this);
    m_spinner->hide();
    const auto refreshSpinner = [this] {
        m_spinner->setVisible(m_session->loading.value() || m_session->buffering.value());
    };
    connect(&m_session->loading, &toolkit::ChangeNotifier::changed, this, refreshSpinner);
    connect(&m_session->buffering, &toolkit::ChangeNotifier::changed, this, refreshSpinner);
    refreshSpinner();

    m_lock = iconButton(this, "lock", IconRole::PlayerUnlocked, icon);
    m_lock->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,138); "
                       "border: none; border-radius: 6px; padding: 4px; }"));
    // Locked, the player answers nothing but this button: the control layer goes at once (none
    // of its buttons can be pressed), and taps, hovering, drags and keys change nothing.
    connect(m_lock, &QToolButton::clicked, this, [this] {
        PlayerPageHolder& h = *m_inputs.holder;
        h.gesturesLocked.setValue(!h.gesturesLocked.value());
        if (h.gesturesLocked.value())
            m_session->hideControls();
        else
            m_session->keepControlsShown();
    });
    const auto refreshLock = [this] {
        const bool locked = m_inputs.holder->gesturesLocked.value();
        toolkit::setButtonGlyph(m_lock, locked ? IconRole::PlayerLocked : IconRole::PlayerUnlocked,
                                m_unit);
        const bool shown = locked || m_session->controlsVisible.value();
        if (!shown && m_lock->hasFocus()) setFocus(Qt::OtherFocusReason);
        m_lock->setVisible(shown);
    };
    connect(&m_inputs.holder->gesturesLocked, &toolkit::ChangeNotifier::changed, this, refreshLock);
    connect(&m_session->controlsVisible, &toolkit::ChangeNotifier::changed, this, refreshLock);
    refreshLock();

    VideoPlayerSession& s = *m_session;
    const auto on = [this](toolkit::ChangeNotifier& n, auto slot) {
        connect(&n, &toolkit::ChangeNotifier::changed, this, slot);
    };
    // The controls fade in and out over 400 ms; hidden, they take no presses.
    auto* opacity = new QGraphicsOpacityEffect(m_controls);
    opacity->setOpacity(0.0);
    m_controls->setGraphicsEffect(opacity);
    m_controlsFade = new toolkit::TimedAnimation(
        m_inputs.frames ? *m_inputs.frames : toolkit::FrameScheduler::shared(), kControlsFadeMs,
        QEasingCurve::InOutQuad, this);
    connect(m_controlsFade, &toolkit::FrameAnimation::progressed, this, [this, opacity](double t) {
        const double from = m_fadeFrom;
        const double to = m_session->controlsVisible.value() ? 1.0 : 0.0;
        opacity->setOpacity(from + (to - from) * t);
    });
    connect(m_controlsFade, &toolkit::FrameAnimation::finished, this, [this] {
        if (m_session->controlsVisible.value()) return;
        // A control that Tab reached gives the keyboard back to the player as the controls go
        // (hidden, it would pass the focus on to whatever follows the page).
        if (QWidget* focused = focusWidget();
            focused != nullptr && m_controls->isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
        m_controls->setVisible(false);
    });
    on(s.controlsVisible, [this, opacity] {
        const bool shown = m_session->controlsVisible.value();
        if (shown) m_controls->setVisible(true);
        m_fadeFrom = opacity->opacity();
        m_controlsFade->start();
        setCursor(shown ? Qt::ArrowCursor : Qt::BlankCursor);
    });
    on(s.playing, [this] { refreshPlayState(); });
    for (toolkit::ChangeNotifier* n : std::initializer_list<toolkit::ChangeNotifier*>{
             &s.positionMs, &s.durationMs, &s.bufferMs, &s.seekPreviewMs, &s.seekPreviewActive})
        on(*n, [this] { refreshProgress(); });
    on(s.speed, [this] { refreshButtons(); });
    on(s.clockText, [this] { m_clock->setText(m_session->clockText.value()); });
    PlayerPageHolder& holder = *m_inputs.holder;
    on(holder.hasNext, [this] { refreshButtons(); });
    on(holder.hasPrevious, [this] { refreshButtons(); });
    on(holder.seekSpeedUp, [this] { refreshSeekFaces(); });
    on(holder.currentItem, [this] {
        refreshTitle();
        takeFocus();
    });
    on(holder.fit,
       [this] { toolkit::setButtonGlyph(m_fit, fitIcon(m_inputs.holder->fit.value()), m_unit); });
    on(holder.videoItem, [this] { refreshTitle(); });
    on(holder.urls, [this] { refreshLineSwitch(); });
    on(holder.selectedLine, [this] { refreshLineSwitch(); });

    m_controls->setVisible(false);
    refreshPlayState();
    refreshProgress();
    refreshButtons();
    refreshSeekFaces();
    refreshTitle();
    refreshLineSwitch();
}

void VideoPlayerPage::refreshPlayState() {
    toolkit::setButtonGlyph(
        m_playPause, m_session->playing.value() ? IconRole::PlayerPause : IconRole::PlayerPlay,
        m_unit * 3 / 2);
}

void VideoPlayerPage::refreshProgress() {
    const VideoPlayerSession& s = *m_session;
    const ProgressValues v =
        progressValues(s.shownPositionMs(), s.bufferMs.value(), s.durationMs.value());
    m_positionText->setText(formatPlayTime(v.value * 1000));
    m_durationText->setText(formatPlayTime(s.durationMs.value() * 1000));
    m_slider->update();
}

void VideoPlayerPage::refreshButtons() {
    m_previous->setVisible(m_inputs.holder->hasPrevious.value());
    m_next->setVisible(m_inputs.holder->hasNext.value());
    m_speed->setText(speedLabel(m_session->speed.value()));
    m_speed->setFont(font());
}

void VideoPlayerPage::refreshSeekFaces() {
    const bool fast = m_inputs.holder->seekSpeedUp.value();
    toolkit::setButtonGlyph(m_seekBack,
                            fast ? IconRole::PlayerSeekBackFast : IconRole::PlayerSeekBack, m_unit);
    toolkit::setButtonGlyph(m_seekForward,
                            fast ? IconRole::PlayerSeekForwardFast : IconRole::PlayerSeekForward,
                            m_unit);
}

void VideoPlayerPage::refreshTitle() {
    // The video-site page: the video's name and the episode's; the drive page: the file's name.
    QStringList parts;
    if (m_inputs.holder->kind() == PlayerPageKind::Vod)
        parts << itemText(m_inputs.holder->videoItem.value(), "vod_name");
    parts << itemText(m_inputs.holder->currentItem.value(), "name");
    parts.removeAll(QString());
    m_title->setText(parts.join(QLatin1Char(' ')));
    m_landscapeTitle->setText(m_title->text());
}

void VideoPlayerPage::refreshLineSwitch() {
    const base::ValueMap& urls = m_inputs.holder->urls.value();
    m_lineSwitch->setVisible(urls.size() > 1);
    m_lineName->setVisible(urls.size() > 1);
    m_lineName->setText(m_inputs.holder->selectedLine.value());
}

void VideoPlayerPage::openLineMenu() {
    m_session->keepControlsShown();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("lineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Closed without a choice, the menu leaves the controls shown without their auto-hide. A
    // choice runs right after the menu hides, so the check waits for the next turn of the loop.
    auto chosen = std::make_shared<bool>(false);
    connect(menu, &QMenu::aboutToHide, this, [this, chosen] {
        QTimer::singleShot(0, this, [this, chosen] {
            if (!*chosen) m_session->cancelControlsHide();
        });
    });
    int index = 0;
    for (const auto& [name, address] : m_inputs.holder->urls.value()) {
        auto* action = new QWidgetAction(menu);
        action->setText(name);
        action->setCheckable(true);
        action->setChecked(name == m_inputs.holder->selectedLine.value());
        action->setDefaultWidget(new LineMenuRow(action, action->isChecked(), menu));
        menu->addAction(action);
        connect(action, &QAction::triggered, this, [this, index, chosen] {
            *chosen = true;
            m_session->keepControlsShown();
            m_session->switchLine(index);
        });
        ++index;
    }
    // Above the button: one 30-pixel item per line inside 8 pixels of padding, its bottom 4
    // pixels over the button's top.
    const int lines = index;
    toolkit::popupMenuFrom(*menu, *m_lineSwitch,
                           {.offset = {0, -30 * lines - 20}, .itemHeight = 30, .padding = 8});
}

void VideoPlayerPage::watchPress(QToolButton* button, std::function<void()> onClick,
                                 std::function<void()> onLongPress,
                                 std::function<void()> onLongPressEnd) {
    connect(button, &QToolButton::pressed, this, [this, onLongPress] {
        m_longPress->start(kLongPressMs, [this, onLongPress] {
            m_longPressed = true;
            onLongPress();
        });
    });
    // The release ends a long press (also when the pointer left the button); the click that
    // follows it is then no tap.
    connect(button, &QToolButton::released, this, [this, onLongPressEnd] {
        m_longPress->stop();
        m_afterLongPress = std::exchange(m_longPressed, false);
        if (m_afterLongPress && onLongPressEnd) onLongPressEnd();
    });
    connect(button, &QToolButton::clicked, this, [this, onClick] {
        if (!std::exchange(m_afterLongPress, false)) onClick();
    });
}

bool VideoPlayerPage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_seekBack || watched == m_seekForward) &&
        event->type() == QEvent::MouseButtonDblClick) {
        // The tap's step waits: the double click replaces it.
        pendingStep(static_cast<QWidget*>(watched))->stop();
        m_doubleClicked = static_cast<QWidget*>(watched);
        m_sinceDoubleClick.start();
        m_session->toggleSeekSpeedUp();
        return true;
    }
    if (event->type() == QEvent::KeyPress && ownsKeyboardAt(watched)) {
        // Tab from the player or one of its controls shows the controls first, so that the
        // focus can go to them; any key on a control keeps them shown.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || watched != this)
            m_session->keepControlsShown();
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // A player key given to a button of the same window (the episode just clicked, say) is
        // the player's: the button is not activated again by Space, and the player answers.
        // Space and the arrows are the player's even while it cannot act on them (no picture
        // yet): a button never takes them.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const bool playerKey = handlesKey(key->key()) || key->key() == Qt::Key_Space ||
                               key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // A control of the page that Tab reached keeps the focus (Return presses it); a button
        // elsewhere in the window gives it to the player.
        const bool ownControl = ownsKeyboardAt(button);
        const bool otherButton = button != nullptr && !isAncestorOf(button) &&
                                 button->window() == window() && isVisible() && !m_fullScreenOpen;
        if ((ownControl || otherButton) && playerKey && key->modifiers() == Qt::NoModifier) {
            if (otherButton) setFocus(Qt::OtherFocusReason);
            if (!handlesKey(key->key())) return true;
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(key);
            else
                keyReleaseEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

toolkit::FrameTimer* VideoPlayerPage::pendingStep(QWidget* seekButton) {
    auto& timer = m_pendingSteps[seekButton == m_seekForward ? 1 : 0];
    if (!timer)
        timer = std::make_unique<toolkit::FrameTimer>(
            m_inputs.frames ? *m_inputs.frames : toolkit::FrameScheduler::shared());
    return timer.get();
}

bool VideoPlayerPage::ownsKeyboardAt(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !isVisible() || (m_fullScreenOpen && m_copy)) return false;
    if (widget == this) return true;
    return (m_controls->isAncestorOf(widget) || widget == m_lock) && widget->hasFocus();
}

void VideoPlayerPage::takeFocus() {
    // The embedded page leaves the keys to its full-screen copy while that is open, and a page
    // to the panel open over it (the next episode starts under it).
    if (m_fullScreenOpen && m_copy) return;
    if (m_sheet && m_sheet->isVisible()) return;
    setFocus(Qt::OtherFocusReason);
}

void VideoPlayerPage::openSheet(QWidget* content) {
    if (m_sheet) m_sheet->close();
    // Opened from a control that Tab reached, the sheet takes the keyboard and, closed, gives it
    // back to that control; opened by a click, it gives it back to the player.
    QPointer<QWidget> opener = focusWidget();
    if (opener == this || !ownsKeyboardAt(opener)) opener = nullptr;
    m_session->hideControls();
    m_sheet = new PlayerSheet(content, this, opener != nullptr);
    m_sheet->setOnClosed([this, opener] {
        if (!opener) {
            setFocus(Qt::OtherFocusReason);
            return;
        }
        m_session->keepControlsShown();
        opener->setFocus(Qt::TabFocusReason);
    });
}

void VideoPlayerPage::openTrackPanel() {
    const QScreen* screen = this->screen();
    openSheet(new TrackPanel(*m_session, screen ? screen->size() : size()));
}

void VideoPlayerPage::openSkipPanel() {
    openSheet(new SkipPanel(*m_session));
}

void VideoPlayerPage::openInfoSheet() {
    openSheet(new InfoSheet(*m_session));
}

void VideoPlayerPage::layoutControls() {
    if (!m_controls || !m_lock || !m_levels || !m_spinner) return;
    m_controls->setGeometry(rect());
    const int topHeight = m_topBar->sizeHint().height();
    m_topBar->setGeometry(0, 0, width(), topHeight);
    // Portrait: the title in the top bar and the play row as the bottom bar's first line;
    // landscape: the title heads the bottom bar and the play row stands in the page's middle.
    const bool portrait = width() <= height();
    m_title->setVisible(portrait);
    m_landscapeTitle->setVisible(!portrait);
    auto* bottom = static_cast<QBoxLayout*>(m_bottomBar->layout());
    if (portrait && m_playRow->parentWidget() != m_bottomBar) {
        m_playRow->setParent(m_bottomBar);
        bottom->insertWidget(0, m_playRow);
        m_playRow->show();
    } else if (!portrait && m_playRow->parentWidget() != m_controls) {
        bottom->removeWidget(m_playRow);
        m_playRow->setParent(m_controls);
        m_playRow->show();
    }
    const int bottomHeight = m_bottomBar->sizeHint().height();
    m_bottomBar->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    if (!portrait) {
        const QSize row = m_playRow->sizeHint();
        m_playRow->setGeometry((width() - row.width()) / 2, (height() - row.height()) / 2,
                               row.width(), row.height());
        m_playRow->raise();
    }
    const int padding = m_unit / 2;
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->raise();
    // An open panel stays over the loading ring.
    if (m_sheet) m_spinner->stackUnder(m_sheet);
    m_lock->adjustSize();
    m_lock->move(width() - m_lock->width() - padding, (height() - m_lock->height()) / 2);
    m_lock->raise();
    m_levels->adjustSize();
    m_levels->move((width() - m_levels->width()) / 2, padding + topHeight);
    m_levels->raise();
    for (QLabel* line : {m_message, m_toast}) {
        line->adjustSize();
        const int y = line == m_message ? padding : padding + topHeight;
        line->move((width() - line->width()) / 2, y);
        line->raise();
    }
}

void VideoPlayerPage::resizeEvent(QResizeEvent*) {
    m_unit = controlUnit(size(), m_session->isDesktop());
    m_picture->setGeometry(rect());
    m_dimming->setGeometry(rect());
    layoutControls();
}

void VideoPlayerPage::back() {
    if (m_inputs.fullScreenCopy ||
        (m_inputs.holder->kind() == PlayerPageKind::Pan && m_fullScreenOpen)) {
        toggleFullScreen(m_inputs.keepWindow);
        return;
    }
    if (auto* navigator = toolkit::Navigator::of(this)) navigator->maybePop();
}

void VideoPlayerPage::toggleFullScreen(bool keepWindow) {
    // The drive page has no copy: full screen is the window's own state.
    if (m_inputs.holder->kind() == PlayerPageKind::Pan) {
        m_fullScreenOpen = !m_fullScreenOpen;
        if (m_session->isDesktop() && m_window) m_window->setFullScreen(m_fullScreenOpen);
        toolkit::setButtonGlyph(
            m_fullScreen,
            m_fullScreenOpen ? IconRole::PlayerLeaveFullScreen : IconRole::PlayerFullScreen,
            m_unit);
        return;
    }
    const bool entering = !m_inputs.fullScreenCopy;
    if (entering) {
        auto* navigator = toolkit::Navigator::of(this);
        if (navigator == nullptr || m_fullScreenOpen) return;
        VideoPlayerInputs copyInputs = m_inputs;
        copyInputs.fullScreenCopy = true;
        copyInputs.keepWindow = keepWindow;
        // The copy is a named route, so that the app's route table builds it with the window.
        toolkit::Route* route = navigator->pushNamed(
            QString::fromLatin1(kFullScreenRoute.data(), qsizetype(kFullScreenRoute.size())),
            std::any(copyInputs));
        m_copy = route ? shownPlayerPage(route->content()) : nullptr;
        if (!m_copy) {
            // No player page for the route (a route table without it): nothing is left over
            // the page.
            base::logError(QStringLiteral("player page: no full-screen page"));
            if (route) navigator->pop();
            return;
        }
        m_fullScreenOpen = true;
        // The copy goes on at the page's speed, and the page at the speed the copy was left at.
        VideoPlayerSession& copied = m_copy->session();
        copied.speed.setValue(m_session->speed.value());
        connect(&copied.speed, &toolkit::ChangeNotifier::changed, this,
                [this, &copied] { m_session->speed.setValue(copied.speed.value()); });
        QPointer<VideoPlayerPage> self(this);
        route->setOnPopped([self](const std::any&) {
            if (!self) return;
            self->m_fullScreenOpen = false;
            // The keys come back to the page from the copy that had them.
            if (self->isVisible()) self->takeFocus();
        });
        m_copy->setFocus();
    } else if (auto* navigator = toolkit::Navigator::of(this)) {
        navigator->pop();
    }
    if (m_session->isDesktop() && !keepWindow && m_window) m_window->setFullScreen(entering);
}

bool VideoPlayerPage::handlesKey(int key) const {
    switch (key) {
        case Qt::Key_F:
        case Qt::Key_M:
            return m_session->isDesktop();
        case Qt::Key_Escape:
            return m_inputs.fullScreenCopy ||
                   (m_inputs.holder->kind() == PlayerPageKind::Pan && m_fullScreenOpen);
        case Qt::Key_Space:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return !m_session->videoSize.value().isEmpty();
        default:
            return false;
    }
}

void VideoPlayerPage::keyPressEvent(QKeyEvent* event) {
    if (!handlesKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) return;
    m_keysDown.insert(event->key());
    if (m_inputs.holder->gesturesLocked.value()) return;
    if (event->key() == Qt::Key_Left) m_session->startHold(-1);
    if (event->key() == Qt::Key_Right) m_session->startHold(1);
}

void VideoPlayerPage::keyReleaseEvent(QKeyEvent* event) {
    if (!handlesKey(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // A held key repeats as release and press pairs: only the real release ends a hold. A hold
    // begun before the lock still ends with its key.
    if (event->isAutoRepeat()) return;
    // Only a key pressed here: the release of an Escape that closed a panel or a menu over the
    // page is no Escape of the page's.
    if (!m_keysDown.remove(event->key())) return;
    const bool holdKey = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (m_inputs.holder->gesturesLocked.value() && !holdKey) return;
    switch (event->key()) {
        case Qt::Key_F:
        case Qt::Key_Escape:
            toggleFullScreen(m_inputs.keepWindow);
            break;
        case Qt::Key_Space:
            m_session->togglePlay();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            m_session->stopHold();
            break;
        case Qt::Key_M:
            m_session->toggleMute();
            m_session->keepControlsShown();
            break;
        default:
            break;
    }
}

void VideoPlayerPage::followGestures() {
    auto* gestures = new toolkit::GestureRecognizer(
        this, m_inputs.frames ? *m_inputs.frames : toolkit::FrameScheduler::shared());
    // Taps count at once: a second tap within 300 ms keeps the controls shown (the session
    // tells it from the first), it neither toggles them again nor changes the full screen.
    gestures->setDoubleTapEnabled(false);
    const auto locked = [this] { return m_inputs.holder->gesturesLocked.value(); };
    connect(gestures, &toolkit::GestureRecognizer::pointerWentDown, this, [this] { setFocus(); });
    connect(gestures, &toolkit::GestureRecognizer::tapped, this, [this, locked] {
        if (!locked()) m_session->tapPicture();
    });
    connect(gestures, &toolkit::GestureRecognizer::holdStarted, this, [this, locked](QPointF at) {
        if (!locked()) m_session->startHold(at.x() >= width() / 2.0 ? 1 : -1);
    });
    connect(gestures, &toolkit::GestureRecognizer::holdEnded, this,
            [this] { m_session->stopHold(); });
    connect(gestures, &toolkit::GestureRecognizer::scaleStarted, this, [this](QPointF at) {
        m_dragStart = at;
        m_drag = Drag::Undecided;
    });
    connect(gestures, &toolkit::GestureRecognizer::scaleUpdated, this,
            [this, locked](const toolkit::ScaleUpdate& u) {
                if (u.pointerCount != 1 || locked() || m_drag == Drag::None) return;
                // The first movement decides: across seeks, up or down changes a level.
                if (m_drag == Drag::Undecided) {
                    const bool across = std::abs(u.focalDelta.x()) >= std::abs(u.focalDelta.y());
                    m_drag = across ? Drag::Seek : Drag::Level;
                    if (across)
                        m_session->beginDragSeek();
                    else
                        m_session->beginLevelDrag();
                }
                if (m_drag == Drag::Seek)
                    m_session->dragSeekBy(u.focalDelta.x(), width());
                else
                    m_session->dragLevel(m_dragStart.x(), u.focalDelta.y(), QSizeF(size()));
            });
    connect(gestures, &toolkit::GestureRecognizer::scaleEnded, this, [this] {
        if (m_drag == Drag::Seek) m_session->endDragSeek();
        m_drag = Drag::None;
    });
}

void VideoPlayerPage::mouseMoveEvent(QMouseEvent* event) {
    // Hovering on a desktop shows the controls (not while locked); presses and drags are the
    // gestures'.
    if (m_session->isDesktop() && event->buttons() == Qt::NoButton &&
        !m_inputs.holder->gesturesLocked.value())
        m_session->keepControlsShown();
}

void VideoPlayerPage::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || m_inputs.holder->gesturesLocked.value()) return;
    m_session->nudgeVolume(notches * kWheelVolumeStep);
    event->accept();
}

std::function<QWidget*(QWidget*, const std::any&)> videoPlayerPageBuilder(
    platform::DesktopWindowControl* window) {
    QPointer<platform::DesktopWindowControl> guarded(window);
    return [guarded](QWidget*, const std::any& argument) -> QWidget* {
        const auto* inputs = std::any_cast<VideoPlayerInputs>(&argument);
        if (inputs == nullptr || inputs->holder == nullptr || !inputs->player)
            throw std::invalid_argument("the player page needs its holder and player");
        return new VideoPlayerPage(*inputs, guarded.data());
    };
}

}  // namespace quenlo::pages::player
