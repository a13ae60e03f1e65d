/*
 * Lays a chapter out as a column of page widgets and decides which of them hold pictures. The
 * session's chapter signal leads to showChapter(), which rebuilds m_pages in chapter order; a
 * rebuild, a scroll and a resize each lead to keepPagesNearView(), which loads the pages near the
 * view and evicts the rest. A tap is matched against the same widgets and opens a zoomable dialog
 * that requests the picture for itself.
 */
#include "pages/reader/comic_reader_page.h"

#include "app/ui/zoom_view.h"
#include "pages/reader/comic_page_image.h"
#include "toolkit/navigator.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlo::pages::reader {

namespace {

// The viewer's page: the picture whole inside the view, which zooms it.
class PageViewerImage : public QWidget {
public:
    explicit PageViewerImage(QWidget* parent = nullptr) : QWidget(parent) {}
    void setImage(QImage image) {
        m_image = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn until the picture arrives, so the viewer can open before it.
        if (m_image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // An 800 by 1200 picture in a 600 by 600 view becomes 400 by 600 and starts at x = (600 -
        // 400) / 2 = 100.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
            m_image);
    }

private:
    QImage m_image;
};

}  // namespace

ComicReaderPage::ComicReaderPage(app::EventChannelGetter channel, const ReaderServices& services,
                                 QWidget* parent)
    : ReaderFrame(ReaderSession::Kind::Comic, std::move(channel), services, parent) {
    m_list = new QWidget;
    m_layout = new QVBoxLayout(m_list);
    m_layout->setContentsMargins(0, kContentTop + topInset(), 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays the last item and takes the spare height, so a short chapter sits at the
    // top.
    m_layout->addStretch(1);
    setContent(m_list);
    // Connected before startSession(), so that a signal sent while the session starts is not
    // missed.
    connect(&session(), &ReaderSession::comicChapterShown, this, &ComicReaderPage::showChapter);
    connect(&session(), &ReaderSession::titleChanged, this, &ComicReaderPage::setTitle);
    startSession();
}

ComicReaderPage::~ComicReaderPage() = default;

void ComicReaderPage::showChapter() {
    setTitle(session().comicChapter().name);
    // The old chapter's pages leave the list: their pictures leave memory with them.
    for (ComicPageImage* page : m_pages) {
        // Deleting the widget alone would leave its picture in the loader's cache; evict() removes
        // it there first. The delete also takes the widget out of the layout.
        page->evict();
        delete page;
    }
    m_pages.clear();
    const int half = std::max(1, height() / 2);
    for (const QString& address : session().comicImages()) {
        auto* page = new ComicPageImage(address, services().pictures, foreground(), half, m_list);
        // count() - 1 is the place of the stretch: the first page goes in at 0, the second at 1,
        // each pushing the stretch down.
        m_layout->insertWidget(m_layout->count() - 1, page);
        m_pages.push_back(page);
    }
    // The new pages have no real geometry until the layout has run, so the check waits for the
    // event loop.
    QTimer::singleShot(0, this, &ComicReaderPage::keepPagesNearView);
}

QWidget* ComicReaderPage::openComicPageViewer(const QString& address) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return nullptr;
    auto* image = new PageViewerImage;
    app::ZoomHandlers handlers;
    // The view keeps the tap handler, so it holds a guarded pointer that turns null if the
    // navigator is destroyed first.
    QPointer<toolkit::Navigator> nav(navigator);
    handlers.onTap = [nav] {
        if (nav) nav->pop();
    };
    auto* viewer = new app::ZoomView(
        image, {10.0, 2.0}, std::move(handlers),
        services().frames ? *services().frames : toolkit::FrameScheduler::shared());
    viewer->setObjectName("comicPageViewer");
    viewer->resize(navigator->size());
    if (browse::PictureLoader* pictures = services().pictures) {
        // The probe is made only for its cacheKey(), so the viewer asks under the same key as the
        // page in the list. It never loads or shows anything, hence the null loader and zero
        // height.
        ComicPageImage probe(address, nullptr, {}, 0);
        pictures->requestPicture(address, probe.cacheKey(), image,
                                 [image](const QImage& picture) { image->setImage(picture); });
    }
    navigator->pushDialog(viewer, QColor(0, 0, 0, 191), QStringLiteral("comicPageViewer"));
    return viewer;
}

// Indices outside the present chapter are skipped, so a list made for an earlier chapter cannot
// reach past the end.
void ComicReaderPage::evictComicPageImages(const std::vector<int>& indices) {
    for (int i : indices)
        if (i >= 0 && i < int(m_pages.size())) m_pages[std::size_t(i)]->evict();
}

void ComicReaderPage::onTap(QPointF at) {
    // Page geometries are in the list's coordinates, so the tap is mapped there first: scrolled
    // down by 500, a tap at y = 100 is looked up at y = 600.
    const QPoint inList = m_list->mapFrom(scrollArea()->viewport(), at.toPoint());
    for (ComicPageImage* page : m_pages)
        if (page->geometry().contains(inList)) {
            openComicPageViewer(page->address());
            return;
        }
}

void ComicReaderPage::onScrolled(double) {
    keepPagesNearView();
}

double ComicReaderPage::arrowStep(bool repeat) const {
    // In a view 800 tall a single press moves 160 and each repeat 80.
    return viewportHeight() / (repeat ? 10 : 5);
}

void ComicReaderPage::resizeEvent(QResizeEvent* event) {
    ReaderFrame::resizeEvent(event);
    for (ComicPageImage* page : m_pages) page->setMinLoadingHeight(std::max(1, height() / 2));
    // The new loading heights move the pages, so what is near the view is worked out after the
    // next layout.
    QTimer::singleShot(0, this, &ComicReaderPage::keepPagesNearView);
}

void ComicReaderPage::keepPagesNearView() {
    // Pages within a screen of the view keep or get their pictures; the others let them go.
    const double h = viewportHeight();
    // With a view 800 tall scrolled to 2000, the band runs from 1200 to 3600: one screen above,
    // the view itself and one below.
    const double top = pixels() - h;
    const double bottom = pixels() + 2 * h;
    std::vector<int> discarded;
    for (int i = 0; i < int(m_pages.size()); ++i) {
        ComicPageImage* page = m_pages[std::size_t(i)];
        const QRect r = page->geometry();
        // load() returns at once unless the page is Idle, so repeating this on every scroll makes
        // no second request. A failed page outside the band is discarded too, which returns it to
        // Idle and lets it try again.
        if (r.bottom() >= top && r.top() <= bottom)
            page->load();
        else if (page->state() != ComicPageImage::State::Idle)
            discarded.push_back(i);
    }
    evictComicPageImages(discarded);
}

}  // namespace quenlo::pages::reader
