#include "pages/audio/audio_pages.h"

#include "app/detached_task.h"
#include "pages/audio/audio_book_page.h"
#include "pages/audio/music_page.h"
#include "toolkit/navigator.h"

#include <QPointer>

namespace quenlo::pages::audio {

namespace {

SharedAudioPlayer::Factory sharedFactory(const AudioPagesSetup& setup) {
    if (setup.makeSharedPlayer) return setup.makeSharedPlayer;
    const quenlo::player::PlayerAppServices* texts = setup.services.playerServices;
    return [texts, options = setup.playerOptions] {
        auto player = std::make_shared<quenlo::player::PlayerFacade>(
            quenlo::player::audioPlayerConfig(*texts));
        for (const auto& [name, value] : options)
            app::runDetached(player->setOption(name, value), QStringLiteral("audio player option"));
        return player;
    };
}

}  // namespace

AudioPages::AudioPages(AudioPagesSetup setup)
    : m_setup(std::move(setup)), m_shared(sharedFactory(m_setup)) {
    m_setup.services.sharedPlayer = &m_shared;
    m_floating = std::make_unique<FloatingAudioBookView>(
        *m_setup.queue, m_shared,
        m_setup.frames ? *m_setup.frames : toolkit::FrameScheduler::shared(), [this] {
            if (m_navigator)
                m_navigator->pushPage(makeAudioBookPage(), QString::fromLatin1(kAudioBookRoute));
        });
}

AudioPages::~AudioPages() {
    m_floating.reset();
    if (auto player = m_shared.current())
        app::runDetached(quenlo::player::disposePlayer(player), QStringLiteral("audio player"));
}

bool AudioPages::openAudioBookPage(QWidget* from) {
    auto* navigator = toolkit::Navigator::of(from);
    if (!navigator) return false;
    navigator->pushPage(makeAudioBookPage(), QString::fromLatin1(kAudioBookRoute));
    return true;
}

std::function<bool(QWidget*)> AudioPages::audioBookOpener() {
    QPointer<AudioPages> self(this);
    return [self](QWidget* from) { return self && self->openAudioBookPage(from); };
}

QWidget* AudioPages::makeAudioBookPage() {
    m_floating->hide();
    QPointer<AudioPages> self(this);
    auto* page =
        new AudioBookPage(*m_setup.queue, m_setup.services,
                          [self](toolkit::OverlayHost* overlay, toolkit::Navigator* navigator) {
                              // The book goes on in the floating view.
                              if (!self || !overlay || self->m_floatingStopped) return;
                              self->m_navigator = navigator;
                              self->m_floating->showAudioBookPlayer(*overlay);
                          });
    return page;
}

void AudioPages::closeAudioOverlays() {
    m_floating->hide();
    app::resetAudioBookState(*m_setup.queue);
    if (auto player = m_shared.current(); player && player->state().playing)
        app::runDetached(player->pause(), QStringLiteral("audio pause before a video"));
}

void AudioPages::stopFloating() {
    m_floatingStopped = true;
    m_floating->hide();
}

QWidget* AudioPages::makeMusicPage() {
    return new MusicPage(m_music, m_setup.settings, m_setup.services);
}

void AudioPages::openMusicList(QWidget* from, std::vector<MusicItem> items, int index) {
    m_music.items = std::move(items);
    m_music.index = index;
    if (auto* navigator = toolkit::Navigator::of(from))
        navigator->pushPage(makeMusicPage(), QString::fromLatin1(kMusicRoute));
}

QCoro::Task<bool> AudioPages::openSiteAlbum(QWidget* from, runtime::SitePtr site, QString id) {
    QPointer<QWidget> origin(from);
    QPointer<AudioPages> self(this);
    const QString function = QStringLiteral("detail");
    base::ValueList arguments{id};
    std::optional<base::Value> reply =
        co_await m_setup.services.call(site, function, std::move(arguments));
    if (!self || !origin || !reply) co_return false;
    base::ValueMap detail;
    if (reply->isMap()) {
        const base::Value& list = reply->toMap().at(QStringLiteral("list"));
        if (list.isList() && !list.toList().empty() && list.toList().front().isMap())
            detail = list.toList().front().toMap();
    }
    std::vector<MusicItem> items = musicItemsFromDetail(detail, site);
    if (items.empty()) co_return false;
    openMusicList(origin, std::move(items), 0);
    co_return true;
}

}  // namespace quenlo::pages::audio
