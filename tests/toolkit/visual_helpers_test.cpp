#include "platform/clock.h"
#include "toolkit/image_blur.h"
#include "toolkit/overflow_line.h"
#include "toolkit/popup_menu.h"

#include "support/event_wait.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace quenlo::toolkit {
namespace {

TEST(GaussianBlur, KernelCoversThreeSigmasAndSumsToOne) {
    const std::vector<float> kernel = gaussianKernel(10);
    ASSERT_EQ(kernel.size(), 61u);
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-5);
    EXPECT_GT(kernel[30], kernel[29]);
    EXPECT_FLOAT_EQ(kernel[0], kernel[60]);
    EXPECT_TRUE(gaussianKernel(0).empty());
}

TEST(GaussianBlur, AStepSpreadsAsTheNormalCurveAndTheEdgesRepeatTheirPixels) {
    // Black on the left half, white on the right; the step lies between columns 99 and 100.
    QImage image(200, 40, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 100 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QImage blurred = gaussianBlur(image, 10);
    ASSERT_EQ(blurred.size(), image.size());
    for (int x : {70, 90, 99, 100, 110, 130}) {
        SCOPED_TRACE(x);
        // The share of white within reach: the normal curve's tail beyond the step.
        const double expected = 255 * 0.5 * std::erfc((99.5 - x) / (10 * std::sqrt(2.0)));
        const QRgb p = blurred.pixel(x, 20);
        EXPECT_NEAR(qRed(p), expected, 2.0);
        EXPECT_EQ(qAlpha(p), 255);
    }
    // Beyond the edges the edge pixels repeat: corners and borders keep their colour and opacity
    // (samples beyond the image taken as empty would darken and thin them).
    for (QPoint at : {QPoint(0, 0), QPoint(0, 39), QPoint(199, 0), QPoint(199, 39)}) {
        SCOPED_TRACE(at.x());
        const QRgb p = blurred.pixel(at);
        EXPECT_EQ(qAlpha(p), 255);
        EXPECT_EQ(qRed(p), at.x() == 0 ? 0 : 255);
    }
}

// Darkness (255 - red) summed down each column of a grab.
std::vector<int> columnInk(const QImage& image) {
    std::vector<int> ink(std::size_t(image.width()), 0);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ink[std::size_t(x)] += 255 - qRed(image.pixel(x, y));
    return ink;
}

class OverflowLineTest : public ::testing::Test {
protected:
    OverflowLineTest() : frames(clock, false) {
        QPalette colours = holder.palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        holder.setPalette(colours);
        holder.setAutoFillBackground(true);
        holder.resize(400, 40);
        holder.show();
    }
    OverflowLine* line(const QString& text, int width, OverflowLine::Cut cut) {
        auto* made = new OverflowLine(
            text, frames, {.marquee = {.pixelsPerSecond = 40, .blank = 10}, .cut = cut}, &holder);
        made->setGeometry(0, 0, width, 30);
        made->show();
        return made;
    }
    void step(qint64 ms) {
        clock.advance(ms);
        frames.advanceFrame();
    }
    platform::ManualClock clock;
    FrameScheduler frames;
    QWidget holder;
};

TEST_F(OverflowLineTest, TextThatFitsIsCentredAndNeverScrolls) {
    OverflowLine* shown = line(QStringLiteral("Ep 1"), 200, OverflowLine::Cut::Fade);
    shown->setScrolling(true);
    EXPECT_TRUE(shown->fits());
    EXPECT_EQ(shown->marquee(), nullptr);
    EXPECT_FALSE(frames.hasClients());
    const std::vector<int> ink = columnInk(shown->grab().toImage());
    const auto first = std::find_if(ink.begin(), ink.end(), [](int v) { return v > 0; });
    const auto last = std::find_if(ink.rbegin(), ink.rend(), [](int v) { return v > 0; });
    ASSERT_NE(first, ink.end());
    const int left = int(first - ink.begin());
    const int right = int(ink.rend() - last) - 1;
    EXPECT_NEAR(left, 200 - right - 1, 3);  // as much room on either side
}

TEST_F(OverflowLineTest, ALongLineIsClippedOrFadedAtTheRightEdge) {
    const QString text = QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    OverflowLine* clipped = line(text, 120, OverflowLine::Cut::Clip);
    ASSERT_FALSE(clipped->fits());
    const std::vector<int> clipInk = columnInk(clipped->grab().toImage());
    clipped->setCut(OverflowLine::Cut::Fade);
    const std::vector<int> fadeInk = columnInk(clipped->grab().toImage());
    const auto sum = [](const std::vector<int>& ink, int from, int to) {
        return std::accumulate(ink.begin() + from, ink.begin() + to, 0);
    };
    // Both start at the left edge and keep it whole.
    EXPECT_GT(sum(clipInk, 0, 4), 0);
    EXPECT_EQ(sum(fadeInk, 0, 60), sum(clipInk, 0, 60));
    // Over the last ellipsis width the faded line thins out to almost nothing at the edge.
    const int tail = clipped->fontMetrics().horizontalAdvance(QChar(0x2026));
    EXPECT_GT(sum(clipInk, 120 - tail, 120), 0);
    EXPECT_LT(sum(fadeInk, 120 - tail, 120), sum(clipInk, 120 - tail, 120) * 0.7);
    EXPECT_GT(sum(clipInk, 118, 120), 0);
    EXPECT_LT(sum(fadeInk, 118, 120), sum(clipInk, 118, 120) / 4);
}

TEST_F(OverflowLineTest, ALongLineScrollsFortyPixelsASecondOnlyWhileScrollingAndShown) {
    const QString text = QStringLiteral("Episode 12: the very long name of an episode");
    OverflowLine* shown = line(text, 160, OverflowLine::Cut::Clip);
    EXPECT_EQ(shown->marquee(), nullptr);
    shown->setScrolling(true);
    ASSERT_NE(shown->marquee(), nullptr);
    EXPECT_DOUBLE_EQ(shown->marquee()->roundLength(),
                     shown->fontMetrics().horizontalAdvance(text) + 10);
    step(0);
    const std::vector<int> before = columnInk(shown->grab().toImage());
    step(500);
    EXPECT_DOUBLE_EQ(shown->marquee()->offset(), 20);
    const std::vector<int> after = columnInk(shown->grab().toImage());
    // Inside the faded ends the picture has moved 20 pixels to the left.
    int compared = 0;
    for (int x = 16; x + 20 < 144; ++x) {
        EXPECT_EQ(after[std::size_t(x)], before[std::size_t(x + 20)]) << "column " << x;
        ++compared;
    }
    EXPECT_GT(compared, 80);

    // Hidden, it takes no frames and stays where it was.
    holder.hide();
    step(500);
    EXPECT_DOUBLE_EQ(shown->marquee()->offset(), 20);
    EXPECT_FALSE(frames.hasClients());
    holder.show();
    EXPECT_TRUE(frames.hasClients());
    // Scrolling off: back to the cut line, nothing left to take frames.
    shown->setScrolling(false);
    EXPECT_EQ(shown->marquee(), nullptr);
    step(500);
    EXPECT_FALSE(frames.hasClients());
}

class PopupMenuTest : public ::testing::Test {
protected:
    PopupMenuTest() {
        window.setGeometry(100, 300, 300, 200);
        button = new QPushButton(QStringLiteral("open"), &window);
        button->setGeometry(40, 100, 80, 30);
        window.show();
        for (const char* name : {"one", "two", "three"}) menu.addAction(name);
    }
    ~PopupMenuTest() override { menu.hide(); }
    QWidget window;
    QPushButton* button;
    QMenu menu;
};

TEST_F(PopupMenuTest, TheMenuOpensAtTheButtonsCornerMovedByTheOffset) {
    popupMenuFrom(menu, *button, {.offset = {0, 30}});
    ASSERT_TRUE(test::spinUntil([&] { return menu.isVisible(); })) << "the menu never opened";
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, 30)));
}

TEST_F(PopupMenuTest, ItemHeightAndPaddingSizeTheMenuAboveTheButton) {
    const int lines = 3;
    popupMenuFrom(menu, *button, {.offset = {0, -30 * lines - 20}, .itemHeight = 30, .padding = 8});
    ASSERT_TRUE(test::spinUntil([&] { return menu.isVisible(); })) << "the menu never opened";
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, -110)));
    const QList<QAction*> items = menu.actions();
    for (int i = 0; i < lines; ++i) {
        SCOPED_TRACE(i);
        const QRect item = menu.actionGeometry(items[i]);
        EXPECT_EQ(item.height(), 30);
        EXPECT_EQ(item.top(), 8 + 30 * i);
    }
    // Three items and the padding: the menu ends 4 pixels above the button.
    EXPECT_EQ(menu.height(), 30 * lines + 16);
    EXPECT_EQ(menu.geometry().bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y() - 4);
}

}  // namespace
}  // namespace quenlo::toolkit
