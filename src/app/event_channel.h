#pragma once

#include "base/value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quenlo::app {

// The events that a detail page or the cloud-drive browser exchanges with the pages it opens.
// Arguments after the name are listed with each; the name is the kind ("vod", "book", "pan"),
// an underscore and the event.
enum class AppEventName {
    VodDetailLoaded,         // -
    VodDetailRealod,         // -
    VodDetailRecordLoaded,   // -
    VodPlistSelect,          // group (text), index (int), wide, sort, play (bool)
    VodPlaydataLoadStart,    // -
    VodPlaydataLoaded,       // play reply (Value map), episode (VodEpisode)
    VodStartPlay,            // addresses, headers, extra (maps), episode, start ms, end ms,
                             // resume positions, video item
    VodPlayPos,              // episode, start ms, end ms, position ms
    VodPlayStartEnd,         // start ms, end ms
    VodPlayCompleted,        // -
    VodPlayRetry,            // -
    VodPlayNext,             // -
    VodPlayPrev,             // -
    VodPlayReplay,           // -
    VodPlayRetryStart,       // attempt (int)
    VodPlayRetryOver,        // -
    VodPlistHadNext,         // bool
    VodPlistHadPrev,         // bool
    VodPlayerFit,            // fit mode
    PanFileLoaded,           // -
    PanStopPlay,             // -
    PanStartPlay,            // addresses, headers, extra (maps), file item, start, end, resume ms
    PanPlistHadNext,         // bool
    PanPlistHadPrev,         // bool
    PanPlayPos,              // file item, start ms, end ms, position ms
    PanPlayStartEnd,         // start ms, end ms
    PanPlayCompleted,        // -
    PanPlayRetry,            // -
    PanPlayNext,             // -
    PanPlayPrev,             // -
    PanPlayReplay,           // -
    PanPlayRetryStart,       // attempt (int)
    PanPlayRetryOver,        // -
    BookDetailLoaded,        // -
    BookDetailRealod,        // -
    BookDetailRecordLoaded,  // -
    BookPlistSelect,         // group (text), index (int), wide, sort (bool)[, play (bool)]
    BookPlaydataLoaded,      // play reply (Value map), chapter
    BookNovelLoaded,         // chapter, text, position (double)
    BookComicLoaded,         // chapter, image addresses (list of text), position (double)
    BookStartPlay,           // address, headers (map), chapter, start ms, end ms, position
    BookLoadedError,         // chapter
    BookReadPos,             // chapter, position (double)
    BookReadPrev,            // -
    BookReadNext,            // -
    BookReadReplay,          // -
    BookPlistHadNext,        // bool
    BookPlistHadPrev,        // bool
    BookAudioPostion,        // chapter index (int)
};

// The wire name of an event ("vod_play_pos").
QString appEventName(AppEventName name);
// The event whose wire name this is, none for a name outside the vocabulary.
std::optional<AppEventName> appEventFromName(const QString& name);

// The argument of an event that does not have the type its reader asked for.
class EventArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One event: item 0 is the name, the further items its arguments. Arguments are any copyable
// values; integers are kept as int64, reals as double, C strings as QString, so that readers ask
// for those types.
class AppEvent {
public:
    template <class... Args>
    explicit AppEvent(AppEventName name, Args&&... args)
        : AppEvent(appEventName(name), std::forward<Args>(args)...) {}
    template <class... Args>
    explicit AppEvent(QString name, Args&&... args) : m_name(std::move(name)) {
        (m_items.push_back(normalised(std::forward<Args>(args))), ...);
    }

    const QString& name() const { return m_name; }
    bool is(AppEventName name) const { return m_name == appEventName(name); }
    // Number of items, the name included.
    int size() const { return int(m_items.size()) + 1; }

    // Item i (1 = first argument) as T. Throws EventArgumentError when it is missing or of
    // another type.
    template <class T>
    const T& item(int i) const {
        const T* v = std::any_cast<T>(&rawItem(i));
        if (!v)
            throw EventArgumentError(m_name.toStdString() + ": item " + std::to_string(i) +
                                     " has another type");
        return *v;
    }

    // Item i as it was posted, for readers that hand it back unchanged. Throws
    // EventArgumentError when it is missing.
    const std::any& rawItem(int i) const {
        if (i < 1 || i >= size())
            throw EventArgumentError(m_name.toStdString() + ": no item " + std::to_string(i));
        return m_items[std::size_t(i - 1)];
    }

private:
    template <class A>
    static std::any normalised(A&& a) {
        using D = std::decay_t<A>;
        if constexpr (std::same_as<D, bool>)
            return a;
        else if constexpr (std::integral<D>)
            return std::int64_t(a);
        else if constexpr (std::floating_point<D>)
            return double(a);
        else if constexpr (std::same_as<D, const char*> || std::same_as<D, char*>)
            return QString::fromUtf8(a);
        else
            return std::any(std::forward<A>(a));
    }

    QString m_name;
    std::vector<std::any> m_items;
};

class EventChannel;

// A listener's hold on a channel; cancels itself when destroyed. Movable, not copyable.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventChannel* channel, std::uint64_t id);
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    ~EventSubscription() { cancel(); }
    void cancel();
    bool isActive() const;

private:
    QPointer<EventChannel> m_channel;
    std::uint64_t m_id = 0;
};

// A broadcast stream of events between a page and the pages it opens. An event reaches the
// listeners subscribed when it is posted, in posting order, and is kept for nobody else.
//
// Thread: the UI thread; listeners run there. Delivery is queued (after the posting code has
// returned) unless the channel is made synchronous. The owner creates it with its page and
// closes it (or destroys it) when the page goes; a post after close is refused and logged,
// never thrown. A listener that throws (an argument of the wrong type, say) fails for that event
// only: the error is logged and the other listeners still get the event.
class EventChannel : public QObject {
public:
    enum class Delivery { Queued, Synchronous };
    explicit EventChannel(Delivery delivery = Delivery::Queued, QObject* parent = nullptr);
    ~EventChannel() override;

    using Listener = std::function<void(const AppEvent&)>;
    [[nodiscard]] EventSubscription subscribe(Listener listener);

    void post(AppEvent event);
    void close();
    bool isClosed() const { return m_closed; }

private:
    friend class EventSubscription;
    void unsubscribe(std::uint64_t id);
    void deliver(const AppEvent& event, const std::vector<std::uint64_t>& listeners);

    struct Entry {
        std::uint64_t id;
        Listener listener;
    };
    std::vector<Entry> m_listeners;
    std::uint64_t m_nextId = 1;
    Delivery m_delivery;
    bool m_closed = false;
};

// Posts to the channel when there is one (posters that reach it through a getter pass what the
// getter gives; none does nothing).
void postAppEvent(EventChannel* channel, AppEvent event);

// What pages hand to the pages they open: gives the channel while it is open, else null.
using EventChannelGetter = std::function<EventChannel*()>;

}  // namespace quenlo::app
