#include "../browse/browse_test_support.h"

#include "app/ui_texts.h"
#include "pages/browse/item_card_layout.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/detail_cover.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/episode_panel.h"
#include "pages/detail/likes_section.h"
#include "platform/clock.h"
#include "toolkit/overflow_line.h"

#include "support/event_wait.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quenlo::pages::detail {
namespace {

// Hands out one picture at once: the top half red, the bottom half blue.
class TwoColourPicture : public browse::PictureLoader {
public:
    void requestPicture(const QString&, const QString&, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(140, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 140; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
};

runtime::VideoItem coverItem() {
    runtime::VideoItem item;
    item.id = QStringLiteral("v1");
    item.name = QStringLiteral("Video");
    item.pic = QStringLiteral("http://127.0.0.1:1/cover.jpg");
    return item;
}

// The page background behind the cover, seen through the backdrop's opacity.
QColor over(QColor colour, double alpha, QColor background) {
    return QColor::fromRgbF(float(colour.redF() * alpha + background.redF() * (1 - alpha)),
                            float(colour.greenF() * alpha + background.greenF() * (1 - alpha)),
                            float(colour.blueF() * alpha + background.blueF() * (1 - alpha)));
}

// The smallest sum of the three colour channels over the image.
int darkest(const QImage& image) {
    int least = 3 * 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            least = std::min(least, c.red() + c.green() + c.blue());
        }
    return least;
}

TEST(CoverFadeMask, TheBackdropShowsAtMostEightyPercentInTheBandAndNothingAtItsEnds) {
    // 225 high: the band runs from 30 to 195 (0.1 x 225 < 30).
    QImage image(10, 225, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    applyCoverFadeMask(image);
    for (int y : {0, 29, 30, 45, 85, 112, 140, 180, 195, 224}) {
        SCOPED_TRACE(y);
        // Pixel centres: y + 0.5 along the band of 165 pixels, full between a third and two.
        const double t = (y + 0.5 - 30) / 165;
        const double expected = t <= 0 || t >= 1 ? 0 : 0.8 * std::min({1.0, 3 * t, 3 * (1 - t)});
        EXPECT_NEAR(qAlpha(image.pixel(5, y)) / 255.0, expected, 0.01);
    }
    // Taller than 300: the band starts at a tenth of the height.
    QImage tall(4, 400, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::white);
    applyCoverFadeMask(tall);
    EXPECT_EQ(qAlpha(tall.pixel(1, 39)), 0);
    EXPECT_GT(qAlpha(tall.pixel(1, 45)), 0);
}

// The guess-you-like grid keeps the covers of the cards near its view only: a like scrolled far
// away lets its cover go, and asks for it again when it comes back.
TEST(LikesSection, CoversFarFromTheViewAreLetGoAndAskedForAgainOnReturn) {
    app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
    std::vector<runtime::SiteItemFields> likes;
    const auto site = std::make_shared<runtime::SiteSource>();
    site->key = QStringLiteral("s");
    for (int i = 0; i < 60; ++i) {
        runtime::SiteItemFields like;
        like.id = QString::number(i);
        like.name = QStringLiteral("Like");
        like.site = site;
        like.pic = QStringLiteral("http://127.0.0.1:1/l.png");
        likes.push_back(like);
    }
    DetailTexts layout;
    layout.likesWidth = 150;
    layout.likesRatio = -1;
    browse::test::RecordingPictures pictures;
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    addLikesSection(*column, &panel, likes, layout, QStringLiteral("V"), &pictures, {});
    panel.resize(320, 400);
    panel.show();
    const QString first = browse::coverCacheKey(QStringLiteral("s###0"));
    const QString last = browse::coverCacheKey(QStringLiteral("s###59"));
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return pictures.asked.contains(first); }))
        << "the first like never asked for its cover";
    EXPECT_FALSE(pictures.asked.contains(last)) << "far below: not asked";
    auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("likes"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_TRUE(pictures.evicted.contains(first));
    EXPECT_TRUE(pictures.asked.contains(last));
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(pictures.asked.count(first), 2);
}

TEST(CoverView, PortraitPaintsTheBlurredFadedBackdropOnceForEachSize) {
    TwoColourPicture pictures;
    QWidget page;
    QPalette colours = page.palette();
    colours.setColor(QPalette::Window, Qt::white);
    page.setPalette(colours);
    page.setAutoFillBackground(true);
    page.resize(400, 225);
    auto* cover = new CoverView(coverItem(), std::nullopt, &pictures, &page);
    cover->setGeometry(0, 0, 400, 225);
    cover->setPortrait(true);
    page.show();
    ASSERT_TRUE(cover->hasPicture());

    const QImage shot = page.grab().toImage();
    ASSERT_EQ(cover->faceRenders(), 1);
    ASSERT_FALSE(cover->face().isNull());
    // Outside the centred cover (180 high at the card ratio): the backdrop. Its top and bottom
    // show the page; the middle row, where the picture turns from red to blue, shows both colours
    // mixed by the blur at 80 %.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(5, 220), QColor(Qt::white));
    const QColor middle = shot.pixelColor(5, 112);
    const QColor mixed = over(QColor::fromRgbF(0.5f, 0, 0.5f), 0.8, Qt::white);
    EXPECT_NEAR(middle.red(), mixed.red(), 14);
    EXPECT_NEAR(middle.blue(), mixed.blue(), 14);
    EXPECT_NEAR(middle.green(), mixed.green(), 3);
    // 60 rows into the picture's red half: red at the band's full 80 %.
    const QColor red = shot.pixelColor(5, 75);
    const QColor redOver = over(Qt::red, 0.8 * std::min(1.0, 3 * (75.5 - 30) / 165), Qt::white);
    EXPECT_NEAR(red.red(), redOver.red(), 4);
    EXPECT_NEAR(red.green(), redOver.green(), 6);
    // The cover itself, in the middle, at full strength and not blurred.
    EXPECT_EQ(shot.pixelColor(200, 60), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(200, 160), QColor(Qt::blue));

    // The cover's rounded corners show the backdrop, not holes: no pixel is black.
    EXPECT_GT(darkest(shot), 150);

    // Repaints copy the face; a new size makes it again.
    (void)page.grab();
    cover->repaint();
    EXPECT_EQ(cover->faceRenders(), 1);
    cover->resize(360, 202);
    (void)page.grab();
    EXPECT_EQ(cover->faceRenders(), 2);
    EXPECT_EQ(cover->face().size(), QSize(360, 202) * cover->devicePixelRatioF());

    // Landscape has no backdrop: beside the cover the page shows, also at its corners.
    cover->setPortrait(false);
    const QImage flat = page.grab().toImage();
    EXPECT_EQ(flat.pixelColor(359, 112), QColor(Qt::white));
    EXPECT_GT(darkest(flat), 150);
    EXPECT_EQ(cover->faceRenders(), 3);
}

VideoDetail detailWith(const QStringList& names) {
    VideoDetail detail;
    detail.item = coverItem();
    EpisodeList hd, sd;
    for (int i = 0; i < names.size(); ++i) {
        hd.push_back({QStringLiteral("HD"), i, names[i], QStringLiteral("c%1").arg(i)});
        sd.push_back({QStringLiteral("SD"), i, names[i], QStringLiteral("s%1").arg(i)});
    }
    detail.playLists = {{QStringLiteral("HD"), hd}, {QStringLiteral("SD"), sd}};
    return detail;
}

// Whether some pixel of the widget's grab lies within a few levels of `colour`.
bool showsColour(QWidget& widget, QColor colour) {
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                24)
                return true;
        }
    return false;
}

class EpisodePanelVisuals : public ::testing::Test {
protected:
    EpisodePanelVisuals() : frames(clock, false) {
        app::UiTextsDelegate::loadUiTexts({QStringLiteral("zh"), QStringLiteral("CN")});
        window.setGeometry(100, 100, 600, 400);
    }
    EpisodePanel* open(const QStringList& names, std::int64_t selected) {
        auto* panel = new EpisodePanel(
            [this] { return &channel; }, std::make_shared<VideoDetail>(detailWith(names)),
            {QStringLiteral("HD"), selected, false, false}, nullptr, {}, true, &frames, &window);
        panel->setGeometry(0, 0, 600, 400);
        window.show();
        EXPECT_TRUE(test::spinUntil([&] { return panel->episodeButtons().count(selected) > 0; }))
            << "no button for the selected episode";
        return panel;
    }
    static toolkit::OverflowLine* nameOf(const EpisodePanel& panel, int index) {
        return panel.episodeButtons().at(index)->findChild<toolkit::OverflowLine*>();
    }
    void step(qint64 ms) {
        clock.advance(ms);
        frames.advanceFrame();
    }

    platform::ManualClock clock;
    toolkit::FrameScheduler frames;
    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    QWidget window;
};

TEST_F(EpisodePanelVisuals, OnlyTheSelectedLongNameScrollsAndTheSelectionTakesItAlong) {
    const QString longName = QStringLiteral("第一集 一个很长很长很长很长很长的名字");
    EpisodePanel* panel = open({longName, longName, QStringLiteral("3")}, 0);
    toolkit::OverflowLine* first = nameOf(*panel, 0);
    toolkit::OverflowLine* second = nameOf(*panel, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), longName);
    ASSERT_FALSE(first->fits());
    ASSERT_NE(first->marquee(), nullptr);
    EXPECT_EQ(second->marquee(), nullptr);
    EXPECT_EQ(nameOf(*panel, 2)->marquee(), nullptr);  // fits: shown as it is
    EXPECT_DOUBLE_EQ(first->marquee()->roundLength(),
                     first->fontMetrics().horizontalAdvance(longName) + 10);
    step(0);
    step(250);
    EXPECT_DOUBLE_EQ(first->marquee()->offset(), 10);

    QTest::mouseClick(panel->episodeButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(panel->model().selectedIndex(), 1);
    EXPECT_EQ(first->marquee(), nullptr);
    ASSERT_NE(second->marquee(), nullptr);
    // The selected name is drawn in the highlighted text colour on the highlight, the others in
    // the button text colour.
    EXPECT_TRUE(showsColour(*panel->episodeButtons().at(1),
                            panel->palette().color(QPalette::HighlightedText)));
    EXPECT_FALSE(
        showsColour(*panel->episodeButtons().at(1), panel->palette().color(QPalette::ButtonText)));
    EXPECT_TRUE(
        showsColour(*panel->episodeButtons().at(0), panel->palette().color(QPalette::ButtonText)));

    // Out of sight no marquee takes frames.
    window.hide();
    const double at = second->marquee()->offset();
    step(500);
    EXPECT_DOUBLE_EQ(second->marquee()->offset(), at);
    EXPECT_FALSE(frames.hasClients());
}

// The chapter panel's highlighted chapter, too long for its button, scrolls; the others are cut.
TEST_F(EpisodePanelVisuals, OnlyTheHighlightedLongChapterNameScrolls) {
    const QString longName = QStringLiteral("第一章 一个很长很长很长很长很长很长很长的名字");
    std::vector<app::VodEpisode> chapters;
    for (int i = 0; i < 3; ++i)
        chapters.push_back({QStringLiteral("正文"), i, i == 2 ? QStringLiteral("3") : longName,
                            QStringLiteral("u%1").arg(i)});
    auto detail = std::make_shared<BookDetail>();
    detail->volumes = {{QStringLiteral("正文"), chapters}};
    auto book = std::make_shared<reader::ChapterBook>();
    book->lists = detail->volumes;
    reader::ChapterController controller([this] { return &channel; }, book,
                                         {QStringLiteral("正文"), 0, false, false}, {});
    auto* panel = new BookChapterPanel(detail, controller, nullptr, {}, {}, true, &frames, &window);
    panel->setGeometry(0, 0, 600, 400);
    window.show();
    ASSERT_TRUE(test::spinUntil([&] { return panel->chapterArea()->buttons().count(1) > 0; }));
    const auto nameAt = [&](int index) {
        return panel->chapterArea()->buttons().at(index)->findChild<toolkit::OverflowLine*>();
    };
    ASSERT_TRUE(nameAt(0) && nameAt(1) && nameAt(2)) << "the names are drawn by lines";
    EXPECT_EQ(nameAt(0)->text(), longName);
    ASSERT_FALSE(nameAt(0)->fits());
    ASSERT_NE(nameAt(0)->marquee(), nullptr) << "the highlighted long name does not scroll";
    EXPECT_EQ(nameAt(1)->marquee(), nullptr);
    EXPECT_EQ(nameAt(2)->marquee(), nullptr);
    EXPECT_EQ(panel->chapterArea()->buttons().at(0)->text(), longName) << "the button's name";
    step(0);
    step(250);
    EXPECT_DOUBLE_EQ(nameAt(0)->marquee()->offset(), 10);
    // The highlight moves with the chosen chapter, and the marquee with it.
    panel->openChapterReader(1);
    ASSERT_TRUE(test::spinUntil([&] { return nameAt(1)->marquee() != nullptr; }));
    EXPECT_EQ(nameAt(0)->marquee(), nullptr);
    EXPECT_TRUE(showsColour(*panel->chapterArea()->buttons().at(1),
                            panel->palette().color(QPalette::HighlightedText)));
}

TEST_F(EpisodePanelVisuals, BothHeaderMenusOpenThirtyPixelsBelowTheTopOfTheirButton) {
    QStringList names;
    for (int i = 0; i < 120; ++i) names << QString::number(i + 1);
    EpisodePanel* panel = open(names, 0);
    struct Case {
        QToolButton* button;
        QMenu* menu;
        QStringList labels;
    } cases[] = {
        {panel->sourceButton(), panel->sourceMenu(), {"HD", "SD"}},
        {panel->jumpButton(), panel->jumpMenu(), {"1 - 50", "51 - 100", "101 - 120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.front().toStdString());
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return c.menu->isVisible(); })) << "no menu";
        EXPECT_EQ(c.menu->pos(), c.button->mapToGlobal(QPoint(0, 30)));
        QStringList labels;
        for (QAction* action : c.menu->actions()) labels << action->text();
        EXPECT_EQ(labels, c.labels);
        c.menu->hide();
    }
    // A choice still reaches the panel.
    panel->sourceMenu()->actions()[1]->trigger();
    EXPECT_EQ(panel->shownSource(), "SD");
}

}  // namespace
}  // namespace quenlo::pages::detail
