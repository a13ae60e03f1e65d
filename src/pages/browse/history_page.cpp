/*
 * Shows the records of one store, video or book, as a scrolling grid of cover cards that open on a
 * tap or, in delete mode, are deleted by it. The list source keeps no records itself: cards are
 * built straight from the store, and a store change is passed on to the list view through the
 * source. Taps on the bar's button switch delete mode, and holding it while the mode is on clears
 * the store. Deleting and clearing run as coroutines that nobody awaits, so they log their own
 * errors and work on the store, not on the page.
 */
#include "pages/browse/history_page.h"

#include "app/ui/list_status_views.h"
#include "app/ui/route_table.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/back_arrow.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quenlo::pages::browse {

namespace {

constexpr int kColumnWidth = 150;
// Width over height: a cover 150 wide is 150 / 0.7, about 214, high.
constexpr double kCoverRatio = 0.7;
constexpr int kLongPressMs = 500;

QString text(const char* fallback, const char* key) {
    return app::lookupUiText(QString::fromUtf8(fallback), QString::fromLatin1(key));
}

// A record without this extra gives an empty string, for which badge() paints nothing.
QString urlNameOf(const app::HistoryRecord& record) {
    return record.extra.at(app::record_extra::kUrlName).textOr(QString());
}

// One record: its cover with the site name at the top left and the last episode or chapter at
// the bottom left, and its name under the cover.
class RecordCard : public CoverCard {
public:
    RecordCard(app::HistoryRecordPtr record, PictureLoader* pictures, std::function<void()> tap)
        : CoverCard(pictures), m_record(std::move(record)) {
        setOnTap(std::move(tap));
        setPictureOnShow(false);  // the page keeps a window of covers
    }
    bool hasHeightForWidth() const override { return true; }
    // Cover height, a gap of 5 and one line of text, rounded up so that the name keeps its last
    // pixel row: width 150 with a line spacing of 16 gives 214.3 + 16 + 5 = 235.3, so 236.
    // paintFace() places its parts by the same sums; change both together.
    int heightForWidth(int width) const override {
        return int(std::ceil(width / kCoverRatio + QFontMetricsF(font()).lineSpacing() + 5));
    }
    QSize sizeHint() const override { return {kColumnWidth, heightForWidth(kColumnWidth)}; }

protected:
    QString pictureAddress() const override { return m_record->pic; }
    QString pictureCacheKey() const override {
        // The site is part of the key, so equal vids of two sites don't share a cover.
        return coverCacheKey(m_record->site + QStringLiteral("###") + m_record->vid);
    }
    void paintFace(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cover(0, 0, width(), width() / kCoverRatio);
        // The cover goes first: with a picture it clears the corners of its box to transparent,
        // which would cut into badges already painted there.
        paintCoverContent(painter, cover, CoverShape{}, picture(),
                          recordCoverPlaceholderText(*m_record), *this);
        badge(painter, m_record->siteName, true, QPalette::Highlight, QPalette::HighlightedText);
        badge(painter, urlNameOf(*m_record), false, QPalette::ToolTipBase, QPalette::ToolTipText);
        painter.setPen(palette().color(QPalette::Text));
        const QRectF name(0, cover.bottom() + 5, width(), QFontMetricsF(font()).lineSpacing());
        painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(font()).elidedText(m_record->name, Qt::ElideNone, width()));
    }

private:
    void badge(QPainter& painter, const QString& label, bool top, QPalette::ColorRole background,
               QPalette::ColorRole foreground) const {
        if (label.isEmpty()) return;
        QFont small = font();
        // QFontInfo gives the pixel size even when the font was set in points, where
        // QFont::pixelSize() is -1. A 14 pixel font gives 12; a 10 pixel one stops at 9.
        small.setPixelSize(std::max(9, QFontInfo(font()).pixelSize() - 2));
        const QFontMetricsF fm(small);
        // The 8 is the room of 4 at each side of the label. A label too long for the card gets a
        // box as wide as the card and is elided to what is left inside it.
        const double w = std::min(double(width()), fm.horizontalAdvance(label) + 8);
        const double h = fm.height() + 4;
        const double y = top ? 0 : width() / kCoverRatio - h;
        const QRectF box(0, y, w, h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(background));
        painter.drawRoundedRect(box, 5, 5);
        painter.setFont(small);
        painter.setPen(palette().color(foreground));
        painter.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(label, Qt::ElideRight, w - 8));
        // The caller draws the record's name next with the painter's font, so the small one must
        // not stay set.
        painter.setFont(font());
    }

    app::HistoryRecordPtr m_record;
};

}  // namespace

// No value when the record has a cover address or no pict at all; the cover then stays a plain
// area until a picture arrives. Otherwise the first non-empty choice wins: with an empty pict, the
// name "Abc" gives "A", and an empty name gives "V".
std::optional<QString> recordCoverPlaceholderText(const app::HistoryRecord& record) {
    if (!record.pic.isEmpty() || !record.pict) return std::nullopt;
    if (!record.pict->isEmpty()) return *record.pict;
    if (!record.name.isEmpty()) return record.name.left(1);
    return QStringLiteral("V");
}

RecordListSource::RecordListSource(app::RecordStore& store, QObject* parent)
    : toolkit::ListPageController(parent), m_store(store) {
    m_listener = m_store.addListener([this] { notifyStoreChanged(); });
}

RecordListSource::~RecordListSource() {
    // The listener holds this source's address, so it must be gone from the store before the
    // source is.
    m_store.removeListener(m_listener);
}

// The records are already in the store, so there is nothing to fetch and a load just succeeds.
QCoro::Task<bool> RecordListSource::loadPage() {
    co_return true;
}

// The store is picked through m_services, as the parameter has been moved from by then. Members
// are initialised in declaration order, so m_services must stay declared before m_store, and
// m_store before m_source.
HistoryPage::HistoryPage(BrowseServices services, std::optional<app::BookType> kind,
                         QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_kind(kind),
      m_store(kind ? app::recordStoreForBookKind(*m_services.records, *kind)
                   : m_services.records->video),
      m_source(m_store),
      m_title(new QLabel(kind ? text("书架", "books") : text("观看记录", "history"))),
      m_hint(new QLabel(text("长按清空", "delAll"))),
      m_deleteButton(new QToolButton),
      m_longPress(new QTimer(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    m_back = makeBackArrow(this);
    bar->addWidget(m_back);
    bar->addWidget(m_title);
    bar->addStretch(1);
    m_hint->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    m_hint->hide();
    bar->addWidget(m_hint);
    toolkit::setButtonGlyph(m_deleteButton, toolkit::IconRole::DeleteMode, 22);
    m_deleteButton->setAutoRaise(true);
    bar->addWidget(m_deleteButton);
    auto* barBox = new QWidget;
    barBox->setFixedHeight(56);
    barBox->setLayout(bar);
    column->addWidget(barBox);

    // A press held for the long-press time clears; a shorter one is a tap.
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_deleteButton, &QToolButton::pressed, m_longPress, qOverload<>(&QTimer::start));
    connect(m_longPress, &QTimer::timeout, this, &HistoryPage::onDeleteModeLongPress);
    connect(m_deleteButton, &QToolButton::released, this, [this] {
        // The single-shot timer still runs after a release at 200 ms, which counts as a tap; at
        // 600 ms it has fired and the mode stays as it was.
        if (!m_longPress->isActive()) return;  // it was a long press
        m_longPress->stop();
        toggleDeleteMode();
    });

    m_list = new toolkit::PagedListView(
        &m_source, [this](int index) { return buildCard(index); },
        [this](toolkit::ListStatus status) {
            return app::buildListStatusView(app::ListStatusViews::History, status, m_source);
        });
    m_list->setGrid(kColumnWidth, 0);
    m_list->setGridPadding(categoryPagePadding());
    // The cards don't ask for covers when shown, so without this window they would stay without
    // pictures.
    keepCoverWindow(*m_list);
    column->addWidget(m_list, 1);
}

HistoryPage::~HistoryPage() {
    // The list view uses m_source and callbacks into this page. Left to QWidget's destructor, it
    // would be deleted only after the page's members were gone.
    delete m_list;
}

QString HistoryPage::title() const {
    return m_title->text();
}

void HistoryPage::toggleDeleteMode() {
    m_deleteMode = !m_deleteMode;
    m_hint->setVisible(m_deleteMode);
    m_deleteButton->setStyleSheet(m_deleteMode ? QStringLiteral("color: palette(highlight);")
                                               : QString());
}

void HistoryPage::onDeleteModeLongPress() {
    if (!m_deleteMode) return;
    // The store is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](app::RecordStore* store) -> QCoro::Task<void> {
        try {
            co_await app::clearStoreRecords(*store);
        } catch (...) {
            base::logError(QStringLiteral("clearing records: ") + base::describeCurrentException());
        }
    }(&m_store);
}

void HistoryPage::onRecordTap(int index) {
    const auto& records = m_store.records();
    if (index < 0 || index >= int(records.size())) return;
    const app::HistoryRecordPtr record = records[size_t(index)];
    if (m_deleteMode) {
        // Site and vid are taken by value, so they stay valid however long the deletion takes.
        [](app::RecordStore* store, QString site, QString vid) -> QCoro::Task<void> {
            try {
                co_await app::deleteStoreRecord(*store, site, vid);
            } catch (...) {
                base::logError(QStringLiteral("deleting a record: ") +
                               base::describeCurrentException());
            }
        }(&m_store, record->site, record->vid);
        return;
    }
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    if (m_kind) {
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // record holding no item of the expected type opens nothing.
        if (const auto* item = std::any_cast<runtime::BookItem>(&record->item))
            navigator->pushNamed(QStringLiteral("/book_detail"),
                                 detailRoute(*item, *m_kind).argument);
    } else if (const auto* item = std::any_cast<runtime::VideoItem>(&record->item)) {
        navigator->pushNamed(QStringLiteral("/video_detail"), *item);
    }
}

QWidget* HistoryPage::buildCard(int index) {
    return new RecordCard(m_store.records()[size_t(index)], m_services.pictures,
                          [this, index] { onRecordTap(index); });
}

}  // namespace quenlo::pages::browse
