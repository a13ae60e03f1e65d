#pragma once

// What the page renderers share: settling the loop, running a set-up step to its end, painted
// covers, sample sites and saving a page as a PNG file. UI thread.

#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "pages/browse/picture_loader.h"
#include "player/native_libraries.h"
#include "player/player_config.h"
#include "runtime/source_config.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

namespace quenlo::screenshots {

// Runs the loop for a while so that loads and layouts settle.
inline void settle(int ms = 150) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the loop until `done` holds, at most `ms`; whether it holds.
inline bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The players' texts when the app's table has none: the defaults; addresses stay as they are.
class DefaultPlayerTexts : public player::PlayerAppServices {
public:
    QString lookupUiText(const QString& defaultText, const QString&) const override {
        return defaultText;
    }
    QString resolveLoopbackScriptUrl(const QString& address) const override { return address; }
};

// Opens the player's native library (with the numeric locale libmpv needs); false, said on
// stderr, when it cannot.
inline bool openPlayerLibrary() {
    std::setlocale(LC_NUMERIC, "C");
    try {
        player::initPlayerNativeOnce();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no player: %s\n", e.what());
        return false;
    }
    return true;
}

// Runs a set-up step to its end (at most 5 s); the steps here fail only on a broken set-up.
template <class T>
void finish(QCoro::Task<T> task) {
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, bool* d) -> QCoro::Task<void> {
        co_await t;
        *d = true;
    };
    auto running = wrapper(std::move(task), &done);
    QDeadlineTimer deadline(5000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents();
}

// Covers painted on the spot: a gradient in a colour of the key's own.
class PaintedPictures : public pages::browse::PictureLoader {
public:
    void requestPicture(const QString&, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(140, 200, QImage::Format_RGB32);
        const int hue = int(qHash(cacheKey) % 360);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 140, 200);
        gradient.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
};

// A records database with its settings and record stores in a temporary folder.
struct SampleStores {
    SampleStores() { finish(database.openAt(dir.filePath("records.db"))); }
    QTemporaryDir dir;
    app::RecordsDatabase database;
    app::SettingsStore settings{database};
    app::RecordStores stores{database};
};

inline runtime::SitePtr sampleSite(const QString& key, const QString& name) {
    auto site = std::make_shared<runtime::SiteSource>();
    site->key = key;
    site->name = name;
    return site;
}

// Writes the widget as <name>.png into the folder and says so; false when it could not.
inline bool saveScreen(QWidget& widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = widget.grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write",
                 qPrintable(path));
    return ok;
}

// Shows the page at that size, lets its loads and layout settle, and saves it.
inline bool shootScreen(QWidget& page, QSize size, const QDir& folder, const char* name,
                        int settleMs = 150) {
    page.resize(size);
    page.show();
    settle(settleMs);
    return saveScreen(page, folder, QString::fromLatin1(name));
}

}  // namespace quenlo::screenshots
