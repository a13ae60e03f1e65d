/*
 * Checks the parsing of episode lists and of play replies, and the lookup and ordering of parsed
 * lists. List results are flattened into one line of text and compared with a table. Replies go
 * from JSON text through the parser, and the addresses that are kept are joined as name=address
 * pairs.
 */
#include "pages/detail/play_lists.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace quenlo::pages::detail {
namespace {

// "name:ep=url,ep=url;name:..."
std::string describe(const PlayLists& lists) {
    std::string out;
    for (const auto& [name, list] : lists) {
        if (!out.empty()) out += ";";
        out += name.toStdString() + ":";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ",";
            // These expectations run inside the helper, so a table case can fail here even when
            // its text matches. The index counts from 0 within the episode's own list.
            EXPECT_EQ(list[i].index, std::int64_t(i));
            EXPECT_EQ(list[i].flag, name);
            out += list[i].name.toStdString() + "=" + list[i].url.toStdString();
        }
    }
    return out;
}

struct ListCase {
    const char* from;
    const char* url;
    const char* lists;
};

class PlayListParsing : public ::testing::TestWithParam<ListCase> {};

TEST_P(PlayListParsing, NamesAndEpisodes) {
    EXPECT_EQ(describe(parsePlayLists(QString::fromUtf8(GetParam().from),
                                      QString::fromUtf8(GetParam().url))),
              GetParam().lists);
}

// $$$ parts the lists, # the episodes and $ the name from the address. A blank list is dropped, as
// are names beyond the last list. An episode without $ is named by its position, so u0#u1# ends
// with an empty episode 2. An unnamed list has the empty name when first and Playlist2 when
// second, and a repeated name keeps the later list.
INSTANTIATE_TEST_SUITE_P(Lists, PlayListParsing,
                         ::testing::Values(ListCase{"A$$$B", "e1$u1#e2$u2$$$  ", "A:e1=u1,e2=u2"},
                                           ListCase{"", "a$1$$$b$2", ":a=1;Playlist2:b=2"},
                                           ListCase{"", "", ""},
                                           ListCase{"X", "u0#u1#", "X:0=u0,1=u1,2="},
                                           ListCase{"X", "n$#m$u$extra", "X:n=,m=u"},
                                           ListCase{"A$$$A", "a$1$$$b$2", "A:b=2"},
                                           ListCase{"A$$$B$$$C", "a$1", "A:a=1"}));

struct ReplyCase {
    const char* reply;
    const char* urls;  // name=address, ...
};

class PlayReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PlayReplies, AddressesHandedOver) {
    const PlayReply reply =
        parsePlayReply(base::parseJson(QString::fromUtf8(GetParam().reply)).toMap());
    std::string urls;
    for (const auto& [name, address] : reply.urls) {
        // Appended piece by piece: GCC 12 inlines "literal" + std::string into a memcpy that a
        // Release build's -Werror=restrict wrongly flags.
        if (!urls.empty()) urls += ',';
        urls += name.toStdString();
        urls += '=';
        urls += address.toStdString();
    }
    EXPECT_EQ(urls, GetParam().urls) << GetParam().reply;
}

// A single address is filed under SRC; a list is read as name and address pairs, an odd last entry
// being dropped. Each address is judged alone: the ftp one goes while hd stays. The httpfile case
// shows that merely beginning with http is not enough.
INSTANTIATE_TEST_SUITE_P(
    Replies, PlayReplies,
    ::testing::Values(ReplyCase{R"({"url":"http://h/v.m3u8"})", "SRC=http://h/v.m3u8"},
                      ReplyCase{R"({"url":"rtmp://h/live"})", ""},
                      ReplyCase{R"({"url":"file:///etc/passwd"})", ""},
                      ReplyCase{R"({"url":"httpfile:///etc/passwd"})", ""},
                      ReplyCase{R"({"url":"js2p://_WEB_/p"})", "SRC=js2p://_WEB_/p"},
                      ReplyCase{R"({"url":["hd","https://h/1","sd","ftp://h/2"]})",
                                "hd=https://h/1"},
                      ReplyCase{R"({"url":["hd","https://h/1","sd"]})", "hd=https://h/1"},
                      ReplyCase{R"({"url":["one"]})", ""},
                      ReplyCase{R"({"url":["a","file:///x","b","data:video/mp4;base64,AA"]})",
                                "b=data:video/mp4;base64,AA"},
                      ReplyCase{R"({"url":5})", ""}));

TEST(PlayReply, HeadersAsTextsExtraAsGivenAndTheSniffFlag) {
    const PlayReply reply = parsePlayReply(
        base::parseJson(QStringLiteral(
                            R"({"url":"http://h/v","parse":1,"header":{"UA":"x","n":2},
                                "extra":{"k":[1]}})"))
            .toMap());
    EXPECT_EQ(reply.parse, 1);
    ASSERT_EQ(reply.headers.size(), 2u);
    // The number 2 arrives as the text "2", while extra keeps its list as a list.
    EXPECT_EQ(reply.headers[1], (std::pair<QString, QString>{"n", "2"}));
    EXPECT_TRUE(reply.extra.at("k").isList());
}

TEST(PlayLists, DisplayedOrderAndEntries) {
    const PlayLists lists = parsePlayLists("A", "a$1#b$2#c$3");
    const EpisodeList shown = displayedEpisodes(*findPlayList(lists, "A"), true);
    // Reversing changes the order shown but not the index, so c comes first and still carries 2,
    // its place in the parsed list.
    EXPECT_EQ(shown.front().name, "c");
    EXPECT_EQ(shown.front().index, 2);
    // An unknown name gives null, so a caller has to check before dereferencing.
    EXPECT_EQ(findPlayList(lists, "B"), nullptr);
}

}  // namespace
}  // namespace quenlo::pages::detail
