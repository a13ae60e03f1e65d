#pragma once

// The comic reader ("/book_comic_reader"): the page images of one chapter at a time in a
// vertical list, a tap on a page opening it in a zoomable view over the reader. Pages far from
// the view give their pictures back and load again when they return. It talks to the book detail
// page only through that page's channel. UI thread; the page owns its session and views.

#include "pages/reader/reader_frame.h"

#include <vector>

class QVBoxLayout;

namespace quenlo::pages::reader {

class ComicPageImage;

class ComicReaderPage : public ReaderFrame {
    Q_OBJECT
public:
    ComicReaderPage(app::EventChannelGetter channel, const ReaderServices& services,
                    QWidget* parent = nullptr);
    ~ComicReaderPage() override;

    const std::vector<ComicPageImage*>& pageViews() const { return m_pages; }
    // Pushes the page viewer over the reader (on the reader's navigator); null without one.
    QWidget* openComicPageViewer(const QString& address);
    // Gives back the pictures of the pages at these indices.
    void evictComicPageImages(const std::vector<int>& indices);

protected:
    void onTap(QPointF at) override;
    void onScrolled(double pixels) override;
    double arrowStep(bool repeat) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showChapter();
    void keepPagesNearView();

    QWidget* m_list = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::vector<ComicPageImage*> m_pages;
};

}  // namespace quenlo::pages::reader
