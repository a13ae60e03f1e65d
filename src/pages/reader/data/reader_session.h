#pragma once

// The chapter side of the novel and comic readers, without their views: what a reader does with
// the detail page's events, its chapter requests with the one pending-request guard, the turn
// buttons' and bars' timers, the end notices, and the novel reader's paragraphs and chapter marks
// with its title and position rules. The reader pages lay this out and feed it their scroll
// geometry; they never post or read the channel themselves.
//
// Thread: the UI worker. Owned by its reader page; it holds only the getter of the detail page's
// channel, and drops its subscription, timers and waits when destroyed.

#include "app/event_channel.h"
#include "app/value_records.h"
#include "base/value_future.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlo::pages::reader {

// A chapter text cut at every line feed, "<br>", "<br/>" and "<br />" (exact and case-sensitive);
// empty pieces are kept.
QStringList splitParagraphs(const QString& text);

struct NovelParagraph {
    QString text;
    int chapterIndex = 0;   // its mark in the session's chapter marks
    std::uint64_t key = 0;  // unique within the session
    bool visible = false;
};

struct NovelChapterMark {
    app::VodEpisode chapter;
    int firstParagraph = 0;  // index of its first paragraph
    bool finished = false;   // left by a chapter move: no more positions for it
    int visibleCount = 0;    // its paragraphs now in view
};

// What the view tells of one chapter mark for a position report: where the chapter begins in the
// list's scroll coordinates.
struct ChapterPlace {
    double start = 0;
};

// 0 loading, 1 content shown, -1 failed.
enum class ReaderLoadState { Loading = 0, Shown = 1, Failed = -1 };

class ReaderSession : public QObject {
    Q_OBJECT
public:
    enum class Kind { Novel, Comic };
    enum class Direction { Previous, Next };

    struct Options {
        // A chapter request with no answer after this long stops guarding: the script engine's
        // bound on one run (30 s) and a margin.
        std::chrono::milliseconds requestBound{35000};
        std::chrono::milliseconds hideControlsAfter{1500};
    };

    ReaderSession(Kind kind, app::EventChannelGetter channel, Options options,
                  QObject* parent = nullptr);
    ReaderSession(Kind kind, app::EventChannelGetter channel, QObject* parent = nullptr)
        : ReaderSession(kind, std::move(channel), Options{}, parent) {}
    ~ReaderSession() override;

    // Subscribes and asks for the chapter chosen on the detail page ("book_read_replay"). Without
    // a channel nothing happens and the reader stays loading.
    void start();

    Kind kind() const { return m_kind; }
    bool hasNext() const { return m_hasNext; }
    bool hasPrevious() const { return m_hasPrevious; }
    bool requestPending() const { return m_pending.has_value(); }
    ReaderLoadState loadState() const { return m_loadState; }
    bool barsVisible() const { return m_barsVisible; }
    bool sideButtonsVisible() const { return m_sideButtonsVisible; }
    bool barsTimerRunning() const { return m_barsTimer.isActive(); }

    // The failure view's reload: loading again, and the current chapter asked for again.
    void reloadChapter();
    void showBars();
    // The double tap: shows the bar and the turn buttons that are hidden, each for a while.
    void showControls();
    // A scroll moved to `pixels`: the bar hides past 28 and shows again above it.
    void scrolledTo(double pixels);

    // The turn buttons.
    QCoro::Task<void> turnChapter(Direction direction);
    // A pull past the top (Previous) or bottom (Next) end of the content.
    QCoro::Task<void> edgePull(Direction direction);
    // The chapter move itself (novel: with `clear` the text is replaced, else appended).
    void requestChapter(Direction direction, bool clear);

    // Comic: the chapter shown and its page addresses.
    const app::VodEpisode& comicChapter() const { return m_comicChapter; }
    const QStringList& comicImages() const { return m_comicImages; }

    // Novel.
    const std::vector<NovelParagraph>& paragraphs() const { return m_paragraphs; }
    const std::vector<NovelChapterMark>& chapterMarks() const { return m_marks; }
    const QString& title() const { return m_title; }
    // The offset inside the first chapter to jump to once it is laid out; taken once.
    std::optional<double> takeRestoreOffset();
    // The automatic next chapter near the end of the text and the filling of a short screen.
    void nearEnd(double maxExtent, double pixels, double viewportHeight);
    void fillScreen(double maxExtent);
    // A paragraph came into or left the view; the title follows the chapter most in view.
    void setParagraphVisible(int index, std::uint64_t key, bool visible);
    // A scroll ended: the chapter most in view (most visible paragraphs, the later on a tie; with
    // none visible the last one that starts at or above `pixels`) reports its own offset. None
    // for a chapter already left. `places` has one entry per chapter mark.
    std::optional<std::pair<int, double>> positionToReport(const std::vector<ChapterPlace>& places,
                                                           double pixels) const;
    void scrollEnded(const std::vector<ChapterPlace>& places, double pixels);
    double lastAutoNextExtent() const { return m_lastAutoNextExtent; }

signals:
    void loadStateChanged(quenlo::pages::reader::ReaderLoadState state);
    void barsVisibleChanged(bool visible);
    void sideButtonsVisibleChanged(bool visible);
    // Comic: a new chapter replaced the pages.
    void comicChapterShown();
    // Novel: paragraphs from `first` on were appended; or the text was emptied.
    void paragraphsAppended(int first);
    void paragraphsCleared();
    void titleChanged(const QString& title);
    // After a successful turn (and a comic edge pull) the content goes back to its top.
    void jumpToTopRequested();
    // "到头了" or "到底了".
    void notice(const QString& text);

private:
    void handleEvent(const app::AppEvent& event);
    void chapterArrived(const app::AppEvent& event);
    void chapterFailed();
    void clearText();
    void post(app::AppEvent event);
    base::ValuePromise makePending();
    void completePending(bool ok);
    QCoro::Task<bool> waitPending();
    QCoro::Task<void> awaitPendingChapter();
    void setLoadState(ReaderLoadState state);
    void setBarsVisible(bool visible);
    void setSideButtonsVisible(bool visible);
    void updateTitle();

    Kind m_kind;
    app::EventChannelGetter m_channel;
    ReaderLoadState m_loadState = ReaderLoadState::Loading;
    bool m_barsVisible = true;
    bool m_sideButtonsVisible = false;
    Options m_options;
    app::EventSubscription m_subscription;
    bool m_hasNext = false;
    bool m_hasPrevious = false;
    std::optional<base::ValuePromise> m_pending;
    QTimer m_pendingBound;
    QTimer m_barsTimer;
    QTimer m_sideButtonsTimer;

    app::VodEpisode m_comicChapter;
    QStringList m_comicImages;

    std::vector<NovelParagraph> m_paragraphs;
    std::vector<NovelChapterMark> m_marks;
    QString m_title;
    double m_restoreOffset = 0;
    bool m_restorePending = false;
    double m_lastAutoNextExtent = 0;
    std::uint64_t m_nextKey = 1;
};

}  // namespace quenlo::pages::reader
