// The book roads: a demo novel from its home through its detail page into the reader, read on
// across a chapter's end, and found on the bookshelf at the chapter reached; a demo comic the
// same way, paged through with the keys into its next chapter.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "app/records_database.h"
#include "app/ui_texts.h"
#include "base/json.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/entry_button_area.h"
#include "pages/reader/comic_reader_page.h"
#include "pages/reader/novel_reader_page.h"
#include "pages/reader/reader_settings_sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quenlo::e2e {
namespace {

// The detail page opened by the card of that name on the module's home, once its chapter
// panel shows.
pages::detail::BookDetailPage* openBookDetail(AppSession& app, app::ModuleName module,
                                              const QString& name) {
    pages::browse::HomePage* home = homeOf(app, module);
    if (home == nullptr) return nullptr;
    pages::browse::ItemCard* card = waitForCard(home, name);
    if (card == nullptr) return nullptr;
    click(card);
    pages::detail::BookDetailPage* page = nullptr;
    waitUntil([&] {
        page = findShownAs<pages::detail::BookDetailPage>(&app.window(), QString());
        return page != nullptr && page->panel() != nullptr && page->detail().item.name == name;
    });
    return page != nullptr && page->panel() != nullptr ? page : nullptr;
}

// The shown chapter button of that text on the detail page.
QPushButton* chapterButton(pages::detail::BookDetailPage* page, const QString& text) {
    QPushButton* found = nullptr;
    waitUntil([&] {
        for (const auto& [index, button] : page->panel()->chapterArea()->buttons())
            if (button && button->isVisible() && button->text() == text) found = button.data();
        return found != nullptr;
    });
    return found;
}

// The extra hints of the stored record of the item of that name.
base::ValueMap storedExtra(const char* table, const QString& name) {
    for (const StoredRecord& record : storedRecords(table)) {
        if (record.name != name) continue;
        const base::Value extra = base::parseJson(record.extra);
        if (extra.isMap()) return extra.toMap();
    }
    return {};
}

// Presses the key that turns a page (→) until `reached` holds; each press waits for the
// scroll of the one before.
bool pageOnUntil(AppSession& app, pages::reader::ReaderFrame* reader,
                 const std::function<bool()>& reached) {
    return waitUntil([&] {
        if (reached()) return true;
        if (!reader->isScrolling()) pressKey(app.window(), Qt::Key_Right);
        return reached();
    });
}

// Back from the reader (its back button) to the detail page, then from the detail page to the
// main page; the bookshelf of the module's home then shows a record card.
testing::AssertionResult shelved(AppSession& app, app::ModuleName module,
                                 pages::reader::ReaderFrame* reader) {
    click(reader->backButton());
    if (!app.waitForTopRoute("/book_detail"))
        return testing::AssertionFailure()
               << "the reader's back button left " << app.topRoute().toStdString();
    pressKey(app.window(), Qt::Key_Escape);
    if (!app.waitForTopRoute("/appMain"))
        return testing::AssertionFailure()
               << "Escape left " << app.topRoute().toStdString() << "; focus on "
               << (QApplication::focusWidget()
                       ? QApplication::focusWidget()->metaObject()->className()
                       : "nothing");
    pages::browse::CoverCard* card =
        openWatchHistory(app, homeOf(app, module), QStringLiteral("/book_history"));
    if (card == nullptr)
        return testing::AssertionFailure() << "no card on the bookshelf\n"
                                           << describeShown(&app.window());
    // The card names the book's site from the record's first save on.
    return showsSiteBadge(app, card);
}

// From the module's home, the card of the book, its detail page and the chapter of that name,
// into the reader once `shown` holds for it; null (with the failure told) when a step did not come.
template <class Reader>
Reader* readChapter(AppSession& app, app::ModuleName module, const QString& book,
                    const QString& chapter, const std::function<bool(Reader*)>& shown) {
    pages::detail::BookDetailPage* detail = openBookDetail(app, module, book);
    if (detail == nullptr) {
        ADD_FAILURE() << "no detail page of " << book.toStdString() << "\n"
                      << describeShown(&app.window());
        return nullptr;
    }
    app.shot(QStringLiteral("detail"));
    QPushButton* button = chapterButton(detail, chapter);
    if (button == nullptr) {
        ADD_FAILURE() << "no chapter " << chapter.toStdString() << "\n" << describeShown(detail);
        return nullptr;
    }
    click(button);
    Reader* reader = nullptr;
    if (!waitUntil([&] {
            reader = findShownAs<Reader>(&app.window(), QString());
            return reader != nullptr && shown(reader);
        })) {
        ADD_FAILURE() << "the chapter did not show in a reader\n" << describeShown(&app.window());
        return nullptr;
    }
    EXPECT_EQ(reader->titleText(), chapter);
    app.shot(QStringLiteral("first-chapter"));
    return reader;
}

// Whether the display shows the novel reader's page in the preset's colours: below the top bar,
// the text area as grabbed from the X root window has the preset's background as its most common
// colour, and its darkest pixels (the letters' cores) are the preset's text colour. Waits, bounded.
testing::AssertionResult showsPresetColours(AppSession& app, pages::reader::NovelReaderPage* reader,
                                            QColor background, QColor text) {
    const auto near = [](QColor a, QColor b, int by) {
        return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
               std::abs(a.blue() - b.blue()) <= by;
    };
    QColor common, darkest;
    const bool shown = waitUntil([&] {
        const QWidget* bar = reader->backButton()->parentWidget();
        const int top = bar->mapTo(reader, QPoint(0, bar->height())).y();
        const QImage part = grabbedPart(
            app, reader, QRect(0, top, reader->width(), std::max(1, reader->height() - top)));
        std::map<QRgb, int> counts;
        darkest = QColor(Qt::white);
        for (int y = 0; y < part.height(); y += 2)
            for (int x = 0; x < part.width(); ++x) {
                const QColor c = part.pixelColor(x, y);
                ++counts[c.rgb()];
                if (c.lightness() < darkest.lightness()) darkest = c;
            }
        if (counts.empty()) return false;
        common = QColor::fromRgb(
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first);
        return near(common, background, 3) && near(darkest, text, 12);
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the page shows " << common.name().toStdString() << " (wanted "
           << background.name().toStdString() << "), its darkest text "
           << darkest.name().toStdString() << " (wanted " << text.name().toStdString() << ")";
}

// The first preset's colours, which a reader shows with nothing stored.
const QColor kOldPaper = QColor(0xD8, 0xCA, 0xAB);
const QColor kOldPaperText = QColor(0x06, 0x17, 0x0F);

}  // namespace

void novelRoad(RoadScreens& screens) {
    const QString book = QStringLiteral("灯塔守夜人");
    AppSession app(screens);
    auto* reader = readChapter<pages::reader::NovelReaderPage>(
        app, app::ModuleName::Read, book, QStringLiteral("第一章 雾夜"),
        [](pages::reader::NovelReaderPage* page) { return !page->paragraphViews().empty(); });
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(showsPresetColours(app, reader, kOldPaper, kOldPaperText));

    // Page on with the keys: past the first chapter's end the second follows below it, and the
    // title follows the chapter in view.
    ASSERT_TRUE(pageOnUntil(app, reader, [&] { return reader->titleText() == "第二章 来船"; }))
        << "the title is " << reader->titleText().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return storedExtra(app::kReadRecordsTable, book).at(QStringLiteral("urlName")).textOr({}) ==
               "第二章 来船";
    })) << "the record did not follow the chapter read";
    app.shot(QStringLiteral("second-chapter"));

    // The settings sheet's font-size slider stands at the size read with (20 at first); a click
    // on its groove right of the handle steps up to the next stop, 22.
    ASSERT_EQ(reader->look().fontSize(), 20.0);
    click(reader->settingsButton());
    pages::reader::ReaderSettingsSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = reader->settingsSheet()) && sheet->isVisible(); }));
    QSlider* slider = sheet->fontSlider();
    ASSERT_TRUE(waitUntil([&] { return slider->isVisible() && slider->width() > 100; }));
    EXPECT_EQ(slider->value(), 20);
    clickAt(slider, QPoint(slider->width() - 10, slider->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return reader->look().fontSize() == 22.0; }))
        << "the size is " << reader->look().fontSize();
    app.shot(QStringLiteral("font-size"));
    clickAt(reader, QPoint(reader->width() / 2, 10));  // outside the sheet: it closes
    ASSERT_TRUE(waitUntil([&] { return reader->settingsSheet() == nullptr; }));

    ASSERT_TRUE(shelved(app, app::ModuleName::Read, reader));
    const base::ValueMap extra = storedExtra(app::kReadRecordsTable, book);
    EXPECT_EQ(extra.at(QStringLiteral("pIdx")).intOr(-1), 1);
    EXPECT_EQ(extra.at(QStringLiteral("keep")).intOr(0), 1) << "the novel is not on the shelf";
    app.shot(QStringLiteral("bookshelf"));
    EXPECT_TRUE(leavesByBackArrow(app, QStringLiteral("/appMain")));
}

void novelDarkRoad(RoadScreens& screens) {
    AppSession app(screens);
    app::MainPage* main = app.waitForMainPage();
    ASSERT_NE(main, nullptr) << "start-up status " << app.status();
    const app::UiTexts& texts = app::currentUiTexts();
    QWidget* settings = app.openModule(app::ModuleName::Setting);
    ASSERT_NE(settings, nullptr) << describeShown(&app.window());
    // From following the system (light here) to off, then on.
    QWidget* modeText = findShown(settings, QStringLiteral("modeText"));
    ASSERT_NE(modeText, nullptr);
    app::SettingsRow* darkRow = settingsRowOf(settings, texts.dark());
    ASSERT_NE(darkRow, nullptr) << describeShown(settings);
    click(darkRow);
    ASSERT_TRUE(waitUntil([&] { return shownText(modeText) == texts.darkOff(); }));
    click(darkRow);
    ASSERT_TRUE(waitUntil([&] { return shownText(modeText) == texts.darkOn(); }));
    app.shot(QStringLiteral("dark-mode"));

    // The reader keeps its own colours over the dark theme.
    auto* reader = readChapter<pages::reader::NovelReaderPage>(
        app, app::ModuleName::Read, QStringLiteral("灯塔守夜人"), QStringLiteral("第一章 雾夜"),
        [](pages::reader::NovelReaderPage* page) { return !page->paragraphViews().empty(); });
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(showsPresetColours(app, reader, kOldPaper, kOldPaperText));
}

void comicRoad(RoadScreens& screens) {
    const QString book = QStringLiteral("机器人小满");
    AppSession app(screens);
    auto* reader = readChapter<pages::reader::ComicReaderPage>(
        app, app::ModuleName::Comic, book, QStringLiteral("第1话 开机"),
        [](pages::reader::ComicReaderPage* page) { return page->pageViews().size() == 2; });
    ASSERT_NE(reader, nullptr);

    // Page down to the chapter's end: the next-chapter button shows, and takes the reader there.
    ASSERT_TRUE(pageOnUntil(
        app, reader,
        [&] { return reader->maxExtent() > 0 && reader->pixels() >= reader->maxExtent(); }))
        << "at " << reader->pixels() << " of " << reader->maxExtent();
    // A double tap on the page shows the side buttons.
    click(reader->scrollArea()->viewport());
    click(reader->scrollArea()->viewport());
    ASSERT_TRUE(waitUntil([&] { return reader->nextButton()->isVisible(); }))
        << describeShown(reader);
    app.shot(QStringLiteral("chapter-end"));
    click(reader->nextButton());
    ASSERT_TRUE(waitUntil([&] {
        return reader->titleText() == "第2话 面条" && reader->pageViews().size() == 2;
    })) << "the next chapter did not open: "
        << reader->titleText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return reader->pixels() == 0; }))
        << "a new chapter starts at its top, not at " << reader->pixels();
    app.shot(QStringLiteral("second-chapter"));

    ASSERT_TRUE(shelved(app, app::ModuleName::Comic, reader));
    const base::ValueMap extra = storedExtra(app::kComicRecordsTable, book);
    EXPECT_EQ(extra.at(QStringLiteral("pIdx")).intOr(-1), 1);
    EXPECT_EQ(extra.at(QStringLiteral("urlName")).textOr({}), "第2话 面条");
    app.shot(QStringLiteral("bookshelf"));
}

}  // namespace quenlo::e2e
