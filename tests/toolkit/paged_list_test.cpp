#include "support/event_wait.h"
#include "toolkit/drag_scroller.h"
#include "toolkit/paged_list_view.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

// Lets a test decide when and how each page load ends.
class Gate : public QObject {
    Q_OBJECT
signals:
    void released(bool ok);
};

// Pages of three numbers; `pageCount` pages in all. Each load waits for the gate.
class NumberSource : public ItemListController<int> {
public:
    explicit NumberSource(int pageCount) : m_pageCount(pageCount) {}
    bool hasMorePages() const override { return m_loaded < m_pageCount; }
    Gate gate;
    int loads = 0;
    bool emptyPages = false;

protected:
    QCoro::Task<bool> loadPage() override {
        ++loads;
        const bool ok = co_await qCoro(&gate, &Gate::released);
        if (!ok) co_return false;
        ++m_loaded;
        if (!emptyPages) appendItems({m_loaded * 10 + 1, m_loaded * 10 + 2, m_loaded * 10 + 3});
        co_return true;
    }
    void clearItems() override {
        ItemListController::clearItems();
        m_loaded = 0;
    }

private:
    int m_pageCount;
    int m_loaded = 0;
};

// A row 20 high showing its index.
QWidget* numberRow(int index) {
    auto* w = new QLabel(QString::number(index));
    w->setFixedHeight(20);
    return w;
}

class PagedListTest : public ::testing::Test {
protected:
    PagedListTest()
        : source(3), view(&source, &numberRow, [](ListStatus s) {
              auto* w = new QLabel(QString::number(int(s)));
              w->setFixedHeight(s == ListStatus::Idle || s == ListStatus::NoMore ? 0 : 30);
              return w;
          }) {
        view.resize(200, 1000);  // tall enough that the footer is always in view
    }
    // Delivers the queued rebuilds and the loads they schedule.
    void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    NumberSource source;
    PagedListView view;
};

TEST_F(PagedListTest, LoadsFirstPageOnShowThenFurtherPagesUntilTheEnd) {
    EXPECT_EQ(source.status(), ListStatus::FirstLoading);
    view.show();
    settle();
    EXPECT_EQ(source.loads, 1);
    EXPECT_TRUE(source.isBusy());
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::FirstLoading);
    settle();
    EXPECT_EQ(source.loads, 1);  // no second load while one runs

    emit source.gate.released(true);
    settle();
    EXPECT_EQ(view.itemWidgets().size(), 3u);
    // The footer is in view, so the next page is already loading.
    EXPECT_EQ(source.loads, 2);
    EXPECT_EQ(view.shownFooterStatus(), ListStatus::LoadingMore);
    emit source.gate.released(true);
    settle();
    emit source.gate.released(true);
    settle();
    EXPECT_EQ(source.items().size(), 9u);
    EXPECT_EQ(source.loads, 3);
    EXPECT_EQ(view.shownFooterStatus(), ListStatus::NoMore);
    source.loadMore();  // no page left: nothing starts
    settle();
    EXPECT_EQ(source.loads, 3);
}

TEST(PagedListEnd, ScrollingAListToItsVeryEndLoadsTheNextPageUnderAFooterOfNoHeight) {
    NumberSource source(3);
    // Rows of 20; the idle footer is an empty box of no height, as the app's list views give.
    PagedListView view(&source, &numberRow, [](ListStatus s) {
        if (s == ListStatus::Idle) return new QWidget;
        auto* w = new QLabel(QString::number(int(s)));
        w->setFixedHeight(30);
        return static_cast<QWidget*>(w);
    });
    view.resize(200, 50);  // three rows: the list scrolls
    auto settle = [] {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    };
    view.show();
    settle();
    emit source.gate.released(true);
    settle();
    ASSERT_EQ(view.itemWidgets().size(), 3u);
    ASSERT_EQ(view.shownFooterStatus(), ListStatus::Idle);
    EXPECT_EQ(source.loads, 1) << "the end is not in view yet";
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());  // the last row's bottom on the view's bottom edge
    settle();
    EXPECT_EQ(source.loads, 2) << "the end came into view";
}

TEST_F(PagedListTest, FailuresOnFirstAndLaterPagesAndRetry) {
    view.show();
    settle();
    emit source.gate.released(false);
    settle();
    EXPECT_EQ(source.status(), ListStatus::FirstLoadFailed);
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::FirstLoadFailed);
    EXPECT_EQ(source.loads, 1);  // a failed first page is not retried by itself

    source.retryLoad();  // no items: a refresh with clearing
    settle();
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::FirstLoading);
    emit source.gate.released(true);
    settle();
    emit source.gate.released(false);  // the second page fails
    settle();
    EXPECT_EQ(source.status(), ListStatus::MoreFailed);
    EXPECT_EQ(view.shownFooterStatus(), ListStatus::MoreFailed);
    EXPECT_EQ(source.items().size(), 3u);  // loaded items stay
    const int loads = source.loads;
    settle();
    EXPECT_EQ(source.loads, loads);  // the failed footer waits for a retry

    source.retryLoad();  // items present: the further page again, not the first
    emit source.gate.released(true);
    settle();
    EXPECT_EQ(source.items().size(), 6u);
    EXPECT_EQ(source.items()[3], 21);
}

TEST_F(PagedListTest, EmptyFirstPageAndRefreshWithClearing) {
    source.emptyPages = true;
    view.show();
    settle();
    emit source.gate.released(true);
    settle();
    EXPECT_EQ(source.status(), ListStatus::Empty);
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::Empty);

    source.emptyPages = false;
    source.refreshList(true);
    settle();
    EXPECT_EQ(view.fullAreaStatus(), ListStatus::FirstLoading);
    emit source.gate.released(true);
    settle();
    EXPECT_EQ(source.items(), (std::vector<int>{11, 12, 13}));
    source.close();  // closed: the view hears nothing more
    source.notifyStoreChanged();
    settle();
    EXPECT_EQ(view.itemWidgets().size(), 3u);
}

TEST_F(PagedListTest, PullPastTheStartEdgeRefreshes) {
    int refreshes = 0;
    view.setPullToRefresh([&] { ++refreshes; });
    view.show();
    settle();
    QWidget* vp = view.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, {50, 10});
    for (int y = 20; y <= 110; y += 10) QTest::mouseMove(vp, {50, y});
    EXPECT_GE(view.dragScroller()->pullDistance(), 60);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, {50, 110});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(view.dragScroller()->pullDistance(), 0);
}

// One page of a hundred numbers, at once.
class HundredSource : public ItemListController<int> {
public:
    bool hasMorePages() const override { return items().empty(); }

protected:
    QCoro::Task<bool> loadPage() override {
        std::vector<int> page(100);
        for (int i = 0; i < 100; ++i) page[size_t(i)] = i;
        appendItems(page);
        co_return true;
    }
};

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A shown list of the hundred numbers in rows 20 high, ten rows in view.
class PagedListScroll : public ::testing::Test {
protected:
    PagedListScroll() : view(&source, numberRow, [](ListStatus) { return new QWidget; }) {
        view.resize(200, 200);
        view.show();
        for (int i = 0; i < 6 && view.itemWidgets().size() < 100; ++i)
            QCoreApplication::processEvents();
    }
    HundredSource source;
    PagedListView view;
};

TEST_F(PagedListScroll, AScrollCopiesWhatIsDrawnAndPaintsOnlyTheUncoveredStrip) {
    ASSERT_EQ(view.itemWidgets().size(), 100u);
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (const QPointer<QWidget>& row : view.itemWidgets()) row->installEventFilter(&counter);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(35);
    QCoreApplication::sendPostedEvents();
    // Rows 1 and 2 were in view and still are: copied. Rows 10 and 11 come into view.
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(view.widget()->y(), -35);
    view.resize(200, 150);  // the content stays where the scroll bar says
    QCoreApplication::processEvents();
    EXPECT_EQ(view.widget()->y(), -bar->value());
    view.hide();  // also while hidden, when the viewport does not scroll
    bar->setValue(60);
    EXPECT_EQ(view.widget()->y(), -60);
}

// Keeps the region of each paint event of the widget it watches.
struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(PagedListScroll, AStepRepaintsOnlyTheScrollBarsHandleAndTheBarLooksAsIfPaintedWhole) {
    ASSERT_EQ(view.itemWidgets().size(), 100u);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    // What the window shows of the bar, against the bar painted whole.
    const auto shownBar = [&] {
        const QPoint at = bar->mapTo(view.window(), QPoint(0, 0));
        return view.screen()
            ->grabWindow(view.window()->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto wholeBar = [&] {
        return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const int value : {100, 150}) {  // the bar laid out at its size, away from its ends
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    PaintRegions regions;
    bar->installEventFilter(&regions);
    for (const int value : {300, 500, 400}) {
        regions.painted = QRegion();
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(regions.painted.isEmpty()) << value;
        EXPECT_LT(regions.painted.boundingRect().height(), bar->height() / 2) << value;
        EXPECT_EQ(shownBar(), wholeBar()) << value;
    }
    regions.painted = QRegion();
    bar->setValue(bar->maximum());  // at the end: painted whole
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(regions.painted.boundingRect(), bar->rect());
    EXPECT_EQ(shownBar(), wholeBar());
}

// The header heads the content in every form and scrolls with it; its own size and visibility
// changes move the items.
TEST(PagedListHeader, HeadsTheContentAndScrollsWithIt) {
    struct Form {
        const char* name;
        double cellWidth;
        double cellHeight;
    };
    for (const Form form : {Form{"list", 0, 0}, Form{"grid", 50, 20}, Form{"staggered", 50, 0}}) {
        SCOPED_TRACE(form.name);
        HundredSource source;
        PagedListView view(&source, numberRow, [](ListStatus) { return new QWidget; });
        view.setGrid(form.cellWidth, form.cellHeight);
        auto* header = new QLabel(QStringLiteral("header"));
        header->setFixedHeight(30);
        view.setHeader(header);
        view.resize(200, 200);
        view.show();
        ASSERT_TRUE(test::spinUntil([&] { return view.itemWidgets().size() == 100u; }));
        EXPECT_EQ(header->geometry(), QRect(0, 0, view.viewport()->width(), 30));
        EXPECT_EQ(view.itemWidgets()[0]->y(), 30);
        const int bottom = view.itemWidgets().back()->geometry().bottom();
        EXPECT_GE(view.widget()->height(), bottom + 1);

        view.verticalScrollBar()->setValue(25);
        QCoreApplication::processEvents();
        EXPECT_EQ(header->mapTo(view.viewport(), QPoint(0, 0)).y(), -25);

        header->setFixedHeight(50);  // a taller header pushes the items down
        ASSERT_TRUE(test::spinUntil([&] { return view.itemWidgets()[0]->y() == 50; }));
        header->hide();  // a hidden one takes no room
        EXPECT_EQ(view.itemWidgets()[0]->y(), 0);
        header->show();
        EXPECT_EQ(view.itemWidgets()[0]->y(), 50);
    }
}

// While the list is empty its status fills the view below the header.
TEST_F(PagedListTest, TheFullAreaStatusLiesUnderTheHeader) {
    auto* header = new QLabel(QStringLiteral("header"));
    header->setFixedHeight(40);
    view.setHeader(header);
    view.show();
    settle();
    ASSERT_EQ(view.fullAreaStatus(), ListStatus::FirstLoading);
    ASSERT_NE(view.statusView(), nullptr);
    EXPECT_EQ(view.statusView()->y(), 40);
    QPointer<QWidget> old = header;
    view.setHeader(nullptr);  // the header goes with it
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(view.statusView()->y(), 0);
    emit source.gate.released(true);
    settle();
}

TEST(GridColumns, AtLeastOneColumnAndSharedWidth) {
    EXPECT_EQ(gridColumnCount(0, 150), 1);
    EXPECT_EQ(gridColumnCount(400, 150), 3);
    EXPECT_DOUBLE_EQ(gridCellWidth(400, 3), 380.0 / 3);
    EXPECT_DOUBLE_EQ(gridCellWidth(5, 3), 0.0);
}

}  // namespace
}  // namespace quenlo::toolkit

#include "paged_list_test.moc"
