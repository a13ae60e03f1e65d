/*
 * Checks equality and hashing of two record types: episodes are equal when list and index agree,
 * even if title and address differ, while a change of font size alone makes two subtitle configs
 * differ. Equal records must share a hash, or a QHash lookup with a rebuilt episode would miss its
 * entry.
 */
#include "app/value_records.h"

#include <QHash>

#include <gtest/gtest.h>

namespace quenlo::app::test {
namespace {

TEST(ValueRecords, EpisodesAreIdentifiedByListAndIndex) {
    const VodEpisode a{"line1", 2, "E2", "http://a"};
    const VodEpisode b{"line1", 2, "renamed", "http://b"};
    const VodEpisode otherList{"line2", 2, "E2", "http://a"};
    const VodEpisode otherIndex{"line1", 3, "E2", "http://a"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, otherList);
    EXPECT_NE(a, otherIndex);
    // The index enters the hash as decimal text, sign included. That is why "a1" with 2 and "a"
    // with 12 collide below: both join to "a12".
    EXPECT_EQ(qHash(VodEpisode{"l", -1, {}, {}}), identityHash("l", "-1"));
    // Keys are joined without a separator: these share a hash, not an identity.
    EXPECT_EQ(qHash(VodEpisode{"a1", 2, {}, {}}), qHash(VodEpisode{"a", 12, {}, {}}));
    EXPECT_NE((VodEpisode{"a1", 2, {}, {}}), (VodEpisode{"a", 12, {}, {}}));

    QHash<VodEpisode, int> replies;
    replies.insert(a, 1);
    EXPECT_EQ(replies.value(b), 1);  // a record made anew finds the entry
}

TEST(ValueRecords, SubtitleViewDefaults) {
    const SubtitleViewConfig c;
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.textColor.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(c.backgroundColor.rgba(), 0xAA000000u);
    EXPECT_EQ(c.fontSize, 32.0);
    EXPECT_EQ(c.fontWeight, 400);
    EXPECT_EQ(c.lineHeight, 1.4);
    EXPECT_EQ(c.alignment, Qt::AlignHCenter);
    EXPECT_EQ(c.paddingLeft, 16.0);
    EXPECT_EQ(c.paddingBottom, 24.0);
    SubtitleViewConfig bigger = c;
    bigger.fontSize = 40.0;
    EXPECT_NE(bigger, c);
    EXPECT_EQ(qHash(SubtitleViewConfig{}), qHash(c));
}

}  // namespace
}  // namespace quenlo::app::test
