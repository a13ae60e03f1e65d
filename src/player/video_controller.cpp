#include "player/video_controller.h"

#include "base/app_log.h"
#include "base/json.h"
#include "platform/platform_kind.h"
#include "player/mpv_bindings.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"

#include <stdexcept>
#include <unordered_map>

namespace quenlo::player {

using base::Value;
using base::ValueMap;
using platform::PlatformKind;

namespace {

// One controller per engine handle and kind, until the player's dispose.
std::unordered_map<mpv_handle*, std::shared_ptr<NativeVideoController>> g_nativeControllers;
std::unordered_map<mpv_handle*, std::shared_ptr<AndroidVideoController>> g_androidControllers;
std::optional<QString> g_hardwareDecoding;

QString decimal(mpv_handle* handle) {
    return QString::number(quintptr(handle));
}

mpv_handle* handleOf(const Value& v) {
    return reinterpret_cast<mpv_handle*>(quintptr(v.intOr(0)));
}

// Arguments are built outside the coroutines: g++ 12 mishandles braced string literals there.
ValueMap handleArguments(mpv_handle* handle) {
    return ValueMap{{"handle", decimal(handle)}};
}

ValueMap createArguments(mpv_handle* handle) {
    return ValueMap{
        {"handle", decimal(handle)},
        {"configuration",
         ValueMap{{"width", "null"}, {"height", "null"}, {"enableHardwareAcceleration", true}}}};
}

ValueMap sizeArguments(mpv_handle* handle, std::int64_t width, std::int64_t height) {
    return ValueMap{{"handle", decimal(handle)},
                    {"width", QString::number(width)},
                    {"height", QString::number(height)}};
}

const std::vector<std::pair<QString, QString>>& nativeProperties() {
    static const std::vector<std::pair<QString, QString>> p = {
        {"vo", "libmpv"}, {"hwdec", "auto"}, {"vid", "auto"}};
    return p;
}

std::vector<std::pair<QString, QString>> androidProperties() {
    return {{"vo", "null"},
            {"hwdec", chooseHardwareDecoding()},
            {"vid", "auto"},
            {"opengl-es", "yes"},
            {"force-window", "yes"},
            {"gpu-context", "android"},
            {"sub-use-margins", "no"},
            {"sub-font-provider", "none"},
            {"sub-scale-with-window", "yes"},
            {"hwdec-codecs", "h264,hevc,mpeg4,mpeg2video,vp8,vp9,av1"}};
}

QCoro::Task<mpv_handle*> facadeHandle(const std::shared_ptr<PlatformPlayer>& player) {
    mpv_handle* handle = co_await player->handle();
    if (!handle) throw std::runtime_error("The player engine is not available.");
    co_return handle;
}

std::shared_ptr<MpvBindings> bindLibmpv() {
    if (libmpvPath().isEmpty()) locateLibmpv();
    return std::make_shared<MpvBindings>(libmpvPath());
}

void setEngineProperties(MpvBindings& mpv, mpv_handle* handle,
                         const std::vector<std::pair<QString, QString>>& properties) {
    for (const auto& [name, value] : properties) mpv.setPropertyString(handle, name, value);
}

// Removes the controller from its map (when it is still the one entered there).
template <class Map>
void forget(Map& map, const VideoController* controller) {
    auto it = map.find(controller->handle());
    if (it != map.end() && it->second.get() == controller) map.erase(it);
}

// The controller of the player's engine handle in `map`, or a new one (not yet entered there);
// the flag tells whether it is new.
template <class Controller>
QCoro::Task<std::pair<std::shared_ptr<Controller>, bool>> controllerOf(
    const std::unordered_map<mpv_handle*, std::shared_ptr<Controller>>& map,
    std::shared_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel) {
    mpv_handle* handle = co_await facadeHandle(player);
    if (auto it = map.find(handle); it != map.end()) co_return std::pair{it->second, false};
    co_return std::pair{std::make_shared<Controller>(player, channel, handle), true};
}

void handleNativeCall(const QString& method, const ValueMap& arguments) {
    if (method != QLatin1String("VideoOutput.Resize")) return;
    base::DebugLine() << method << base::toJsonText(Value(arguments));
    const auto it = g_nativeControllers.find(handleOf(arguments.at("handle")));
    if (it == g_nativeControllers.end()) return;
    const Value& r = arguments.at("rect");
    const double left = r["left"].numberOr(0), top = r["top"].numberOr(0);
    const double width = r["width"].numberOr(0), height = r["height"].numberOr(0);
    auto& controller = *it->second;
    controller.setRect(VideoRect{left, top, left + width, top + height});
    controller.setTextureId(arguments.at("id").intOr(0));
    if (width > 0 && height > 0 && !controller.firstFrameRendered().isCompleted())
        controller.firstFrameRendered().complete();
}

void handleAndroidCall(const QString& method, const ValueMap& arguments) {
    if (method != QLatin1String("VideoOutput.WaitUntilFirstFrameRenderedNotify")) return;
    const mpv_handle* handle = handleOf(arguments.at("handle"));
    base::DebugLine() << method << base::toJsonText(Value(arguments)) << quintptr(handle);
    const auto it = g_androidControllers.find(const_cast<mpv_handle*>(handle));
    if (it == g_androidControllers.end()) return;
    if (!it->second->firstFrameRendered().isCompleted())
        it->second->firstFrameRendered().complete();
}

}  // namespace

void PlayerChannel::receiveCall(const QString& method, const ValueMap& arguments) {
    if (!m_handler) return;
    try {
        m_handler(method, arguments);
    } catch (...) {
        base::DebugLine() << "PlayerChannel:" << method
                          << "failed:" << base::describeCurrentException();
    }
}

VideoController::VideoController(std::weak_ptr<PlatformPlayer> player,
                                 std::shared_ptr<PlayerChannel> channel, mpv_handle* handle)
    : m_player(std::move(player)),
      m_channel(std::move(channel)),
      m_handle(handle),
      m_mpv(bindLibmpv()) {}

QCoro::Task<> VideoController::requestOutputDispose() {
    co_await m_channel->invokeMethod(QStringLiteral("VideoOutputManager.Dispose"),
                                     handleArguments(m_handle));
}

void VideoController::setTextureId(std::optional<std::int64_t> id) {
    if (id == m_textureId) return;
    m_textureId = id;
    emit textureIdChanged();
}

void VideoController::setRect(std::optional<VideoRect> rect) {
    if (rect == m_rect) return;
    m_rect = rect;
    emit rectChanged();
}

QCoro::Task<> NativeVideoController::disposeVideoController() {
    forget(g_nativeControllers, this);
    co_await requestOutputDispose();
}

QCoro::Task<std::shared_ptr<NativeVideoController>> createNativeVideoOutput(
    std::shared_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel) {
    auto [controller, made] = co_await controllerOf(g_nativeControllers, player, channel);
    if (!made) co_return controller;
    mpv_handle* handle = controller->handle();
    player->addDisposeCallback([controller] { return controller->disposeVideoController(); });
    g_nativeControllers[handle] = controller;
    channel->setMethodCallHandler(handleNativeCall);
    setEngineProperties(controller->mpv(), handle, nativeProperties());

    Completion arrived;
    auto onTexture = [controller, arrived]() mutable {
        if (!controller->textureId() || arrived.isCompleted()) return;
        base::DebugLine() << "NativeVideoController: Texture ID:" << *controller->textureId();
        arrived.complete();
    };
    const auto connection =
        QObject::connect(controller.get(), &VideoController::textureIdChanged, onTexture);
    try {
        co_await channel->invokeMethod(QStringLiteral("VideoOutputManager.Create"),
                                       createArguments(handle));
        onTexture();
        co_await arrived.wait();
    } catch (...) {
        QObject::disconnect(connection);
        throw;
    }
    QObject::disconnect(connection);
    co_return controller;
}

// Android.

QString chooseHardwareDecoding() {
    if (g_hardwareDecoding) return *g_hardwareDecoding;
    if (isAndroidEmulator()) {
        base::DebugLine() << "murvo_player: AndroidVideoController: Emulator detected.";
        base::DebugLine() << "murvo_player: AndroidVideoController: Enforcing S/W rendering.";
        g_hardwareDecoding = QStringLiteral("no");
    } else {
        g_hardwareDecoding = QStringLiteral("auto");
    }
    return *g_hardwareDecoding;
}

QCoro::Task<> AndroidVideoController::attachSurface() {
    auto guard = co_await m_surfaceLock.lock();
    const QString path =
        m_mpv->getPropertyString(m_handle, QStringLiteral("path")).value_or(QString());
    if (path != lastPath) {
        lastPath = path;
        const Value result = co_await m_channel->invokeMethod(
            QStringLiteral("VideoOutputManager.CreateSurface"), handleArguments(m_handle));
        base::DebugLine() << "AndroidVideoController: CreateSurface:" << base::toJsonText(result);
        const Value& w = result["wid"];
        wid = w.isInt() ? std::optional<std::int64_t>(w.toInt()) : std::nullopt;
    }
    const std::pair<QString, QString> options[] = {
        {QStringLiteral("wid"), wid ? QString::number(*wid) : QStringLiteral("0")},
        {QStringLiteral("vo"), QStringLiteral("gpu")}};
    for (const auto& [name, value] : options) {
        if (const int status = m_mpv->setOptionString(m_handle, name, value); status < 0)
            base::DebugLine() << "AndroidVideoController:" << name << m_mpv->errorString(status);
    }
}

QCoro::Task<> AndroidVideoController::detachSurface() {
    auto guard = co_await m_surfaceLock.lock();
    const std::pair<QString, QString> options[] = {{QStringLiteral("vo"), QStringLiteral("null")},
                                                   {QStringLiteral("wid"), QStringLiteral("0")}};
    for (const auto& [name, value] : options) {
        if (const int status = m_mpv->setOptionString(m_handle, name, value); status < 0)
            base::DebugLine() << "AndroidVideoController:" << name << m_mpv->errorString(status);
    }
}

QCoro::Task<> AndroidVideoController::resizeSurface(std::optional<std::int64_t> dw,
                                                    std::optional<std::int64_t> dh,
                                                    std::optional<std::int64_t> rotate) {
    auto guard = co_await m_surfaceLock.lock();
    if (!dw || !dh || *dw == 0 || *dh == 0 || !wid) co_return;
    const bool turned = rotate && *rotate != 0 && *rotate != 180;
    const std::int64_t width = turned ? *dh : *dw, height = turned ? *dw : *dh;
    try {
        setRect(VideoRect{});
        co_await m_channel->invokeMethod(QStringLiteral("VideoOutputManager.SetSurfaceTextureSize"),
                                         sizeArguments(m_handle, width, height));
        m_mpv->setOptionString(m_handle, QStringLiteral("android-surface-size"),
                               QStringLiteral("%1x%2").arg(width).arg(height));
    } catch (...) {
        base::DebugLine() << "AndroidVideoController: resize failed:"
                          << base::describeCurrentException();
    }
    setRect(VideoRect{0, 0, double(width), double(height)});
}

QCoro::Task<> AndroidVideoController::disposeVideoController() {
    videoParamsSubscription.cancel();
    forget(g_androidControllers, this);
    co_await requestOutputDispose();
}

QCoro::Task<std::shared_ptr<AndroidVideoController>> createAndroidVideoOutput(
    std::shared_ptr<PlatformPlayer> player, std::shared_ptr<PlayerChannel> channel) {
    auto [controller, made] = co_await controllerOf(g_androidControllers, player, channel);
    if (!made) co_return controller;
    mpv_handle* handle = controller->handle();
    std::weak_ptr<AndroidVideoController> weak = controller;
    if (auto* native = dynamic_cast<Player*>(player.get())) {
        native->onLoadHooks().push_back([weak]() -> QCoro::Task<> {
            if (auto c = weak.lock()) co_await c->attachSurface();
        });
        native->onUnloadHooks().push_back([weak]() -> QCoro::Task<> {
            if (auto c = weak.lock()) co_await c->detachSurface();
        });
    }
    controller->videoParamsSubscription =
        player->streams().videoParams.listen([weak](const VideoParams& p) {
            if (auto c = weak.lock()) c->resizeSurface(p.dw, p.dh, p.rotate);
        });
    player->addDisposeCallback([controller] { return controller->disposeVideoController(); });
    g_androidControllers[handle] = controller;
    channel->setMethodCallHandler(handleAndroidCall);

    const Value result = co_await channel->invokeMethod(QStringLiteral("VideoOutputManager.Create"),
                                                        handleArguments(handle));
    base::DebugLine() << "AndroidVideoController: Create:" << base::toJsonText(result);
    const Value& id = result["id"];
    controller->surfaceId = id.isInt() ? std::optional<std::int64_t>(id.toInt()) : std::nullopt;

    setEngineProperties(controller->mpv(), handle, androidProperties());
    controller->setTextureId(controller->surfaceId);
    co_return controller;
}

// The host.

void VideoControllerHost::copyFrom(const VideoController& controller) {
    if (m_textureId != controller.textureId()) {
        m_textureId = controller.textureId();
        emit textureIdChanged();
    }
    if (m_rect != controller.rect()) {
        m_rect = controller.rect();
        emit rectChanged();
    }
}

void initVideoControllerHost(VideoControllerHost& host, PlayerFacade& facade,
                             std::shared_ptr<PlayerChannel> channel) {
    host.m_player = facade.platformPlayer();
    if (auto* native = dynamic_cast<Player*>(host.m_player.get())) native->expectVideoOutput();
    attachVideoOutput(&host, host.m_player, std::move(channel));  // runs on by itself
}

QCoro::Task<> attachVideoOutput(QPointer<VideoControllerHost> host,
                                std::shared_ptr<PlatformPlayer> player,
                                std::shared_ptr<PlayerChannel> channel) {
    try {
        std::shared_ptr<VideoController> controller;
        if (player) {
            switch (platform::currentPlatformKind()) {
                case PlatformKind::Windows:
                case PlatformKind::Linux:
                case PlatformKind::MacOS:
                case PlatformKind::IOS:
                    controller = co_await createNativeVideoOutput(player, channel);
                    break;
                case PlatformKind::Android:
                    controller = co_await createAndroidVideoOutput(player, channel);
                    break;
                default:
                    break;
            }
        }
        if (!controller) throw std::runtime_error("[vc] is unavailable for this platform.");
        if (host) {
            host->m_controllerReady.complete();
            host->m_controller = controller;
            emit host->controllerChanged();
            host->copyFrom(*controller);
            VideoControllerHost* target = host;
            VideoController* source = controller.get();
            auto copy = [target, source] { target->copyFrom(*source); };
            const auto c1 =
                QObject::connect(source, &VideoController::textureIdChanged, target, copy);
            const auto c2 = QObject::connect(source, &VideoController::rectChanged, target, copy);
            player->addDisposeCallback([c1, c2]() -> QCoro::Task<> {
                QObject::disconnect(c1);
                QObject::disconnect(c2);
                co_return;
            });
        }
    } catch (...) {
        const QString why = base::describeCurrentException();
        if (host) host->m_controllerReady.fail(why);
        base::DebugLine() << "VideoControllerHost:" << why;
    }
    if (auto* native = dynamic_cast<Player*>(player.get());
        native && !native->videoOutputReady().isCompleted())
        native->videoOutputReady().complete();
}

}  // namespace quenlo::player
