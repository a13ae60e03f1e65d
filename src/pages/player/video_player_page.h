#pragma once

#include "pages/player/player_sheet.h"
#include "pages/player/video_picture.h"
#include "pages/player/video_player_session.h"
#include "player/video_controller.h"
#include "toolkit/app_lifecycle_observer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <string_view>

class QLabel;
class QToolButton;

namespace quenlo::toolkit {
class TimedAnimation;
}

namespace quenlo::platform {
class DesktopWindowControl;
}

namespace quenlo::pages::player {

// The shown values of the progress slider: the range 0 to the duration (1 while the duration is
// 0), the position and the buffered position both held inside it.
struct ProgressValues {
    std::int64_t max = 1;
    std::int64_t value = 0;
    std::int64_t buffer = 0;
    bool operator==(const ProgressValues&) const = default;
};
ProgressValues progressValues(std::int64_t positionMs, std::int64_t bufferMs,
                              std::int64_t durationMs);

// The size unit of the control layer: the shorter side / 15 (/ 30 on desktops), within 18 to 24.
int controlUnit(QSize page, bool desktop);

class ProgressSlider;

// The video player page: its picture with the subtitle lines, the control layer over it (top bar,
// play row, progress row and buttons; hidden 3000 ms after the last interaction while playing),
// the message and toast lines, and the keys and mouse of a desktop. It owns its session and, on
// the embedded page, the player's video output host. The video-site page opens its full-screen
// copy as a second page over the same player and holder. UI thread.
class VideoPlayerPage : public QWidget {
public:
    // `window` is the desktop's window control, whose full-screen state follows the page's
    // (unless the inputs keep the window); none: the window is left alone.
    explicit VideoPlayerPage(VideoPlayerInputs inputs,
                             platform::DesktopWindowControl* window = nullptr,
                             QWidget* parent = nullptr);
    ~VideoPlayerPage() override;

    VideoPlayerSession& session() { return *m_session; }
    VideoPicture* picture() const { return m_picture; }
    // The control layer: visible while shown or fading out.
    QWidget* controls() const { return m_controls; }
    const VideoPlayerInputs& inputs() const { return m_inputs; }

    // The video-site page opens its full-screen copy (embedded page) or closes it (on the copy);
    // the drive page turns its own full-screen state (the window's on desktops) on or off.
    void toggleFullScreen(bool keepWindow);
    // The video-site page: its copy is open; the drive page: it is in full screen.
    bool fullScreenOpen() const { return m_fullScreenOpen; }
    // The open full-screen copy, or null.
    VideoPlayerPage* fullScreenCopy() const { return m_copy; }
    // Leaves full screen on the copy, else closes the page.
    void back();

    // The panels of the control layer, each on a sheet over the page; the open sheet or null.
    void openTrackPanel();
    void openSkipPanel();
    void openInfoSheet();
    PlayerSheet* sheet() const { return m_sheet; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildControls();
    // Taps, double taps, holds and drags of the mouse and of touch over the picture.
    void followGestures();
    void layoutControls();
    void refreshPlayState();
    void refreshProgress();
    void refreshButtons();
    void refreshSeekFaces();
    void refreshTitle();
    void refreshLineSwitch();
    void openLineMenu();
    bool handlesKey(int key) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The page takes the keyboard (when its full-screen copy is not open over it).
    void takeFocus();
    // Whether the keyboard is the player's at `watched`: the page itself, or one of its
    // controls holding the focus (not while the full-screen copy has the keys).
    bool ownsKeyboardAt(QObject* watched) const;
    void openSheet(QWidget* content);

    VideoPlayerInputs m_inputs;
    QPointer<platform::DesktopWindowControl> m_window;
    std::unique_ptr<quenlo::player::VideoControllerHost> m_outputHost;
    std::unique_ptr<VideoPlayerSession> m_session;
    std::unique_ptr<toolkit::AppLifecycleObserver> m_lifecycle;
    VideoPicture* m_picture = nullptr;
    QWidget* m_controls = nullptr;
    toolkit::TimedAnimation* m_controlsFade = nullptr;
    double m_fadeFrom = 0.0;
    QWidget* m_topBar = nullptr;
    QWidget* m_bottomBar = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_landscapeTitle = nullptr;  // the title's place in landscape: the bottom bar
    QWidget* m_playRow = nullptr;
    QToolButton* m_fit = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_toast = nullptr;
    QLabel* m_positionText = nullptr;
    QLabel* m_durationText = nullptr;
    ProgressSlider* m_slider = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_seekBack = nullptr;
    QToolButton* m_seekForward = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_lineSwitch = nullptr;
    QLabel* m_lineName = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_fullScreen = nullptr;
    QToolButton* m_keepWindowFullScreen = nullptr;
    QPointer<VideoPlayerPage> m_copy;
    QPointer<PlayerSheet> m_sheet;
    bool m_fullScreenOpen = false;
    // The player keys pressed on the page and not yet released.
    QSet<int> m_keysDown;
    // A press on the picture that may become a drag seek.
    // A drag over the picture: undecided until its first movement.
    QPointF m_dragStart;
    // A button pressed for 500 ms is a long press (the seek buttons' held seek, the speed reset);
    // its release is then no click.
    void watchPress(QToolButton* button, std::function<void()> onClick,
                    std::function<void()> onLongPress, std::function<void()> onLongPressEnd);
    std::unique_ptr<toolkit::FrameTimer> m_longPress;
    // The step of a tap on the seek back (0) or forward (1) button, held for the double-click
    // time, which a double click cancels.
    toolkit::FrameTimer* pendingStep(QWidget* seekButton);
    std::unique_ptr<toolkit::FrameTimer> m_pendingSteps[2];
    QWidget* m_doubleClicked = nullptr;  // the seek button a double click was last given
    QElapsedTimer m_sinceDoubleClick;
    bool m_longPressed = false;
    bool m_afterLongPress = false;
    enum class Drag { None, Undecided, Seek, Level };
    Drag m_drag = Drag::None;
    QWidget* m_dimming = nullptr;
    QLabel* m_levels = nullptr;
    QToolButton* m_lock = nullptr;
    int m_unit = 18;
};

// The route of the video-site page's full-screen copy; its argument is the copy's
// VideoPlayerInputs. Start-up registers it with videoPlayerPageBuilder.
inline constexpr std::string_view kFullScreenRoute = "/video_player_full_screen";

// The route builder of the player page: the argument is the VideoPlayerInputs of the page, whose
// full-screen state follows `window` (none: the window is left alone). Throws
// std::invalid_argument for an argument without its holder or player.
std::function<QWidget*(QWidget* context, const std::any& argument)> videoPlayerPageBuilder(
    platform::DesktopWindowControl* window);

}  // namespace quenlo::pages::player
