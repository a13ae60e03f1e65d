#pragma once

#include "player/state_sink.h"
#include "player/video_output.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace quenlo::player {
class PlatformPlayer;
}

namespace quenlo::player::view {

// The picture of a player in a widget, black behind it, scaled by the fit and centred. The output's
// path decides the inner surface once, when the view is made: a QOpenGLWidget that gives the
// output its GL context and has libmpv draw into its framebuffer object, or a plain widget that
// paints the output's software frames (no GL widget is ever made on that path, so Qt's offscreen
// platform never meets one). Either way the picture is an ordinary child widget, composed by Qt
// with its siblings: widgets laid over the view are drawn over the picture and get the mouse
// first, and no native window is made. The inner surface takes no mouse input itself. Nothing
// is drawn until `pictureReady`: the player reports a width of at least 1 and a height above 0,
// or the output has a picture of the current video (from its first frame on, where the player's
// size reports come later). After a file's end, when the engine has let its video output go, the
// last picture stays shown (also where the view is moved to) until the next video's picture.
// UI worker only; the view keeps the output alive and frees its GL render context (in its own
// context) when the view or that context goes first.
class VideoView : public QWidget {
    Q_OBJECT
public:
    VideoView(std::shared_ptr<VideoOutput> output, PlatformPlayer& player,
              QWidget* parent = nullptr);
    ~VideoView() override;

    VideoOutputPath path() const { return m_output->path(); }
    const std::shared_ptr<VideoOutput>& output() const { return m_output; }
    VideoFit fit() const { return m_fit; }
    void setFit(VideoFit fit);
    bool pictureReady() const { return m_pictureReady; }
    // Where the picture lies in the view (logical pixels); empty before the first frame.
    QRectF pictureRect() const;
    // What the view shows now, at its size in device pixels.
    QImage grabPicture();

signals:
    void pictureReadyChanged(bool ready);

private:
    void onVideoSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height);
    void updatePictureReady();

    std::shared_ptr<VideoOutput> m_output;
    QWidget* m_surface = nullptr;
    VideoFit m_fit = VideoFit::Contain;
    std::optional<std::int64_t> m_width;
    std::optional<std::int64_t> m_height;
    bool m_playerSized = false;  // the player's width and height make a picture
    bool m_pictureReady = false;
    Subscription m_widthSubscription;
    Subscription m_heightSubscription;
};

}  // namespace quenlo::player::view
