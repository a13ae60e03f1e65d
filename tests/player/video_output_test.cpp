/*
 * Runs the video output against a real engine and reads the pixels of its software frames, and
 * checks the pure choices of picture path and picture rectangle on their own. A host is attached
 * over a channel, its controller is awaited, and then a clip is played that is red on the left
 * half and blue on the right, so a few pixels tell where the picture lies. Where the calls
 * themselves matter, RecordingChannel stands between host and output manager or answers in its
 * place. Several tests end with a dispose and check what it releases.
 */
#include "player/video_output.h"

#include "video_player_fixture.h"

#include "platform/platform_kind.h"

#include "base/app_log.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <vector>

namespace quenlo::player {
namespace {

using namespace test;
using platform::PlatformKind;
using platform::ScopedPlatformKind;

// Forwards to the in-process output manager and records every call made to it.
class RecordingChannel : public PlayerChannel {
public:
    // Without a target the channel answers by itself, so a test can run with no output manager
    // behind it.
    explicit RecordingChannel(std::shared_ptr<PlayerChannel> target = nullptr)
        : m_target(std::move(target)) {
        // Calls back from the plugin side reach whoever listens on this channel.
        if (m_target)
            m_target->setMethodCallHandler(
                [this](const QString& m, const base::ValueMap& a) { receiveCall(m, a); });
    }

    // The call is recorded before anything can fail, so failed calls count too. The order is then:
    // throw if failWith is set, forward if there is a target, else answer `.Create` with id 7 and
    // other methods with an empty value. The arguments are taken by value because the coroutine
    // may still need them after it suspends.
    QCoro::Task<base::Value> invokeMethod(QString method, base::ValueMap arguments) override {
        calls.push_back({method, arguments});
        if (failWith) throw std::runtime_error(failWith->toStdString());
        if (m_target) co_return co_await m_target->invokeMethod(method, arguments);
        if (method.endsWith(QLatin1String(".Create")) && !m_target)
            co_return base::Value(base::ValueMap{{"id", 7}});
        co_return base::Value();
    }
    // Compares the full method name, such as "VideoOutputManager.Create".
    int count(const QString& method) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const auto& c) { return c.first == method; }));
    }

    // In the order of the calls, so back() is the latest one.
    std::vector<std::pair<QString, base::ValueMap>> calls;
    std::optional<QString> failWith;

private:
    std::shared_ptr<PlayerChannel> m_target;
};

// The software output of the in-process plugin side.
class VideoOutputTest : public VideoPlayerTest {
protected:
    // The base SetUp makes the manager, so the path can be set only after it; it has to be set
    // before a host is attached, as that makes the output.
    void SetUp() override {
        VideoPlayerTest::SetUp();
        manager->setPath(VideoOutputPath::Software);
    }

    // Attaches a host and waits for its controller.
    void attach(VideoControllerHost& h, std::shared_ptr<PlayerChannel> channel) {
        // This only starts the work. Completion includes failure, so a test that needs a working
        // controller checks succeeded() itself. A failed ASSERT leaves this helper but not the
        // test that called it.
        initVideoControllerHost(h, *facade, std::move(channel));
        ASSERT_TRUE(waitUntil([&] { return h.controllerReady().isCompleted(); }, 5s))
            << "the controller was not made";
    }

    void playHalves() { openAndPlay(testMedia().halves); }
};

TEST_F(VideoOutputTest, SoftwarePathShowsTheFirstFrameAndReportsItsSize) {
    attach(host, manager);
    // The streamed text is evaluated only when the assertion fails, which is when failure() holds
    // a value.
    ASSERT_TRUE(host.controllerReady().succeeded())
        << host.controllerReady().failure()->toStdString();
    // The output is made before any file, so commands need not wait for a frame.
    EXPECT_TRUE(native().videoOutputReady().isCompleted());
    auto out = output();
    EXPECT_EQ(host.textureId(), out->id());
    EXPECT_EQ(host.rect(), VideoRect{});
    EXPECT_FALSE(host.controller()->firstFrameRendered().isCompleted());

    playHalves();
    ASSERT_TRUE(
        waitUntil([&] { return host.controller()->firstFrameRendered().isCompleted(); }, 8s))
        << "no frame arrived";
    EXPECT_EQ(host.rect(), (VideoRect{0, 0, 320, 240}));
    EXPECT_EQ(out->videoSize(), QSize(320, 240));
    // Waits for a few frames before reading pixels.
    ASSERT_TRUE(waitUntil([&] { return out->framesRendered() > 2; }, 8s));
    const QImage& frame = out->frame();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // The picture is 320 wide, so x 60 lies in the red left half and x 260 in the blue right half.
    EXPECT_TRUE(isRed(frame.pixel(60, 120))) << std::hex << frame.pixel(60, 120);
    EXPECT_TRUE(isBlue(frame.pixel(260, 120))) << std::hex << frame.pixel(260, 120);
}

// Every message that reaches Qt's own message handler (what qDebug and friends print), while alive.
class QtMessages {
public:
    // The handler is set for the whole process and must be a plain function, which is why the
    // lines are kept in static storage and not in the object. The previous handler is kept for the
    // destructor.
    QtMessages() { m_previous = qInstallMessageHandler(&QtMessages::keep); }
    // The old handler goes back first and the list is cleared after it, so that the next object
    // starts empty.
    ~QtMessages() {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        kept().clear();
    }
    QStringList lines() const {
        std::lock_guard lock(mutex());
        return kept();
    }

private:
    // Qt messages can come from any thread, so each access to the list takes this lock.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& kept() {
        static QStringList l;
        return l;
    }
    // The text is kept and not passed on, so nothing is printed while the object lives. The mutex
    // is not recursive: a Qt message sent from in here would lock up.
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard lock(mutex());
        kept() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

// The output's notes (the path it renders by, each size it reports) are debug lines of the app's
// log: written through it when debug lines are asked for, and nowhere otherwise.
class VideoOutputNotesTest : public VideoOutputTest, public ::testing::WithParamInterface<bool> {};

// Runs once with the log at Debug and once at Info. Both runs do the same work; only the first may
// leave debug lines, and neither may reach Qt's handler.
TEST_P(VideoOutputNotesTest, AreDebugLinesOfTheAppLogOnly) {
    const bool debugAsked = GetParam();
    QtMessages qt;
    base::LogCapture log(debugAsked ? base::LogLevel::Debug : base::LogLevel::Info);
    attach(host, manager);
    playHalves();
    // The host's rectangle reaching the clip's size shows that the resize has been reported, so
    // its note can be looked for.
    ASSERT_TRUE(waitUntil([&] { return host.rect() == (VideoRect{0, 0, 320, 240}); }, 8s));

    const QStringList debug = log.messages(base::LogLevel::Debug);
    if (debugAsked) {
        EXPECT_TRUE(debug.contains(QStringLiteral("VideoOutput: software rendering")))
            << debug.join(QLatin1Char('\n')).toStdString();
        // The size reported for the picture, in the order the method gets them.
        const bool resized = std::any_of(debug.begin(), debug.end(), [](const QString& line) {
            // The handle differs from run to run, so only the text before it and the width after
            // it are compared.
            return line.startsWith(QStringLiteral("VideoOutput.Resize {\"handle\":")) &&
                   line.contains(QStringLiteral("\"width\":320"));
        });
        EXPECT_TRUE(resized) << debug.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_TRUE(debug.isEmpty()) << debug.join(QLatin1Char('\n')).toStdString();
    }
    for (const QString& line : qt.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("VideoOutput"))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DebugAsked, VideoOutputNotesTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Asked" : "NotAsked");
});

struct FitCase {
    const char* name;
    VideoFit fit;
    QSize target;
    // Pixels of the rendered frame and the colour each must have.
    std::vector<std::pair<QPoint, bool (*)(QRgb)>> expected;
};

// googletest finds this by argument lookup and prints the name; without it a failure would show
// the bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoFitTest : public VideoOutputTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(VideoFitTest, TheEngineDrawsThePictureByTheFit) {
    const FitCase& c = GetParam();
    attach(host, manager);
    auto out = output();
    // Fit and target are set before playback starts, so the frames counted below are drawn with
    // them.
    out->setFit(c.fit);
    out->setTargetSize(c.target);
    playHalves();
    ASSERT_TRUE(waitUntil([&] { return out->framesRendered() > 2; }, 8s)) << "no frames";
    const QImage frame = out->frame();
    // The frame has the size of the target and not of the video; the fit decides where the picture
    // lies in it.
    ASSERT_EQ(frame.size(), c.target);
    for (const auto& [point, test] : c.expected)
        EXPECT_TRUE(test(frame.pixel(point)))
            << point.x() << "," << point.y() << " " << std::hex << frame.pixel(point);
}

// In a 640 wide target the contained picture covers x 160 to 480 with its middle at 320, so 200 is
// red, 440 blue, and 40 and 600 black. In the 160x120 view the picture starts at -80, so x 20
// shows its column 100 (red) and x 140 its column 220 (blue).
INSTANTIATE_TEST_SUITE_P(
    Fits, VideoFitTest,
    ::testing::Values(
        // 320x240 in 640x240: contained in the middle with black sides.
        FitCase{"ContainWide",
                VideoFit::Contain,
                {640, 240},
                {{{40, 120}, isBlack},
                 {{200, 120}, isRed},
                 {{440, 120}, isBlue},
                 {{600, 120}, isBlack}}},
        // Stretched over the whole width.
        FitCase{"FillWide", VideoFit::Fill, {640, 240}, {{{40, 120}, isRed}, {{600, 120}, isBlue}}},
        // At its own size in a smaller view: the middle of the picture, cut at the edges.
        FitCase{
            "NoneSmaller", VideoFit::None, {160, 120}, {{{20, 60}, isRed}, {{140, 60}, isBlue}}},
        FitCase{"NoneLarger",
                VideoFit::None,
                {480, 240},
                {{{40, 120}, isBlack},
                 {{440, 120}, isBlack},
                 {{100, 120}, isRed},
                 {{380, 120}, isBlue}}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The picture is centred, and a negative offset means it is cut: None in 160x120 gives x (160 -
// 320) / 2 = -80 and y (120 - 240) / 2 = -60. A picture without a size gives an empty rectangle.
TEST(FittedPictureRect, PlacesThePictureByTheFit) {
    struct Case {
        VideoFit fit;
        QSizeF picture, view;
        QRectF rect;
    } cases[] = {
        {VideoFit::Contain, {320, 240}, {640, 240}, {160, 0, 320, 240}},
        {VideoFit::Contain, {320, 240}, {320, 480}, {0, 120, 320, 240}},
        {VideoFit::Fill, {320, 240}, {640, 240}, {0, 0, 640, 240}},
        {VideoFit::None, {320, 240}, {160, 120}, {-80, -60, 320, 240}},
        {VideoFit::Contain, {0, 0}, {640, 240}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedPictureRect(c.fit, c.picture, c.view), c.rect);
}

// The picture path by the GL renderer the display gives and by what QUENLO_VIDEO_OUTPUT asks.
TEST(VideoOutputPathChoice, SoftwareRasterizersAndMissingContextsTakeTheSoftwarePath) {
    // One of the hardware renderers also has LLVM in its text, so that word alone must not lead to
    // the software path. An unknown wish such as "vulkan" is ignored and the renderer decides.
    const struct {
        const char* renderer;
        const char* asked;
        VideoOutputPath path;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", VideoOutputPath::Software},
        {"softpipe", "", VideoOutputPath::Software},
        {"Software Rasterizer", "", VideoOutputPath::Software},
        {"SWR (LLVM 12.0.0, 256 bits)", "", VideoOutputPath::Software},
        {"GDI Generic", "", VideoOutputPath::Software},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", VideoOutputPath::OpenGl},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", "",
         VideoOutputPath::OpenGl},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "", VideoOutputPath::OpenGl},
        {"unnamed", "", VideoOutputPath::OpenGl},
        // What is asked wins where it can be had; nothing gives OpenGL without a context.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "opengl", VideoOutputPath::OpenGl},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "software", VideoOutputPath::Software},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "vulkan", VideoOutputPath::OpenGl},
        {"", "opengl", VideoOutputPath::Software},
        {"", "", VideoOutputPath::Software},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            chooseVideoOutputPath(QString::fromLatin1(c.renderer), QString::fromLatin1(c.asked)),
            c.path)
            << c.renderer << " asked '" << c.asked << "'";
}

TEST_F(VideoOutputTest, DisposeWhileFramesAreInFlightFreesTheOutputBeforeTheEngine) {
    attach(host, manager);
    auto out = output();
    // The test gives up its own reference, so after the dispose the weak pointer shows whether
    // anyone else still holds the output.
    std::weak_ptr<VideoOutput> weak = out;
    out.reset();
    playHalves();
    ASSERT_TRUE(
        waitUntil([&] { return host.controller()->firstFrameRendered().isCompleted(); }, 8s));
    // Frames keep coming while the dispose runs; wake-ups posted after it find nothing.
    run(facade->dispose());
    EXPECT_TRUE(weak.expired()) << "the output outlived the dispose";
    ASSERT_TRUE(waitUntil([&] { return native().engineDestroyed().isCompleted(); }, 5s));
    // The condition is never true: this just runs the event loop for 200 ms, and the result is not
    // needed.
    waitUntil([] { return false; }, 200ms);  // late wake-ups run against nothing
}

TEST_F(VideoOutputTest, ASecondHostOfThePlayerGetsTheSameController) {
    // Wraps the real manager, so the output is really made while the calls are counted.
    auto channel = std::make_shared<RecordingChannel>(manager);
    attach(host, channel);
    VideoControllerHost second;
    attach(second, channel);
    EXPECT_EQ(second.controller(), host.controller());
    // The second host reuses the first one's controller and makes no output; likewise one dispose
    // has to do for both hosts.
    EXPECT_EQ(channel->count("VideoOutputManager.Create"), 1);
    run(facade->dispose());
    EXPECT_EQ(channel->count("VideoOutputManager.Dispose"), 1);
}

TEST_F(VideoOutputTest, AFailedOrUnavailableOutputStillReleasesTheCommands) {
    struct Case {
        std::optional<PlatformKind> kind;
        std::optional<QString> channelFailure;
        QString failure;
    } cases[] = {
        {PlatformKind::Fuchsia, std::nullopt, "[vc] is unavailable for this platform."},
        {std::nullopt, QStringLiteral("no texture today"), "no texture today"},
    };
    for (const auto& c : cases) {
        // Each case ends by disposing its player, so each one starts with a new manager and
        // facade.
        SetUp();
        std::optional<ScopedPlatformKind> kind;
        if (c.kind) kind.emplace(*c.kind);
        auto channel = std::make_shared<RecordingChannel>();
        // Empty in the first case, where the platform kind alone causes the failure; in the second
        // the text thrown by the channel must arrive as the failure.
        channel->failWith = c.channelFailure;
        VideoControllerHost h;
        attach(h, channel);
        ASSERT_TRUE(h.controllerReady().failure());
        EXPECT_EQ(*h.controllerReady().failure(), c.failure);
        // Commands wait for this, so it has to complete after a failure as well or they would
        // hang.
        EXPECT_TRUE(native().videoOutputReady().isCompleted());
        // Ends the platform override before the dispose runs.
        kind.reset();
        run(facade->dispose());
    }
}

TEST(VideoControllerHost, TheWebPlayerHasNoVideoOutput) {
    // No engine is used here: the stub cannot give a handle, and that failure must complete
    // controllerReady and leave the controller null.
    PlayerFacade web(std::make_shared<WebPlayerStub>(videoPlayerConfig(Texts())));
    VideoControllerHost host;
    initVideoControllerHost(host, web, std::make_shared<RecordingChannel>());
    ASSERT_TRUE(waitUntil([&] { return host.controllerReady().isCompleted(); }, 5s));
    EXPECT_EQ(host.controllerReady().failure(), QStringLiteral("[handle] is not implemented"));
    EXPECT_EQ(host.controller(), nullptr);
}

TEST_F(VideoOutputTest, AndroidSurfaceFollowsTheRotatedDisplaySize) {
    auto channel = std::make_shared<RecordingChannel>();
    std::shared_ptr<AndroidVideoController> controller;
    {
        // The override covers only the creation; the rest of the test runs under the real platform
        // kind.
        ScopedPlatformKind android(PlatformKind::Android);
        controller = runFor(createAndroidVideoOutput(facade->platformPlayer(), channel));
    }
    EXPECT_EQ(controller->textureId(), 7);
    controller->wid = 5;
    // With a rotation of 90 the sides swap, so 1920x1080 must be sent and reported as 1080x1920.
    run(controller->resizeSurface(1920, 1080, 90));
    ASSERT_EQ(channel->count("VideoOutputManager.SetSurfaceTextureSize"), 1);
    // Refers into the list of calls, so it must not be used after the next call is recorded, such
    // as the one made by the dispose below.
    const auto& args = channel->calls.back().second;
    EXPECT_EQ(args.at("width").toText(), "1080");
    EXPECT_EQ(args.at("height").toText(), "1920");
    EXPECT_EQ(controller->rect(), (VideoRect{0, 0, 1080, 1920}));
    run(facade->dispose());
    EXPECT_EQ(channel->count("VideoOutputManager.Dispose"), 1);
}

}  // namespace
}  // namespace quenlo::player
