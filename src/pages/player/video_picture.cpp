/*
 * Shows a player's video view over a black ground, and moves that one view between pictures of the
 * same output. The constructor starts findOutput(), which waits for the engine handle and then
 * makes the view or takes it from the picture showing it; the destructor hands a borrowed view
 * back. A map shared by all pictures records which view belongs to each output.
 */
#include "pages/player/video_picture.h"

#include "app/detached_task.h"

#include <QPainter>

#include <unordered_map>

namespace quenlo::pages::player {

using quenlo::player::view::VideoView;

namespace {

// The view that shows each output. An output is drawn by one GL context only (libmpv's render
// context lives in it), so a second picture of the same player (the full-screen copy) borrows
// the view instead of making its own.
std::unordered_map<const quenlo::player::VideoOutput*, QPointer<VideoView>>& viewsOfOutputs() {
    // The QPointer turns null when its view is deleted, so a leftover entry counts as no view and
    // findOutput() fills it again.
    static std::unordered_map<const quenlo::player::VideoOutput*, QPointer<VideoView>> views;
    return views;
}

}  // namespace

VideoPicture::VideoPicture(std::shared_ptr<quenlo::player::PlayerFacade> player,
                           PlayerPageHolder& holder,
                           std::shared_ptr<quenlo::player::VideoOutputManager> outputs,
                           platform::ScreenWakeLock* wakeLock, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)), m_holder(holder), m_wakeHold(wakeLock) {
    // Qt then skips clearing the background, which requires paintEvent() to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!m_player->platformPlayer()->config().subtitleRendering)
        m_subtitles = new SubtitleLayer(m_player->streams().subtitle, this);
    m_wakeHold.set(m_player->state().playing);
    m_playingSubscription =
        m_player->streams().playing.listen([this](bool playing) { m_wakeHold.set(playing); });
    connect(&m_holder.fit, &toolkit::ChangeNotifier::changed, this, [this] {
        // Before the view exists a change is not lost: findOutput() applies the current fit when
        // it has one.
        if (m_view) m_view->setFit(m_holder.fit.value());
    });
    if (outputs)
        app::runDetached(findOutput(std::move(outputs)),
                         QStringLiteral("player page: video output"));
}

VideoPicture::~VideoPicture() {
    // A borrowed view goes back to the picture it came from.
    if (m_view && m_lender) {
        // Must happen before the QWidget base destructor, which deletes all remaining children and
        // would take the view with them.
        m_view->setParent(m_lender);
        m_lender->m_view = m_view;
        m_lender->layoutChildren();
        m_view->show();
    }
}

QCoro::Task<> VideoPicture::findOutput(
    std::shared_ptr<quenlo::player::VideoOutputManager> outputs) {
    QPointer<VideoPicture> self(this);
    // This copy keeps the player alive during the wait, even if the picture is destroyed
    // meanwhile.
    auto player = m_player;
    mpv_handle* handle = co_await player->handle();
    // The picture may be gone after the wait, so no member is touched before this check.
    if (!self || handle == nullptr) co_return;
    auto output = outputs->outputFor(handle);
    if (!output) co_return;
    QPointer<VideoView>& shown = viewsOfOutputs()[output.get()];
    if (shown) {
        m_lender = dynamic_cast<VideoPicture*>(shown->parentWidget());
        shown->setParent(this);
        m_view = shown;
    } else {
        // The key was taken from output.get() above, before the pointer is moved away here.
        m_view = new VideoView(std::move(output), *m_player->platformPlayer(), this);
        shown = m_view;
    }
    m_view->setFit(m_holder.fit.value());
    m_view->lower();
    layoutChildren();
    // setParent() hides a widget, so a borrowed view has to be shown again.
    m_view->show();
}

void VideoPicture::layoutChildren() {
    if (m_view) m_view->setGeometry(rect());
    if (m_subtitles) {
        m_subtitles->setGeometry(rect());
        // A view newly placed in this picture lands on top of its siblings, so the subtitles are
        // raised on each layout.
        m_subtitles->raise();
    }
}

void VideoPicture::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void VideoPicture::showEvent(QShowEvent*) {
    m_firstContext.build(parentWidget());
}

void VideoPicture::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

}  // namespace quenlo::pages::player
