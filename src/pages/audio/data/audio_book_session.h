#pragma once

// The audio-book page without its widgets: plays the chapters of the app's audio-book queue one
// by one, resolving each through the site's "play", keeps the page values, moves on by itself when
// a chapter ends, and stores the position inside the playing chapter in the book's read record.
//
// Thread: the UI worker. Owned by the page; the queue and the services outlive it.
//
// Positions go under the chapter whose file produced them (the playing chapter), which becomes
// the playing one only once its new file reports a duration: a value left over from the file
// before (the stop's reset to 0 among them) never reaches another chapter. They are written at
// most once a second, and at once on pause, end, chapter change and close.
//
// A chapter request remembers the index it was made for; after each wait it goes on only while
// the queue's index still equals it, so of overlapping requests only the last one opens.

#include "app/audio_book_queue.h"
#include "pages/audio/data/audio_page_session.h"

#include <optional>

namespace quenlo::pages::audio {

class AudioBookSession : public AudioPageSession {
    Q_OBJECT
public:
    AudioBookSession(app::AudioBookQueue& queue, AudioPageServices services,
                     QObject* parent = nullptr);
    ~AudioBookSession() override;

    app::AudioBookQueue& queue() { return m_queue; }

    // Follows the player and binds the media controls, then plays the queue's chapter; a chapter
    // the shared player already has open is taken over as it is (the page came back to it).
    void start();

    // The chapter whose positions are stored; -1 while a chapter is being resolved or opened.
    int playingIndex() const { return m_playingIndex; }

    // Resolves and starts the chapter at the queue's index. Failures are logged.
    QCoro::Task<void> playAudioBookChapter();
    // False below index 1; else true and, unless peeking, clears the position of the chapter
    // left and moves the index down.
    QCoro::Task<bool> previousChapter(bool peek = false);

    // The controls, the rows and the media controls' skip actions: move, scroll, play.
    QCoro::Task<void> skipToPrevious();
    QCoro::Task<void> skipToNext();
    QCoro::Task<void> chooseChapter(int index);

    // The key under which the shared player remembers the chapter it has open.
    static QString loadedKey(const app::AudioBookQueue& queue, int index);

protected:
    void onCompleted(int code) override;
    void onPositionMs(std::int64_t ms) override;
    void onDurationKnown() override;
    void onPaused() override;
    QCoro::Task<void> beforeClose() override;

private:
    QCoro::Task<void> advanceAfterEnd();
    QCoro::Task<void> flushPosition();
    void leaveChapter();

    app::AudioBookQueue& m_queue;
    int m_playingIndex = -1;
    std::optional<app::VodEpisode> m_playingChapter;
    // The chapter being opened: it becomes the playing one when its file reports.
    int m_openingIndex = -1;
    std::optional<app::VodEpisode> m_openingChapter;
    std::optional<std::int64_t> m_unsavedPosition;
    qint64 m_lastSaveMs = 0;
    bool m_saveRunning = false;
};

}  // namespace quenlo::pages::audio
