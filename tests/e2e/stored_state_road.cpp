// The stored-state road: the app is started over a records database that is not a database (its
// bytes overwritten). The window shows the main page with a notice over it that names where the
// old file went; the notice's confirm button closes it; the old file lies beside a fresh one, and
// the next start shows no notice and keeps what the first one stored.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/x_input.h"

#include "app/app_paths.h"
#include "app/ui_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

namespace quenlo::e2e {

void storedStateRoad(RoadScreens& screens) {
    const QString path = app::recordsDatabasePath();
    QDir().mkpath(QFileInfo(path).path());
    QByteArray damaged(20000, '\0');
    std::mt19937 random(33);
    for (char& c : damaged) c = char(random());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QString aside =
        path + QStringLiteral(".corrupt-") + QDate::currentDate().toString(Qt::ISODate);
    {
        AppSession app(screens);
        ASSERT_NE(app.waitForMainPage(), nullptr) << describeShown(&app.window());
        QWidget* notice = waitForShown(&app.window(), QStringLiteral("storageNotice"));
        ASSERT_NE(notice, nullptr) << describeShown(&app.window());
        settle();
        app.shot(QStringLiteral("notice"));
        // The notice holds the keyboard: Tabs through the X server keep the focus inside it, so
        // no key reaches the page under it.
        {
            XInput x;
            ASSERT_TRUE(x.available()) << "no XTest on the display";
            QWidget* frame = notice->parentWidget();
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Tab)) << "the app took no Tab";
                QWidget* focus = QApplication::focusWidget();
                EXPECT_TRUE(focus != nullptr && (focus == frame || frame->isAncestorOf(focus)))
                    << "Tab " << i + 1 << " gave the focus to "
                    << (focus ? focus->metaObject()->className() : "nothing");
            }
        }
        const QString body = shownText(findShown(notice, QStringLiteral("noticeBody")));
        EXPECT_TRUE(body.contains(QDir::toNativeSeparators(aside))) << body.toStdString();
        // The display shows the notice's light box over the main page dimmed by its barrier.
        const QRect box(notice->mapTo(&app.window(), QPoint(0, 0)), notice->size());
        ASSERT_TRUE(app.window().rect().contains(box));
        const QImage shown = windowPicture(app.window());
        const qreal scale = shown.width() / qreal(app.window().width());
        auto lightness = [&](QPoint at) {
            return shown.pixelColor(QPoint(int(at.x() * scale), int(at.y() * scale))).lightness();
        };
        EXPECT_GT(lightness(box.topLeft() + QPoint(8, 8)), 230) << "no notice box on the display";
        EXPECT_LT(lightness(QPoint(box.center().x(), box.bottom() + 120)), 200)
            << "the main page is not dimmed under the notice";
        QWidget* confirm = nullptr;
        for (QWidget* widget : shownWidgets(notice))
            if (qobject_cast<QAbstractButton*>(widget) &&
                shownText(widget) ==
                    app::lookupUiText(QStringLiteral("确认"), QStringLiteral("confirm")))
                confirm = widget;
        ASSERT_NE(confirm, nullptr) << describeShown(notice);
        click(confirm);
        ASSERT_TRUE(waitUntil([&] { return app.routeNames() == QStringList{"/appMain"}; }))
            << app.routeNames().join(',').toStdString();
        app.shot(QStringLiteral("main-page"));
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the old file is not beside the new one";
        EXPECT_EQ(kept.readAll(), damaged);
        EXPECT_TRUE(QFileInfo(path).isFile()) << "no fresh database";
    }
    // The next start takes the fresh file as it is.
    AppSession again(screens);
    ASSERT_NE(again.waitForMainPage(), nullptr) << describeShown(&again.window());
    EXPECT_EQ(waitForShown(&again.window(), QStringLiteral("storageNotice"), kNoticeBound),
              nullptr);
    again.shot(QStringLiteral("restart"));
}

}  // namespace quenlo::e2e
