/*
 * Joins one session to one player view: the view's buttons and rows call the session, and the
 * session scrolls the view. The page owns the session, which is wired up before it starts and is
 * handed over for closing when the page goes.
 */
#include "pages/audio/audio_book_page.h"

#include "runtime/site_records.h"

#include <QVBoxLayout>

namespace quenlo::pages::audio {

AudioBookPage::AudioBookPage(app::AudioBookQueue& queue, AudioPageServices services,
                             ClosedCallback onClosed, QWidget* parent)
    : AudioPageFrame(std::move(onClosed), parent),
      m_session(std::make_unique<AudioBookSession>(queue, std::move(services))) {
    // The pointer form of any_cast gives null when the queue holds no BookItem; the title is then
    // empty.
    const auto* book = std::any_cast<runtime::BookItem>(&queue.book.item);
    AudioBookSession& session = *m_session;
    m_view = new AudioPlayerView(
        session, book ? book->name : QString(),
        {[&queue] { return int(queue.chapters.size()); },
         [&queue](int i) { return queue.chapters[std::size_t(i)].name; },
         [&session](int i) { runAudioCommand(session.chooseChapter(i), "chapter"); }});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    m_view->onPrevious = [&session] { runAudioCommand(session.skipToPrevious(), "previous"); };
    m_view->onNext = [&session] { runAudioCommand(session.skipToNext(), "next"); };
    session.scrollTo = [view = m_view](int index, bool animate) {
        view->scrollToRow(index, animate);
    };
    session.start();
}

AudioBookPage::~AudioBookPage() {
    // The session is given away here, before the frame's destructor tells the owner.
    closeDetached(std::move(m_session));
}

}  // namespace quenlo::pages::audio
