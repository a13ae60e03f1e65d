/*
 * Renders the audio-book and music pages, their mini players and sheets by driving the real pages
 * over a generated tone. The book chapters get the tone from a small local HTTP server, while the
 * music items point straight at the file. Both pages go through the same steps: open, wait until
 * playback has moved on, save, pop so that the mini player appears, then tap that for its sheet. A
 * page that doesn't play turns the result false but the remaining screens are still attempted,
 * whereas a missing tone or player library ends the run at once. The event loop has to run between
 * steps, since the server answers only while it does.
 */
#include "audio_screenshots.h"
#include "screen_capture.h"

#include "app/audio_book_queue.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "pages/audio/audio_pages.h"
#include "pages/audio/music_page.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"
#include "runtime/site_records.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueMap;

using Texts = screenshots::DefaultPlayerTexts;
using screenshots::waitFor;

// A 90 s tone as the chapters' and pieces' audio.
bool makeTone(const QString& file) {
    // waitForFinished also returns false when ffmpeg can't be started, so a machine without it
    // fails here at once instead of using up the two minutes.
    QProcess ffmpeg;
    // The lavfi sine source generates the sound, so no input file is needed, and -y keeps ffmpeg
    // from asking before it overwrites an existing file.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=90", "-c:a", "flac", file});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Serves one file on 127.0.0.1, whole, to every request: sites give the audio pages network
// addresses only.
class FileServer {
public:
    explicit FileServer(const QString& file) {
        QFile input(file);
        // If the file can't be opened the body stays empty, and requests are still answered, with
        // Content-Length: 0.
        if (input.open(QIODevice::ReadOnly)) m_body = input.readAll();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // drains them until nextPendingConnection gives null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A request may arrive in pieces, so bytes are gathered per socket until the blank
                // line that ends the headers. If "GET /tone.flac HT" comes first, that call
                // returns early and a later one, which completes the headers, sends the answer.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_requests[socket] += socket->readAll();
                    if (!m_requests[socket].contains("\r\n\r\n")) return;
                    // The gathered text is dropped unread: method, path and any Range header make
                    // no difference to the answer.
                    m_requests.erase(socket);
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nContent-Length: " +
                        QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
                    socket->write(m_body);
                    // disconnectFromHost first writes out what is still queued, so the whole body
                    // leaves before the socket closes. The disconnected signal then deletes the
                    // socket.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/tone.flac").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    // Request bytes received so far, by socket. An entry goes away once its headers are complete.
    std::map<QTcpSocket*, QByteArray> m_requests;
};

// Both outputs are set to null, and each call waited for, before the facade is handed out, so
// playback needs neither a sound device nor a video window.
std::shared_ptr<player::PlayerFacade> nullOutputPlayer(const Texts& texts) {
    auto facade = std::make_shared<player::PlayerFacade>(player::audioPlayerConfig(texts));
    screenshots::finish(facade->setOption("ao", "null"));
    screenshots::finish(facade->setOption("vo", "null"));
    return facade;
}

// Taps the mini player, saves the window with its sheet open, and closes the sheet.
bool saveSheet(QWidget& window, const QDir& folder, pages::audio::FloatingAudioView& mini,
               const char* name) {
    app::FloatButton* button = mini.button();
    if (!button) {
        std::fprintf(stderr, "no mini player for %s\n", name);
        return false;
    }
    // Press and release carry the same point, with no movement between them. For a button 60 high
    // that is (10, 30) in its own coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, button->height() / 2.0),
                      button->mapToGlobal(QPointF(10, button->height() / 2.0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    // The button that changed is the left one, but the set still held down is empty, as Qt reports
    // it for a release.
    QMouseEvent release(QEvent::MouseButtonRelease, press.position(), press.globalPosition(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    // sendEvent delivers directly, without the event loop, so the sheet has to exist as soon as
    // the release has been handled.
    if (!mini.sheet()) {
        std::fprintf(stderr, "the tap opened no sheet for %s\n", name);
        return false;
    }
    screenshots::settle(600);  // the button slides off the edge
    const bool saved = screenshots::saveScreen(window, folder, name);
    mini.sheet()->dismiss();
    // Deferred deletes are delivered by hand because processEvents holds back those posted at its
    // own loop level. Without this a dismissed widget could linger into the next picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screenshots::settle(400);
    return saved;
}

}  // namespace

bool renderAudioScreens(const QDir& folder) {
    // Declared first so that the directory, and the tone in it, is removed only after the server,
    // players and pages are gone.
    QTemporaryDir media;
    const QString tone = media.filePath("tone.flac");
    if (!makeTone(tone)) {
        std::fprintf(stderr, "could not make the audio sample\n");
        return false;
    }
    if (!screenshots::openPlayerLibrary()) return false;
    Texts texts;
    screenshots::SampleStores stores;
    app::AudioBookQueue queue(stores.stores);

    // A book of twelve chapters, the fifth one current.
    const runtime::SitePtr site = screenshots::sampleSite("demo_novel", QStringLiteral("演示小说"));
    runtime::BookItem book = runtime::initBookItem("a1", QStringLiteral("雾港夜话"), site);
    book.pic = QStringLiteral("https://covers.example/a1.jpg");  // painted by the loader below
    std::vector<app::VodEpisode> chapters;
    for (int i = 0; i < 12; ++i)
        chapters.push_back({QStringLiteral("有声"), i, QStringLiteral("第%1回 港口的灯").arg(i + 1),
                            QStringLiteral("c%1").arg(i)});
    // The index counts from zero: 4 is the chapter titled 第5回, with address c4.
    app::fillAudioBookQueue(queue, app::BookType::Read,
                            app::recordForItem({site->key, book.id, book.name, book.pic, book}),
                            {site->key, book.id, {{QStringLiteral("有声"), chapters}}, book},
                            QStringLiteral("有声"), false, 4);

    pages::audio::AudioPagesSetup setup;
    // Lives outside the block that holds the pages, so the address stays reachable for as long as
    // a page may play it.
    FileServer served(tone);
    // Site, function and arguments are ignored, so chapter addresses c0 to c11 all lead to the
    // same tone. The url is captured by value, so the closure doesn't depend on the server object.
    setup.services.call = [url = served.url()](
                              runtime::SitePtr, QString,
                              base::ValueList) -> QCoro::Task<std::optional<Value>> {
        co_return Value(ValueMap{{"url", url}});
    };
    setup.services.playerServices = &texts;
    setup.queue = &queue;
    screenshots::PaintedPictures pictures;
    setup.pictures = &pictures;
    setup.makeSharedPlayer = [&texts] { return nullOutputPlayer(texts); };
    bool ok = true;
    {
        // The setup holds plain pointers to the texts, queue and pictures, which therefore have to
        // outlive the pages. Leaving the block destroys the window with its navigator first, then
        // the pages, while those objects still exist.
        pages::audio::AudioPages pages(std::move(setup));
        QWidget window;
        window.resize(420, 720);
        toolkit::OverlayHost overlay(&window);
        auto* navigator = new toolkit::Navigator(
            [&](const toolkit::RouteSettings&) -> QWidget* {
                auto* home = new QLabel(QStringLiteral("首页"));
                home->setAlignment(Qt::AlignCenter);
                return home;
            },
            &window);
        // The navigator is a plain child without a layout to size it, so it is given the window's
        // size by hand.
        navigator->resize(window.size());
        window.show();
        navigator->pushNamed("/");
        pages.openAudioBookPage(navigator->currentRoute()->content());
        // The shared player is fetched anew on each poll because it may not exist yet. Waiting for
        // more than two seconds of position shows that sound is really advancing: 1.9 s keeps
        // waiting, 2.1 s ends it.
        const bool played = waitFor([&] {
            auto player = pages.sharedPlayer().current();
            return player && player->state().position > std::chrono::seconds(2);
        });
        if (!played) {
            std::fprintf(stderr, "the audio-book sample did not play\n");
            ok = false;
        }
        screenshots::settle(400);
        ok &= screenshots::saveScreen(window, folder, "audio_book_page");

        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The result is not used: the picture is taken either way, and saveSheet reports a mini
        // player that has no button.
        waitFor([&] { return pages.floatingView().isShown(); }, 3000);
        screenshots::settle(300);
        ok &= screenshots::saveScreen(window, folder, "audio_book_floating");
        ok &= saveSheet(window, folder, pages.floatingView(), "audio_book_sheet");
        // Hidden before the music page opens so that the book's mini player doesn't appear in the
        // music pictures.
        pages.floatingView().hide();

        std::vector<pages::audio::MusicItem> items;
        const QStringList names{QStringLiteral("晨光"), QStringLiteral("露水"),
                                QStringLiteral("出门"), QStringLiteral("路灯"),
                                QStringLiteral("到家")};
        for (const QString& name : names) {
            pages::audio::MusicItem item;
            item.name = name;
            // A file path rather than the server's address, so this part doesn't go through
            // FileServer.
            item.address = tone;
            item.id = name;
            item.picture = QStringLiteral("https://covers.example/%1.jpg").arg(name);
            items.push_back(std::move(item));
        }
        pages.openMusicList(navigator->currentRoute()->content(), std::move(items), 1);
        if (auto* music =
                qobject_cast<pages::audio::MusicPage*>(navigator->currentRoute()->content())) {
            if (!waitFor([&] { return music->session().position.value() > 1500; })) {
                std::fprintf(stderr, "the music sample did not play\n");
                ok = false;
            }
            // Both modes are switched once playback has been waited for, and the settle below
            // gives the page time to repaint before it is saved.
            music->session().toggleShuffle();
            music->session().toggleRepeat();
        }
        screenshots::settle(400);
        ok &= screenshots::saveScreen(window, folder, "audio_music_page");
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitFor([&] { return pages.floatingMusicView().isShown(); }, 3000);
        screenshots::settle(300);
        ok &= screenshots::saveScreen(window, folder, "audio_music_floating");
        ok &= saveSheet(window, folder, pages.floatingMusicView(), "audio_music_sheet");
        pages.floatingMusicView().hide();
        screenshots::settle(300);
    }
    // Runs the loop once more with the pages gone but the queue, stores and server still alive, so
    // work left in the event queue can finish against live objects.
    screenshots::settle(300);
    return ok;
}
