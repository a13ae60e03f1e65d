#include "reader_screenshots.h"

#include "screen_capture.h"

#include "app/event_channel.h"
#include "app/ui_texts.h"
#include "pages/reader/comic_reader_page.h"
#include "pages/reader/novel_reader_page.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

using namespace quenlo;
using app::AppEvent;
using app::AppEventName;

void settle() {
    screenshots::settle(400);
}

// Comic pages painted on the spot: panels in a colour of the address's own.
class PaintedPages : public pages::browse::PictureLoader {
public:
    void requestPicture(const QString& address, const QString&, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(600, 860, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const int hue = int(qHash(address) % 360);
        const QRect panels[] = {{20, 20, 560, 380}, {20, 420, 270, 420}, {310, 420, 270, 420}};
        for (int i = 0; i < 3; ++i) {
            QLinearGradient gradient(panels[i].topLeft(), panels[i].bottomRight());
            gradient.setColorAt(0, QColor::fromHsv((hue + 40 * i) % 360, 90, 240));
            gradient.setColorAt(1, QColor::fromHsv((hue + 40 * i + 30) % 360, 170, 150));
            painter.fillRect(panels[i], gradient);
            painter.setPen(QPen(Qt::black, 4));
            painter.drawRect(panels[i]);
        }
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
};

const char* kText =
    "夜色渐深，山道上只剩下一盏孤灯。\n少年背着书箱，沿着石阶慢慢往上走。<br>风从松林间穿过，"
    "带来远处溪水的声音。他停下脚步，回头望了一眼山下的小镇，灯火星星点点，像是落在人间的银河。"
    "<br/>“再走一程，就到了。”他对自己说。\n石阶尽头是一座旧庙，门前的铜铃在风里轻轻作响。"
    "庙里的老僧早已等候多时，见他进来，只是点了点头，示意他在火塘边坐下。<br />"
    "火光映着墙上斑驳的壁画，画里的人物仿佛都活了过来，在跳动的光影里低声交谈。\n"
    "少年从书箱里取出一卷旧书，书页已经泛黄，边角也磨得起了毛。他小心地翻开，"
    "第一页上写着四个字：山海之间。\n老僧看了一眼，轻声道：“这本书，你读到哪里了？”\n"
    "“第三章。”少年答道，“写到渡口那一段。”\n老僧笑了：“那便从渡口读起吧。”";

}  // namespace

bool renderReaderScreens(const QDir& folder) {
    app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
    bool ok = true;
    app::EventChannel channel(app::EventChannel::Delivery::Synchronous);
    const app::EventChannelGetter getter = [&channel] { return &channel; };
    const app::VodEpisode chapter{"正文", 2, QStringLiteral("第三章 渡口"), "n/2"};
    PaintedPages pictures;
    pages::reader::ReaderServices services;
    services.pictures = &pictures;

    {
        pages::reader::NovelReaderPage page(getter, services);
        page.resize(420, 860);
        page.show();
        channel.post(
            AppEvent(AppEventName::BookNovelLoaded, chapter, QString::fromUtf8(kText), 0.0));
        settle();
        ok &= screenshots::saveScreen(page, folder, "reader_novel_paper");
    }
    {
        pages::reader::NovelReaderPage page(getter, services);
        page.resize(420, 860);
        page.show();
        page.look().setPresetIndex(7);
        page.look().setFontSize(22);
        channel.post(
            AppEvent(AppEventName::BookNovelLoaded, chapter, QString::fromUtf8(kText), 0.0));
        settle();
        page.session().showControls();
        page.openReaderSettings();
        settle();
        ok &= screenshots::saveScreen(page, folder, "reader_novel_dim_settings");
    }
    {
        pages::reader::ComicReaderPage page(getter, services);
        page.resize(420, 860);
        page.show();
        channel.post(
            AppEvent(AppEventName::BookComicLoaded,
                     app::VodEpisode{"正文", 4, QStringLiteral("第5话 远行"), "c/4"},
                     QStringList{"http://127.0.0.1/c/4-1.jpg", "http://127.0.0.1/c/4-2.jpg"}, 0.0));
        settle();
        ok &= screenshots::saveScreen(page, folder, "reader_comic");
    }
    return ok;
}
