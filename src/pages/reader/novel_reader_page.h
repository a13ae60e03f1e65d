#pragma once

// The novel reader ("/book_novel_reader"): the chapters as one continuous text in the reader's
// colour preset and font size, the next chapter appended near the end, titled by the chapter most
// in view, with the reading position reported when a scroll ends. It talks to the book detail
// page only through that page's channel. UI thread; the page owns its session, look and views.

#include "pages/reader/data/reader_settings.h"
#include "pages/reader/reader_frame.h"

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quenlo::pages::reader {

class ReaderSettingsSheet;

class NovelReaderPage : public ReaderFrame {
    Q_OBJECT
public:
    NovelReaderPage(app::EventChannelGetter channel, const ReaderServices& services,
                    QWidget* parent = nullptr);
    ~NovelReaderPage() override;

    ReaderLook& look() { return m_look; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    const std::vector<QLabel*>& paragraphViews() const { return m_views; }
    // Where each loaded chapter begins in the scroll coordinates.
    std::vector<ChapterPlace> chapterPlaces() const;
    void openReaderSettings();
    ReaderSettingsSheet* settingsSheet() const;
    // The tap: about a screen further, keeping the last line in view.
    void pageForward();

protected:
    void onTap(QPointF at) override;
    void onScrolled(double pixels) override;
    void onScrollEnded() override;
    double arrowStep(bool repeat) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void appendParagraphs(int first);
    void clearParagraphs();
    void applyLook();
    void styleParagraph(QLabel* label, const QString& text) const;
    void scheduleAfterLayout();
    void afterLayout();
    void updateVisibility();

    ReaderLook m_look;
    QToolButton* m_settingsButton = nullptr;
    QWidget* m_text = nullptr;
    QVBoxLayout* m_paragraphs = nullptr;
    std::vector<QLabel*> m_views;
    QPointer<ReaderSettingsSheet> m_sheet;
    bool m_afterLayoutQueued = false;
};

}  // namespace quenlo::pages::reader
