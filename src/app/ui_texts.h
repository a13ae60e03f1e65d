#pragma once

#include <QString>
#include <QStringList>

namespace quenlo::app {

// The table of UI texts: every fixed text the user sees, by key, in the app's one language
// (Chinese, table "zh"). Two entries take one argument: `version` (the version text) and
// `playRetry` (the retry count). X(key, text) is a constant entry, X1(key, before, after) gives
// before + argument + after.
#define QUENLO_UI_TEXTS(X, X1)                                                                  \
    X(all, "全部")                                                                              \
    X(api, "配置")                                                                              \
    X(apiRecords, "历史配置")                                                                   \
    X(attention, "注意")                                                                        \
    X(audioTrack, "音频")                                                                       \
    X(autoCleanExp, "自动清缓存")                                                               \
    X(booklistEmpty, "列表为空")                                                                \
    X(books, "书架")                                                                            \
    X(cancel, "取消")                                                                           \
    X(cate, "片库")                                                                             \
    X(catesEmpty, "加载分类失败")                                                               \
    X(cleanCache, "清空缓存")                                                                   \
    X(cleanTip,                                                                                 \
      "本操作将清空除软件设置外的所有缓存数据，包括爬虫内通过local." \
      "set接口保存的数据，你可能需要重启App才能正常使用。")                                     \
    X(cloudSync, "同步")                                                                        \
    X(color, "色彩")                                                                            \
    X(comic, "漫画")                                                                            \
    X(confirm, "确认")                                                                          \
    X(dark, "暗色模式")                                                                         \
    X(darkOff, "关闭")                                                                          \
    X(darkOn, "开启")                                                                           \
    X(darkSys, "跟随系统")                                                                      \
    X(delAll, "长按清空")                                                                       \
    X(delBook, "单击移除书本")                                                                  \
    X(delMode, "删除模式，单击移除记录")                                                        \
    X(diyColor, "自定义配色")                                                                   \
    X(endPos, "片尾")                                                                           \
    X(fitContain, "默认")                                                                       \
    X(fitFill, "填充")                                                                          \
    X(fitNone, "原始")                                                                          \
    X(goToSetting, "去设置")                                                                    \
    X(guessLike, "猜你喜欢")                                                                    \
    X(haha, "(*￣︶￣)")                                                                        \
    X(history, "观看记录")                                                                      \
    X(home, "主页")                                                                             \
    X(homeSite, "当前站源")                                                                     \
    X(hotChild, "儿童")                                                                         \
    X(hotComic, "动漫")                                                                         \
    X(hotMovie, "电影")                                                                         \
    X(hotSearch, "热门搜索")                                                                    \
    X(hotShow, "综艺")                                                                          \
    X(hotTV, "电视")                                                                            \
    X(infoActor, "主演")                                                                        \
    X(infoArea, "地区")                                                                         \
    X(infoAuthor, "作者")                                                                       \
    X(infoDesc, "简介")                                                                         \
    X(infoDirector, "导演")                                                                     \
    X(infoFrom, "站源")                                                                         \
    X(infoLang, "语言")                                                                         \
    X(infoReader, "演播")                                                                       \
    X(infoRelated, "相关")                                                                      \
    X(infoType, "类型")                                                                         \
    X(infoYear, "年份")                                                                         \
    X(inputHint, "请输入...")                                                                   \
    X(jumpError, "跳转出错")                                                                    \
    X(jumpList, "列表定位")                                                                     \
    X(loadApi, "正在加载配置...")                                                               \
    X(loadApiErr, "加载配置失败...")                                                            \
    X(loadCate, "正在加载分类...")                                                              \
    X(loadError, "加载失败")                                                                    \
    X(loadList, "正在加载列表...")                                                              \
    X(loading, "正在加载，请稍候...")                                                           \
    X(localCantShare, "本地代理地址无法投屏或分享!")                                            \
    X(music, "音乐")                                                                            \
    X(my, "我的")                                                                               \
    X(noData, "暂无数据")                                                                       \
    X(noMoreData, "没有更多数据了...")                                                          \
    X(noNext, "到底了")                                                                         \
    X(noPrev, "到头了")                                                                         \
    X(notSupportPush, "未检测到支持的推送数据!")                                                \
    X(openCloudSync, "启用云同步")                                                              \
    X(orientateAuto, "视频方向")                                                                \
    X(orientateLand, "锁定横屏")                                                                \
    X(orientatePort, "锁定竖屏")                                                                \
    X(orientateRotate, "跟随系统")                                                              \
    X(pan, "云盘")                                                                              \
    X(pause, "暂停")                                                                            \
    X(play, "播放")                                                                             \
    X(playError, "播放失败!")                                                                   \
    X1(playRetry, "播放出错，正在重试，第", "次!")                                              \
    X(playUrlError, "播放地址获取失败!")                                                        \
    X(playUrlLoad, "播放地址尚未准备就绪!")                                                     \
    X(playlist, "歌单")                                                                         \
    X(playlistEmpty, "播放列表为空")                                                            \
    X(poem, "思维没有边界 一切皆有可能")                                                        \
    X(read, "阅读")                                                                             \
    X(readerColor, "颜色")                                                                      \
    X(readerFont, "字号")                                                                       \
    X(reload, "重新加载")                                                                       \
    X(reqIsolate, "多线程请求(Experimental)")                                                   \
    X(scanDlna, "正在发现DLNA设备")                                                             \
    X(search, "搜索")                                                                           \
    X(searchEmpty, "未找到相关内容")                                                            \
    X(searchRecord, "最近搜索")                                                                 \
    X(searchSite, "选择搜索站源")                                                               \
    X(searchSiteTip, "长按任意站源可反选")                                                      \
    X(searchTip, "请输入关键词开始搜索")                                                        \
    X(searching, "正在搜索...")                                                                 \
    X(setting, "设置")                                                                          \
    X(shareCopyOk, "复制成功!")                                                                 \
    X(showFrom, "选择来源")                                                                     \
    X(sitesEmpty, "站源数据列表为空")                                                           \
    X(song, "单曲")                                                                             \
    X(startPos, "片头")                                                                         \
    X(stop, "停止")                                                                             \
    X(subtitleTrack, "字幕")                                                                    \
    X(switchFlag, "切换")                                                                       \
    X(tingshu, "小说")                                                                          \
    X(title, "Quenlo")                                                                          \
    X(trackAuto, "自动")                                                                        \
    X(trackEx, "外挂")                                                                          \
    X(trackId, "编号")                                                                          \
    X(trackIn, "内嵌")                                                                          \
    X(trackLng, "未知语言")                                                                     \
    X(trackNo, "关闭")                                                                          \
    X(trackSelect, "轨道切换")                                                                  \
    X(updateCheck, "版本更新")                                                                  \
    X1(version, "版本：", "")                                                                   \
    X(video, "影视")                                                                            \
    X(videoTrack, "视频")                                                                       \
    X(wdIsEmpty, "搜索关键词不能为空")

// Locale as the texts see it: a language code and a region code ("zh", "CN"); the region is
// empty when the locale has none.
struct UiLocale {
    QString languageCode;
    QString regionCode;
};

// The text of `key` in the current locale with `arguments` applied, or `defaultText` when no
// table is registered for the locale or the table has no such key. Never fails. Any thread.
QString lookupUiText(const QString& defaultText, const QString& key,
                     const QStringList& arguments = {});

// The texts object of the current locale: one reader per key, each passing the table's own text
// as the default, so screens show the same texts whether or not a table was found.
class UiTexts {
public:
#define QUENLO_UI_TEXT_READER(key, text)                                 \
    QString key() const {                                                \
        return lookupUiText(QStringLiteral(text), QStringLiteral(#key)); \
    }
#define QUENLO_UI_TEXT_READER1(key, before, after)                                     \
    QString key(const QString& argument) const {                                       \
        return lookupUiText(QStringLiteral(before) + argument + QStringLiteral(after), \
                            QStringLiteral(#key), {argument});                         \
    }
    QUENLO_UI_TEXTS(QUENLO_UI_TEXT_READER, QUENLO_UI_TEXT_READER1)
#undef QUENLO_UI_TEXT_READER
#undef QUENLO_UI_TEXT_READER1
};

// The localization delegate of the texts: supports the language "zh" (deprecated language codes
// replaced first); loading registers the table for the locale, makes the locale's name the
// default locale name and gives the new current texts object.
class UiTextsDelegate {
public:
    static bool isSupported(const UiLocale& locale);
    static const UiTexts& loadUiTexts(const UiLocale& locale);
};

// The current texts object. The root view loads the texts before any page exists; reading before
// that is a programming error (asserted).
const UiTexts& currentUiTexts();

// The default locale name set by the last load ("en_US" before any).
QString defaultUiLocaleName();

// Registers the table for a locale name when a loader serves it (the name, its canonical form,
// its two-letter language or "fallback"); false when none does.
bool registerUiTextTables(const QString& localeName);
// The canonical form of a locale name ("C" -> "en_ISO", "zh-cn" -> "zh_CN").
QString canonicalLocaleName(const QString& name);
// Whether the table exists for exactly this name ("zh").
bool hasUiTextTable(const QString& localeName);

// The keys in table order.
QStringList uiTextKeys();

}  // namespace quenlo::app
