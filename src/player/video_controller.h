#pragma once

#include "base/value.h"
#include "player/async_lock.h"
#include "player/completion.h"
#include "player/state_sink.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <mpv/client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenlo::player {

class MpvBindings;
class PlatformPlayer;
class PlayerFacade;

// The player plugin's method channel: calls the app makes to the plugin side, and the calls that
// side makes back, which reach the handler installed last. UI worker only.
class PlayerChannel {
public:
    using CallHandler = std::function<void(const QString& method, const base::ValueMap& arguments)>;

    virtual ~PlayerChannel() = default;
    // One call; resolves with its result (none when it gives none) or fails as the plugin fails.
    virtual QCoro::Task<base::Value> invokeMethod(QString method, base::ValueMap arguments) = 0;

    void setMethodCallHandler(CallHandler handler) { m_handler = std::move(handler); }
    // A call from the plugin side. A failure inside the handler is written to the debug output;
    // the call answers nothing either way.
    void receiveCall(const QString& method, const base::ValueMap& arguments);

private:
    CallHandler m_handler;
};

// A picture rectangle: left, top, right, bottom.
struct VideoRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const VideoRect&) const = default;
};

// The video output of one engine handle: its texture id and picture rectangle as notifiers (the
// signals fire when a value changes), and the completion of its first real frame. Made once per
// handle and kind; lives in the process map of its kind until the player's dispose. UI worker.
class VideoController : public QObject {
    Q_OBJECT
public:
    VideoController(std::weak_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel,
                    mpv_handle* handle);

    mpv_handle* handle() const { return m_handle; }
    // The libmpv entry points the controller sets engine options with.
    MpvBindings& mpv() const { return *m_mpv; }
    const std::optional<std::int64_t>& textureId() const { return m_textureId; }
    const std::optional<VideoRect>& rect() const { return m_rect; }
    void setTextureId(std::optional<std::int64_t> id);
    void setRect(std::optional<VideoRect> rect);
    Completion& firstFrameRendered() { return m_firstFrameRendered; }

signals:
    void textureIdChanged();
    void rectChanged();

protected:
    // Asks the plugin side to dispose the output of the handle.
    QCoro::Task<> requestOutputDispose();

    std::weak_ptr<PlatformPlayer> m_player;
    std::shared_ptr<PlayerChannel> m_channel;
    mpv_handle* m_handle;
    std::shared_ptr<MpvBindings> m_mpv;  // bound on creation

private:
    std::optional<std::int64_t> m_textureId;
    std::optional<VideoRect> m_rect;
    Completion m_firstFrameRendered;
};

// The texture-backed output of Windows, Linux, macOS and iOS.
class NativeVideoController : public VideoController {
    Q_OBJECT
public:
    using VideoController::VideoController;
    // Removes the controller from its map and asks the plugin side to dispose the output.
    QCoro::Task<> disposeVideoController();
};

// The surface-backed output of Android: a surface per newly loaded path, dropped at each unload,
// sized at each new display size; the three steps of one controller run under its own lock.
class AndroidVideoController : public VideoController {
    Q_OBJECT
public:
    using VideoController::VideoController;

    QCoro::Task<> attachSurface();
    QCoro::Task<> detachSurface();
    QCoro::Task<> resizeSurface(std::optional<std::int64_t> dw, std::optional<std::int64_t> dh,
                                std::optional<std::int64_t> rotate);
    QCoro::Task<> disposeVideoController();

    std::optional<std::int64_t> surfaceId;
    std::optional<std::int64_t> wid;
    QString lastPath;
    Subscription videoParamsSubscription;

private:
    AsyncLock m_surfaceLock;
};

// The video output holder a video page makes beside its PlayerFacade: the controller, its texture
// id and picture rectangle as notifiers, and `controllerReady`, which completes with the
// controller or fails with why there is none. UI worker; owned by the page.
class VideoControllerHost : public QObject {
    Q_OBJECT
public:
    explicit VideoControllerHost(QObject* parent = nullptr) : QObject(parent) {}

    const std::shared_ptr<PlatformPlayer>& player() const { return m_player; }
    const Completion& controllerReady() const { return m_controllerReady; }
    const std::shared_ptr<VideoController>& controller() const { return m_controller; }
    const std::optional<std::int64_t>& textureId() const { return m_textureId; }
    const std::optional<VideoRect>& rect() const { return m_rect; }

signals:
    void controllerChanged();
    void textureIdChanged();
    void rectChanged();

private:
    friend void initVideoControllerHost(VideoControllerHost&, PlayerFacade&,
                                        std::shared_ptr<PlayerChannel>);
    friend QCoro::Task<> attachVideoOutput(QPointer<VideoControllerHost>,
                                           std::shared_ptr<PlatformPlayer>,
                                           std::shared_ptr<PlayerChannel>);
    void copyFrom(const VideoController& controller);

    std::shared_ptr<PlatformPlayer> m_player;
    Completion m_controllerReady;
    std::shared_ptr<VideoController> m_controller;
    std::optional<std::int64_t> m_textureId;
    std::optional<VideoRect> m_rect;
};

// Binds the host to the facade: the player then expects a video output, and the output is
// attached in the background. `videoOutputReady` of the player completes once, whether the
// output was made, is unavailable on this platform or failed.
void initVideoControllerHost(VideoControllerHost& host, PlayerFacade& facade,
                             std::shared_ptr<PlayerChannel> channel);

// The host's start (run by initVideoControllerHost).
QCoro::Task<> attachVideoOutput(QPointer<VideoControllerHost> host,
                                std::shared_ptr<PlatformPlayer> player,
                                std::shared_ptr<PlayerChannel> channel);

// The controller of the player's engine handle, made on first request. Fails as the player's
// handle() fails, with "The player engine is not available." for a player without an engine, or
// as the plugin side's create fails.
QCoro::Task<std::shared_ptr<NativeVideoController>> createNativeVideoOutput(
    std::shared_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel);
QCoro::Task<std::shared_ptr<AndroidVideoController>> createAndroidVideoOutput(
    std::shared_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel);

// The hardware decoding the Android output asks for: "no" on an emulator, else "auto"; cached.
QString chooseHardwareDecoding();

}  // namespace quenlo::player
