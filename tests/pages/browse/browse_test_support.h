#pragma once

// Fixtures of the browse page tests: a records database and settings store in a temp folder,
// the registry, fake sites and the services over them.

#include "../../runtime/fake_sites.h"
#include "../../runtime/runtime_test_support.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "app/ui/route_table.h"
#include "app/ui/theme_style.h"
#include "app/ui_texts.h"
#include "pages/browse/browse_services.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quenlo::pages::browse::test {

using base::Value;
using base::ValueList;
using base::ValueMap;
using quenlo::test::spinUntil;
using runtime::test::runTask;

inline runtime::SitePtr makeSite(const QString& key, const QString& name = {}) {
    auto site = std::make_shared<runtime::SiteSource>();
    site->key = key;
    site->name = name.isEmpty() ? key.toUpper() : name;
    return site;
}

// A category reply map of items with the given ids.
inline base::Value itemsReply(const QStringList& ids) {
    base::ValueList list;
    for (const QString& id : ids)
        list.push_back(base::ValueMap{{"vod_id", id}, {"vod_name", "N" + id}, {"vod_pic", ""}});
    return base::ValueMap{{"list", list}};
}

// The app's palette and style sheet of a theme while it lives, as a person sees the pages.
struct AppliedTheme {
    explicit AppliedTheme(const app::AppTheme& theme) { app::applyThemeToApplication(theme); }
    ~AppliedTheme() {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    }
};

// How far apart two colours are: the sum of the channel differences.
inline int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The smallest box holding every pixel of `image` that differs clearly from `ground` (text
// drawn on it, say); null when there is none.
inline QRect inkBox(const QImage& image, const QColor& ground, int tolerance = 90) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colourDistance(image.pixelColor(x, y), ground) > tolerance)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Answers every request at once and records what was asked for and evicted.
class RecordingPictures : public PictureLoader {
public:
    void requestPicture(const QString&, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        asked << cacheKey;
        QImage image(7, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        done(image);
    }
    void evictPicture(const QString& address, const QString& cacheKey) override {
        evicted << cacheKey;
        addresses << address;
    }
    QStringList asked;
    QStringList evicted;
    QStringList addresses;  // of the evicted
};

class BrowseFixture : public ::testing::Test {
protected:
    BrowseFixture() {
        app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
        runtime::test::runTask(database.openAt(dir.filePath("records.db")));
        services.call = sites.call();
        services.settings = &settings;
        services.records = &stores;
        services.registry = &registry;
    }

    QTemporaryDir dir;
    app::RecordsDatabase database;
    app::SettingsStore settings{database};
    app::RecordStores stores{database};
    SiteRegistry registry;
    runtime::test::FakeSites sites;
    BrowseServices services;
};

}  // namespace quenlo::pages::browse::test
