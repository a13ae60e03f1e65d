/*
 * Exercises the small views that several screens share: the empty state, list status rows,
 * settings rows, toasts and single-line text that shrinks to fit. Most tests build a real widget,
 * give it a size and read back geometry, palette or text, so showing and resizing come before the
 * checks. The list tests drive the status views from a scripted source whose items are its own
 * load numbers, which makes each reload visible in the item list. Tests that alter the application
 * palette or style sheet put them back, as all tests share one QApplication.
 */
#include "app/ui/empty_state_view.h"
#include "app/ui/fitted_line_text.h"
#include "app/ui/list_status_views.h"
#include "app/ui/settings_row.h"
#include "app/ui/show_toast.h"
#include "toolkit/paged_list_view.h"
#include "toolkit/progress_spinner.h"
#include "toolkit/toast_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

using toolkit::ListStatus;

TEST(EmptyStateView, IconGapMessageAndButtonsThatRunTheirOwnCallback) {
    EmptyStateView bare({.message = "暂无数据"});
    // Without action labels no button row is built at all, so callers have to expect null here.
    EXPECT_EQ(bare.actionRow(), nullptr);
    auto* icon = qobject_cast<QLabel*>(bare.iconView());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text(), QString(QChar(0xED59)));
    EXPECT_EQ(icon->font().family(), toolkit::kRemixIconFamily);
    EXPECT_EQ(icon->font().pixelSize(), 50);
    EXPECT_EQ(bare.messageLabel()->text(), "暂无数据");

    // Each callback records its own index, so the click at the end shows which one ran as well as
    // that one did.
    std::vector<int> ran;
    EmptyStateView two({.message = "站源数据列表为空",
                        .actionLabels = {"去设置", "重新加载"},
                        .actionCallbacks = {[&] { ran.push_back(0); }, [&] { ran.push_back(1); }},
                        .labelColors = std::vector<QColor>{Qt::red, Qt::blue},
                        .messageColor = QColor(Qt::green)});
    // Size and visibility are set before any geometry is read, because a layout places its
    // children only once the widget is laid out.
    two.resize(400, 300);
    two.show();
    ASSERT_EQ(two.buttons().size(), 2u);
    EXPECT_EQ(two.messageLabel()->palette().color(QPalette::WindowText), QColor(Qt::green));
    EXPECT_EQ(two.buttons()[1]->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    // Side by side in the middle of the row.
    const QRect a = two.buttons()[0]->geometry(), b = two.buttons()[1]->geometry();
    EXPECT_EQ(a.top(), b.top());
    EXPECT_LT(a.right(), b.left());
    // The midpoint between the outer edges of the two buttons should be the middle of the row. The
    // 2 pixels of slack absorb integer rounding in the layout.
    EXPECT_NEAR((a.left() + b.right()) / 2.0, two.actionRow()->width() / 2.0, 2);
    two.buttons()[1]->click();
    EXPECT_EQ(ran, std::vector<int>{1});
}

// A source that fails or succeeds as told, at once.
class ScriptedSource : public toolkit::ItemListController<int> {
public:
    // The test decides when the list ends; loading a page does not change this answer.
    bool hasMorePages() const override { return more; }
    bool succeed = true;
    bool more = true;
    // Failed loads count as well, which is why the first item after one failure is 2 and not 1.
    int loads = 0;

protected:
    // The appended item is the number of the load that made it, so items() tells which load filled
    // the list. A failed load leaves the list untouched.
    QCoro::Task<bool> loadPage() override {
        ++loads;
        if (succeed) appendItems({loads});
        co_return succeed;
    }
};

// Labels are gathered before buttons, whatever their order on screen, so "暂无数据|重新加载" means a
// message followed by a button. Only descendants are searched, not the view itself.
QString textOf(QWidget* view) {
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>()) texts << label->text();
    for (auto* button : view->findChildren<QPushButton*>()) texts << button->text();
    return texts.join('|');
}

TEST(ListStatusViews, EachFamilyMapsEachStatus) {
    ScriptedSource source;
    struct Case {
        ListStatusViews family;
        ListStatus status;
        QString text;  // "" for the zero-height box
        // Only one case sets this: a SearchGrid that is LoadingMore shows its loading row without
        // the flag and collapses to nothing with it.
        bool searchFlag = false;
    } cases[] = {
        {ListStatusViews::Standard, ListStatus::Idle, ""},
        {ListStatusViews::Standard, ListStatus::NoMore, ""},
        {ListStatusViews::Standard, ListStatus::LoadingMore, "正在加载列表..."},
        {ListStatusViews::Standard, ListStatus::FirstLoading, "正在加载列表..."},
        {ListStatusViews::Standard, ListStatus::MoreFailed, "重新加载"},
        {ListStatusViews::Standard, ListStatus::FirstLoadFailed, "暂无数据|重新加载"},
        {ListStatusViews::Standard, ListStatus::Empty, "暂无数据|重新加载"},
        {ListStatusViews::History, ListStatus::FirstLoadFailed, ""},
        {ListStatusViews::History, ListStatus::MoreFailed, ""},
        {ListStatusViews::History, ListStatus::FirstLoading, "正在加载，请稍候..."},
        {ListStatusViews::History, ListStatus::Empty, "暂无数据"},
        {ListStatusViews::History, ListStatus::LoadingMore, "正在加载列表..."},
        {ListStatusViews::SearchGrid, ListStatus::LoadingMore, "正在加载列表..."},
        {ListStatusViews::SearchGrid, ListStatus::LoadingMore, "", true},
        {ListStatusViews::SearchGrid, ListStatus::Empty, ""},
    };
    // In the Standard family, Empty first reads as glyph, message and button joined by bars.
    // Taking out the glyph leaves "|暂无数据|重新加载", and the pattern then drops the leading bar.
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> view(
            buildListStatusView(c.family, c.status, source, c.searchFlag));
        // The icon glyph of the empty state is a label too; leave it out.
        QString text = textOf(view.get()).remove(QChar(0xED59)).remove(QRegularExpression("^\\|"));
        EXPECT_EQ(text, c.text) << int(c.family) << "/" << int(c.status);
        // No text is not enough, as a blank view could still take up room in the list; the height
        // limit has to be zero too.
        if (c.text.isEmpty()) {
            EXPECT_EQ(view->maximumHeight(), 0);
        }
    }
    LoadingRow row("x", 16);
    EXPECT_EQ(row.spinner()->size(), QSize(16, 16));
    EXPECT_EQ(row.spinner()->strokeWidth(), 3);
}

TEST(ListStatusViews, ActionsRetryTheFurtherPageOrReloadFromTheStart) {
    ScriptedSource source;
    // The item builder turns each number into a label, and the status builder is called with
    // whatever status the list is in. It captures the source by reference, so the source has to
    // outlive the view.
    toolkit::PagedListView view(
        &source, [](int i) { return new QLabel(QString::number(i)); },
        [&](ListStatus s) { return buildListStatusView(ListStatusViews::Standard, s, source); });
    view.resize(300, 2000);
    source.succeed = false;
    view.show();
    // Handling one event can post another, so the loop is run several times to let showing,
    // loading and the change of status view settle.
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::FirstLoadFailed);
    auto buttons = view.statusView()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    source.succeed = true;
    // With no further pages the list stops after this load, which is what puts NoMore in the
    // footer.
    source.more = false;
    buttons[0]->click();  // reload from the first page
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    // Load 1 failed and added nothing; the click caused load 2, which added its own number.
    EXPECT_EQ(source.items(), std::vector<int>{2});
    EXPECT_EQ(view.shownFooterStatus(), ListStatus::NoMore);

    // Starting values that differ from the reset values 0 and -1, so the checks below prove that
    // both references were written.
    int counter = 5, count = 9;
    source.more = true;
    // The task is kept but not awaited. The source finishes its load without suspending, so the
    // results can be checked straight away.
    auto refreshed = refreshCategoryList(counter, count, source);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(source.items(), std::vector<int>{3});  // cleared, then the first page again
}

TEST(SettingsRow, IconTitleTrailingAndTap) {
    int taps = 0;
    auto* trailing = new QLabel("on");
    SettingsRow row({.title = "色彩",
                     .icon = {0xEB1B, toolkit::kRemixIconFamily},
                     .onTap = [&] { ++taps; },
                     .trailing = trailing});
    row.resize(300, 48);
    row.show();
    EXPECT_EQ(qobject_cast<QLabel*>(row.titleView())->text(), "色彩");
    EXPECT_EQ(row.trailingView(), trailing);
    // The tolerance is there because a colour stores its alpha as an integer, so 0.7 does not come
    // back exactly.
    EXPECT_NEAR(row.iconColor().alphaF(), 0.7, 0.01);
    EXPECT_EQ(row.iconLabel()->palette().color(QPalette::WindowText).rgba(),
              row.iconColor().rgba());
    // QRect::right() is the last column inside the rectangle, hence the extra 1. An icon in
    // columns 0 to 23 and a title starting at 32 are 32 - 23 - 1 = 8 apart.
    EXPECT_EQ(row.titleView()->geometry().left() - row.iconLabel()->geometry().right() - 1,
              SettingsRow::kIconGap);
    // The point is the middle of the 300 by 48 row, so the tap is tried on the row's body and not
    // on its icon.
    QTest::mouseClick(&row, Qt::LeftButton, {}, {150, 24});
    EXPECT_EQ(taps, 1);

    // The tint follows a new application palette (a theme change).
    const QPalette original = QApplication::palette();
    QPalette red = original;
    red.setColor(QPalette::Highlight, Qt::red);
    QApplication::setPalette(red);
    // The palette change is checked with an application style sheet in force as well, since both
    // are set before events are processed.
    qApp->setStyleSheet("QPushButton { border: none; }");
    QCoreApplication::processEvents();
    // rgb() leaves alpha out of the comparison, because the tint is a translucent form of the
    // highlight colour.
    EXPECT_EQ(row.iconLabel()->palette().color(QPalette::WindowText).rgb(), QColor(Qt::red).rgb());
    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);

    SettingsRow inert({.title = "x"});
    inert.tap();  // no action given: does nothing, still takes the tap
    SettingsSection section({new SettingsRow({.title = "a"}), new SettingsRow({.title = "b"})});
    EXPECT_EQ(section.rows().size(), 2u);
}

TEST(ShowToast, ThirtyPixelsAboveTheBottomCentre) {
    QWidget root;
    root.resize(800, 600);
    root.show();
    toolkit::OverlayHost overlay(&root);
    // Nothing advances this clock, so the toast cannot run out of time while it is being measured.
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    toolkit::ToastHost host(overlay, frames);
    // The page is a child of the widget that carries the overlay, and showToast gets only the
    // page. It has to find the host from there, which is why the orphan at the end gets null.
    auto* page = new QWidget(&root);
    QLabel* toast = showToast("加载配置失败...", page);
    ASSERT_NE(toast, nullptr);
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge: 570 in a
    // root 600 high.
    EXPECT_EQ(toast->geometry().bottom() + 1, 600 - 30);
    EXPECT_LE(std::abs(toast->geometry().center().x() - 400), 1);
    EXPECT_TRUE(toast->styleSheet().contains("border-radius: 10px"));
    QWidget orphan;
    EXPECT_EQ(showToast("x", &orphan), nullptr);
}

// The probe sees unscaled whole sizes, while the result carries the scaled one. With scale 1.5 and
// 12 as the largest size that fits, the answer is 12 * 1.5 = 18. When nothing fits, the smallest
// size is still returned, scaled, with false.
TEST(FittedLineText, BisectionOverWholeSizes) {
    struct Case {
        double minimum, preferred, scale;
        int largestFitting;  // sizes up to this fit; 0: none
        FitResult expected;
    } cases[] = {
        {10, 20, 1.0, 15, {15, true}},   {10, 20, 1.5, 12, {18, true}},
        {10.5, 20, 1.0, 5, {10, false}},  // none from floor(10.5) = 10 up
        {18, 18, 1.0, 18, {18, true}},   {18, 18, 2.0, 17, {36, false}},
    };
    for (const Case& c : cases) {
        int probes = 0;
        // The predicate is true up to one size and false beyond it; bisection relies on that
        // shape.
        const FitResult r = findFittingFontSize(c.minimum, c.preferred, c.scale, [&](int size) {
            ++probes;
            return size <= c.largestFitting;
        });
        EXPECT_EQ(r, c.expected) << c.minimum << " " << c.preferred;
        // Sizes 10 to 20 are eleven candidates, which halving settles in at most four probes.
        // Stepping down from 20 to 15 would take six and fail here.
        EXPECT_LE(probes, 5);
    }
}

TEST(FittedLineText, PreferredSizeOrLargestFittingOrOverflow) {
    QSize overflowNatural;
    // The callback supplies the replacement widget. Its second argument is kept so that the test
    // can see which natural size is reported.
    const auto overflow = [&](QSize, QSize natural) -> QWidget* {
        overflowNatural = natural;
        return new QLabel("overflow");
    };
    FittedLineText text(
        {.text = "第一章 开始", .fontSize = 20, .minimumFontSize = 10, .overflow = overflow});
    // Limits are derived from a measured size and not from fixed pixels, so the test holds with
    // whatever font is installed.
    const QSize natural = text.measure(20);
    text.fitTo(natural);
    EXPECT_EQ(text.result(), (FitResult{20, true}));  // fits at the preferred size: no search

    text.fitTo({natural.width() * 3 / 4, natural.height()});
    EXPECT_TRUE(text.result().fits);
    EXPECT_LT(text.result().fontSize, 20);
    EXPECT_GE(text.result().fontSize, 10);
    // At scale 1 the result is a whole number, so the cast loses nothing. This size must fit and
    // the next one up must not, which proves it is the largest.
    const int shown = int(text.result().fontSize);
    EXPECT_LE(text.measure(shown).width(), natural.width() * 3 / 4);
    EXPECT_GT(text.measure(shown + 1).width(), natural.width() * 3 / 4);

    text.fitTo({natural.width(), natural.height() / 3});  // too low for one line even at 10
    EXPECT_FALSE(text.result().fits);
    ASSERT_NE(text.overflowView(), nullptr);
    // The reported size is the one at the preferred 20, not at the minimum where the search gave
    // up.
    EXPECT_EQ(overflowNatural, natural);

    FittedLineText scaled({.text = "abc",
                           .fontSize = 16,
                           .minimumFontSize = 16,
                           .overflow = overflow,
                           .textScale = 1.5});
    scaled.fitTo({1000, 1000});
    // The minimum equals the preferred size, so there is one candidate: 16 * 1.5 = 24, and the
    // label's font uses the scaled value.
    EXPECT_EQ(scaled.result(), (FitResult{24, true}));
    EXPECT_EQ(scaled.label()->font().pixelSize(), 24);
}

}  // namespace
}  // namespace quenlo::app
