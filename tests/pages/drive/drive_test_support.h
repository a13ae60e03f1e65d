#pragma once

// Fixtures of the drive browser tests: the browse fixture with a drive list, and a stand-in for
// the drive player page that records what reaches it over the browser's channel.

#include "../browse/browse_test_support.h"
#include "pages/drive/pan_home_page.h"
#include "player/player_facade.h"
#include "player/video_controller.h"

#include <QWidget>

#include <vector>

namespace quenlo::pages::drive::test {

using browse::test::makeSite;
using browse::test::spinUntil;
using browse::test::Value;
using browse::test::ValueList;
using browse::test::ValueMap;
using runtime::PanFile;
using runtime::test::runTask;

// A directory entry as a site lists it.
inline Value entry(const QString& name, const QString& path, int type) {
    return ValueMap{{"name", name}, {"path", path}, {"type", type}, {"size", "1 MB"}};
}
inline Value dirReply(ValueList entries, int page = 1, int pageCount = 1) {
    return ValueMap{{"page", page}, {"pagecount", pageCount}, {"list", std::move(entries)}};
}

// What the player page receives: the events of the browser's channel, in order.
class RecordingPlayerPage : public QWidget {
public:
    RecordingPlayerPage(std::shared_ptr<player::PlayerFacade> player,
                        app::EventChannelGetter channel)
        : player(std::move(player)), channelOf(std::move(channel)) {
        if (app::EventChannel* c = channelOf())
            subscription = c->subscribe([this](const app::AppEvent& e) {
                events.push_back(e);
                if (onEvent) onEvent(e);
            });
    }
    void post(app::AppEvent event) { app::postAppEvent(channelOf(), std::move(event)); }
    QStringList names() const {
        QStringList out;
        for (const auto& e : events) out << e.name();
        return out;
    }
    // The last event of that name, or null.
    const app::AppEvent* last(app::AppEventName name) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->is(name)) return &*it;
        return nullptr;
    }

    std::shared_ptr<player::PlayerFacade> player;
    app::EventChannelGetter channelOf;
    app::EventSubscription subscription;
    std::vector<app::AppEvent> events;
    std::function<void(const app::AppEvent&)> onEvent;
};

class DriveFixture : public browse::test::BrowseFixture {
protected:
    DriveFixture() {
        drive.browse = services;
        drive.player = &texts;
        drive.playerPage = [this](std::shared_ptr<player::PlayerFacade> player,
                                  player::VideoControllerHost*, app::EventChannelGetter channel) {
            auto* page = new RecordingPlayerPage(std::move(player), std::move(channel));
            playerPages.push_back(page);
            return page;
        };
    }

    // UI texts as the player's configuration reads them.
    class Texts : public player::PlayerAppServices {
    public:
        QString lookupUiText(const QString& fallback, const QString&) const override {
            return fallback;
        }
        QString resolveLoopbackScriptUrl(const QString& address) const override { return address; }
    };

    QString stored(const QString& key) {
        return runTask(settings.readSetting<QString>(key, QStringLiteral("unset")));
    }

    Texts texts;
    DriveServices drive;
    std::vector<QPointer<RecordingPlayerPage>> playerPages;
};

}  // namespace quenlo::pages::drive::test
