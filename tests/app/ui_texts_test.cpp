/*
 * Checks that a text comes from the table of the locale loaded last, and that the caller's or
 * reader's own default appears when the table or the key is missing. The loaded locale is shared
 * by the whole process, so a load changes what later lookups answer, in other tests too. The first
 * test therefore has to run before a Chinese locale is loaded, since its opening lookup expects no
 * table.
 */
#include "app/ui_texts.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quenlo::app::test {
namespace {

TEST(UiTexts, NoTableMeansEveryReaderShowsItsOwnDefault) {
    EXPECT_EQ(lookupUiText("fallback", "cate"), "fallback");  // nothing loaded yet
    const UiTexts& texts = UiTextsDelegate::loadUiTexts({"en", "US"});
    EXPECT_EQ(defaultUiLocaleName(), "en_US");
    EXPECT_EQ(lookupUiText("x", "cate"), "x");
    // The reader's built-in default is itself Chinese, so an en_US load still shows Chinese text
    // here, while lookupUiText hands back the caller's "x".
    EXPECT_EQ(texts.cate(), QString::fromUtf8("片库"));
    EXPECT_EQ(texts.playRetry("3"), QString::fromUtf8("播放出错，正在重试，第3次!"));
}

TEST(UiTexts, TheChineseTableAnswersForZhLocales) {
    const UiTexts& texts = UiTextsDelegate::loadUiTexts({"zh", "CN"});
    EXPECT_EQ(&texts, &currentUiTexts());
    EXPECT_EQ(defaultUiLocaleName(), "zh_CN");
    struct Case {
        const char* key;
        const char* text;
    };
    const Case kCases[] = {
        {"cate", "片库"},        {"noData", "暂无数据"},
        {"darkOff", "关闭"},     {"trackNo", "关闭"},
        {"darkSys", "跟随系统"}, {"orientateRotate", "跟随系统"},
        {"haha", "(*￣︶￣)"},   {"title", "Quenlo"},
        {"reload", "重新加载"},  {"reqIsolate", "多线程请求(Experimental)"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(lookupUiText("default", c.key), QString::fromUtf8(c.text)) << c.key;
    EXPECT_EQ(lookupUiText("given", "noSuchKey"), "given");
    EXPECT_EQ(lookupUiText("d", "version", {"open_1.1.2"}), QString::fromUtf8("版本：open_1.1.2"));
    EXPECT_EQ(texts.version("open_1.1.2"), QString::fromUtf8("版本：open_1.1.2"));
    EXPECT_EQ(lookupUiText("d", "playRetry", {"3"}),
              QString::fromUtf8("播放出错，正在重试，第3次!"));
    // The table is found even though the reader's default differs.
    EXPECT_EQ(lookupUiText("other", "loading"), QString::fromUtf8("正在加载，请稍候..."));

    const QStringList keys = uiTextKeys();
    EXPECT_EQ(keys.size(), 120);
    // A set drops duplicates, so equal counts prove that no key appears twice; adding or removing
    // a key means changing both numbers.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 120);
    EXPECT_EQ(keys.first(), "all");
    EXPECT_EQ(keys.last(), "wdIsEmpty");

    UiTextsDelegate::loadUiTexts({"zh", "TW"});
    EXPECT_EQ(lookupUiText("x", "cate"), QString::fromUtf8("片库"));
}

TEST(UiTexts, LocaleNamesAndSupport) {
    struct Case {
        UiLocale locale;
        bool supported;
    };
    const Case kCases[] = {{{"zh", ""}, true},  {{"zh", "CN"}, true},  {{"zh", "TW"}, true},
                           {{"en", ""}, false}, {{"en", "US"}, false}, {{"iw", ""}, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(UiTextsDelegate::isSupported(c.locale), c.supported)
            << c.locale.languageCode.toStdString() << "_" << c.locale.regionCode.toStdString();

    EXPECT_EQ(canonicalLocaleName("C"), "en_ISO");
    // The hyphen becomes an underscore and the region goes to upper case, while Latn below, a
    // script and not a region, keeps its case.
    EXPECT_EQ(canonicalLocaleName("zh-cn"), "zh_CN");
    EXPECT_EQ(canonicalLocaleName("sr_Latn"), "sr_Latn");
    EXPECT_EQ(canonicalLocaleName("zh"), "zh");
    EXPECT_TRUE(hasUiTextTable("zh"));
    EXPECT_FALSE(hasUiTextTable("zh_CN"));
    // No table exists under a full name such as zh_CN, yet registering zh_HK succeeds: the
    // language part is enough.
    EXPECT_TRUE(registerUiTextTables("zh_HK"));
    EXPECT_FALSE(registerUiTextTables("fr_FR"));
}

}  // namespace
}  // namespace quenlo::app::test
