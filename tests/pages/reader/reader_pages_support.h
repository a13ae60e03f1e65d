#pragma once

// Fixtures of the reader page tests: a window with a navigator over the reader routes, an
// overlay with toasts, a picture loader that makes pictures at once (or never, or fails them),
// and the detail page's side of the channel played by the test.

#include "data/reader_data_support.h"

#include "app/ui/route_table.h"
#include "app/ui_texts.h"
#include "pages/browse/picture_loader.h"
#include "pages/reader/reader_routes.h"
#include "platform/clock.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/toast_host.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

namespace quenlo::pages::reader::test {

// Pictures 300 x 450 (600 x 300 for addresses with "wide"), a failure for addresses with "bad",
// and no answer at all for addresses with "slow".
class MadePictures : public browse::PictureLoader {
public:
    void requestPicture(const QString& address, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        asked << cacheKey;
        if (address.contains("slow")) return;
        if (address.contains("bad")) return done(QImage());
        QImage image(address.contains("wide") ? QSize(600, 300) : QSize(300, 450),
                     QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(qHash(address) % 360), 120, 220));
        done(image);
    }
    void evictPicture(const QString&, const QString& cacheKey) override { evicted << cacheKey; }
    QStringList asked;
    QStringList evicted;
};

// A window 400 x 800 with toasts, a navigator over the reader routes, and the services.
class ReaderWindow {
public:
    ReaderWindow() : overlay(&root), frames(clock, false), toasts(overlay, frames) {
        app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
        services.pictures = &pictures;
        services.frames = &frames;
        registerReaderRoutes(routes, services);
        navigator = new toolkit::Navigator(
            [this](const toolkit::RouteSettings& settings) -> QWidget* {
                if (settings.name == "/") return new QWidget;
                return routes.buildPage(settings, navigator);
            },
            &root);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        root.resize(400, 800);
        navigator->pushNamed("/");
        root.show();
    }
    // Re-registers the routes after the services changed.
    void useServices() { registerReaderRoutes(routes, services); }

    template <class Page>
    Page* open(const QString& route, app::EventChannelGetter channel) {
        app::RouteArgumentMap args{{"event", channel}, {"title", QString("T")}};
        navigator->pushNamed(route, args);
        auto* page = qobject_cast<Page*>(navigator->currentRoute()->content());
        if (page) page->resize(navigator->size());
        return page;
    }
    QStringList toastTexts() const {
        QStringList texts;
        for (QLabel* l : toasts.toasts()) texts << l->text();
        return texts;
    }

    QWidget root;
    toolkit::OverlayHost overlay;
    platform::ManualClock clock;
    toolkit::FrameScheduler frames;
    toolkit::ToastHost toasts;
    MadePictures pictures;
    ReaderServices services;
    app::RouteTable routes;
    toolkit::Navigator* navigator = nullptr;
};

// A chapter text of `lines` paragraphs of a few words each.
inline QString chapterText(const QString& name, int lines) {
    QStringList parts;
    for (int i = 0; i < lines; ++i)
        parts << QStringLiteral("%1 第%2段 文字文字文字文字文字文字文字文字文字").arg(name).arg(i);
    return parts.join("\n");
}

}  // namespace quenlo::pages::reader::test
