// Scrolls two views of the same 1,000 pictures and titles from top to bottom in steps of kStep
// pixels and times each step: the scroll, the view's own handling of it (layout, covers asked and
// let go) and the paint and flush that Qt does for it. One view is the category list page's
// staggered grid of item cards, whose covers come from an in-memory picture cache and go back to
// it away from the view; the other a QListView in icon mode over a model of the same pictures.
// The two take turns for kRounds passes each, so that a disturbance of the machine falls on both.
// Prints the median and the 99th percentile per step for both and the grid's memory and held
// covers along the way, and judges the goals: at most the QListView's step times, and memory flat
// while scrolling. Runs on the offscreen platform unless another one is set.

#include "bench_support.h"
#include "bench_verdicts.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"
#include "toolkit/icon_font.h"
#include "toolkit/paged_list_view.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueList;
using base::ValueMap;

constexpr int kCards = 1000;
constexpr int kStep = 120;
constexpr int kRounds = 5;
const QSize kViewport(800, 900);
const QSize kPicture(140, 200);

QString coverAddress(int i) {
    return QStringLiteral("http://127.0.0.1/cover/%1.jpg").arg(i);
}

QString titleOf(int i) {
    return QStringLiteral("第%1部 星际旅程").arg(i);
}

// One distinct picture per card: a gradient in a hue of its own.
QImage makePicture(int i) {
    QImage image(kPicture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kPicture.width(), kPicture.height());
    gradient.setColorAt(0, QColor::fromHsv(i * 37 % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The picture cache, every picture of it decoded already: a request is answered at once from the
// memory part, or from the disk part, which then moves the picture into memory (without the read
// and decode a real disk cache would cost); an eviction moves it back out of memory.
class InMemoryPictures : public pages::browse::PictureLoader {
public:
    InMemoryPictures() {
        for (int i = 0; i < kCards; ++i)
            m_disk[pages::browse::coverCacheKey(QStringLiteral("site###%1").arg(i))] =
                makePicture(i);
    }
    void requestPicture(const QString&, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        auto found = m_memory.find(cacheKey);
        if (found == m_memory.end()) {
            ++m_fromDisk;
            found = m_memory.emplace(cacheKey, m_disk.at(cacheKey)).first;
        }
        done(found->second);
    }
    void evictPicture(const QString&, const QString& cacheKey) override {
        const auto found = m_memory.find(cacheKey);
        if (found == m_memory.end()) return;
        m_disk[cacheKey] = found->second;
        m_memory.erase(found);
    }
    std::size_t inMemory() const { return m_memory.size(); }
    int fromDisk() const { return m_fromDisk; }

private:
    std::map<QString, QImage> m_memory;
    std::map<QString, QImage> m_disk;
    int m_fromDisk = 0;
};

// The category reply: 1,000 items in one page, in three cover ratios so the columns stagger.
runtime::SiteCall oneBigPage() {
    return [](runtime::SitePtr, QString function, ValueList) -> QCoro::Task<std::optional<Value>> {
        if (function != QLatin1String("category")) co_return std::nullopt;
        static const double kRatios[] = {0.6, 0.7, 0.85};
        ValueList list;
        for (int i = 0; i < kCards; ++i)
            list.push_back(ValueMap{{"vod_id", QString::number(i)},
                                    {"vod_name", titleOf(i)},
                                    {"vod_pic", coverAddress(i)},
                                    {"vod_remarks", i % 3 == 0 ? "更新至第12集" : ""},
                                    {"ratio", kRatios[i % 3]}});
        co_return Value(ValueMap{{"page", 1}, {"pagecount", 1}, {"list", list}});
    };
}

class PictureModel : public QAbstractListModel {
public:
    explicit PictureModel(std::vector<QPixmap> pixmaps) : m_pixmaps(std::move(pixmaps)) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(m_pixmaps.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) return titleOf(index.row());
        if (role == Qt::DecorationRole) return m_pixmaps[size_t(index.row())];
        return {};
    }

private:
    std::vector<QPixmap> m_pixmaps;
};

// Scrolls the area from top to bottom, adding each step's time to `times`; `afterStep` runs
// untimed after each step.
void scrollThrough(QAbstractScrollArea& area, std::vector<double>& times,
                   const std::function<void()>& afterStep) {
    QScrollBar* bar = area.verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::sendPostedEvents();
    QElapsedTimer clock;
    for (int value = kStep; value <= bar->maximum(); value += kStep) {
        clock.start();
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();  // the update request: paint and flush
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (afterStep) afterStep();
    }
}

void printFigures(const char* what, const std::vector<double>& times) {
    std::printf("%s: %zu steps of %d px, median %.3f ms, p99 %.3f ms\n", what, times.size(), kStep,
                bench::median(times), bench::percentile(times, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    toolkit::loadIconFonts();
    toolkit::applyAppFont();

    // The staggered grid: the category list page over one page of 1,000 items.
    InMemoryPictures pictures;
    pages::browse::BrowseServices services;
    services.call = oneBigPage();
    services.pictures = &pictures;
    auto category = std::make_shared<runtime::SiteCategory>();
    category->typeId = "t";
    category->site = std::make_shared<runtime::SiteSource>();
    category->site->key = "site";
    pages::browse::CategoryListPage grid(services, category, std::nullopt);
    grid.resize(kViewport);
    grid.show();
    if (!bench::waitUntil([&] { return int(grid.listView()->itemWidgets().size()) == kCards; })) {
        std::fprintf(stderr, "the grid did not fill\n");
        return 1;
    }
    bench::waitUntil([] { return false; }, 100);  // the queued layouts and cover windows

    // The list view in icon mode over the same pictures and titles.
    std::vector<QPixmap> pixmaps;
    pixmaps.reserve(kCards);
    for (int i = 0; i < kCards; ++i) pixmaps.push_back(QPixmap::fromImage(makePicture(i)));
    PictureModel model(std::move(pixmaps));
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setResizeMode(QListView::Adjust);
    list.setMovement(QListView::Static);
    list.setUniformItemSizes(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const int cell = int(toolkit::gridCellWidth(kViewport.width(), 5));
    list.setIconSize(QSize(cell, int(cell / 0.7)));
    list.setGridSize(QSize(cell + 10, int(cell / 0.7) + 40));
    list.setModel(&model);
    list.resize(kViewport);
    list.show();
    bench::waitUntil([] { return false; }, 100);

    // Cards that hold their cover now.
    const auto coversHeld = [&grid] {
        int held = 0;
        for (const QPointer<QWidget>& card : grid.listView()->itemWidgets())
            if (auto* cover = qobject_cast<pages::browse::CoverCard*>(card.data()))
                held += cover->hasPicture() ? 1 : 0;
        return held;
    };
    std::vector<double> gridTimes, listTimes;
    std::vector<qint64> roundEndKiB;
    const qint64 startKiB = bench::residentKiB();
    qint64 peakKiB = startKiB;
    int mostHeld = 0;
    std::size_t mostInMemory = 0;
    for (int round = 0; round < kRounds; ++round) {
        scrollThrough(*grid.listView(), gridTimes, [&] {
            mostHeld = std::max(mostHeld, coversHeld());
            mostInMemory = std::max(mostInMemory, pictures.inMemory());
            peakKiB = std::max(peakKiB, bench::residentKiB());
        });
        roundEndKiB.push_back(bench::residentKiB());
        scrollThrough(list, listTimes, {});
    }

    char title[96];
    std::snprintf(title, sizeof title, "staggered grid (%d cards, %d columns)", kCards,
                  grid.listView()->columns());
    printFigures(title, gridTimes);
    std::snprintf(title, sizeof title, "QListView icon mode (%d items)", kCards);
    printFigures(title, listTimes);
    std::printf("memory: %lld KiB before, peak %lld KiB, after each grid pass",
                static_cast<long long>(startKiB), static_cast<long long>(peakKiB));
    for (const qint64 kib : roundEndKiB) std::printf(" %lld", static_cast<long long>(kib));
    std::printf(
        " KiB; cards holding a cover at most %d of %d; pictures in memory at most %zu "
        "(%zu at the end), %d requests served from disk\n",
        mostHeld, kCards, mostInMemory, pictures.inMemory(), pictures.fromDisk());

    using bench::Verdicts;
    Verdicts verdicts("grid_bench");
    const auto ms = [](double v) { return bench::describe(v, "ms", 3); };
    const double gridMedian = bench::median(gridTimes), listMedian = bench::median(listTimes);
    const double gridP99 = bench::percentile(gridTimes, 0.99);
    const double listP99 = bench::percentile(listTimes, 0.99);
    verdicts.ratio("grid_step_median", gridMedian, ms(gridMedian), listMedian,
                   ms(listMedian) + " QListView", Verdicts::Op::AtMost, 1.0);
    verdicts.ratio("grid_step_p99", gridP99, ms(gridP99), listP99, ms(listP99) + " QListView",
                   Verdicts::Op::AtMost, 1.0);
    // Flat: after the first pass has filled the caches, later passes end where it ended (within
    // 5 %), and the covers away from the view were let go.
    const double growth = 100.0 * double(roundEndKiB.back() - roundEndKiB.front()) /
                          double(std::max<qint64>(roundEndKiB.front(), 1));
    verdicts.absolute("grid_memory_growth", growth, bench::describe(growth, "%"),
                      Verdicts::Op::AtMost, 5, "% from the first pass to the last");
    verdicts.absolute("grid_covers_released", mostHeld, bench::describe(mostHeld, "cards", 0),
                      Verdicts::Op::AtMost, kCards / 2, "cards holding a cover at once");
    return verdicts.finish();
}
