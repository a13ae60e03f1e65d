/*
 * Pins down an ordered map and the typed value built around it. Updates, removals and growth must
 * leave the map's order intact, equality looks at type as well as content, and copies share
 * nothing with their source. Reading a missing key gives a none value rather than an error, and
 * the tests use that to show that a key was removed or never reached a copy.
 */
#include "base/value.h"

#include <gtest/gtest.h>

#include <QThread>

namespace quenlo::base {
namespace {

TEST(ValueMap, KeepsInsertionOrderAcrossUpdatesRemovalsAndGrowth) {
    ValueMap m;
    // Past the size at which the map starts indexing keys, order and lookups must still hold.
    for (int i = 40; i > 0; --i) m.insert(QString::number(i), i);
    m.insert(QStringLiteral("20"), QStringLiteral("twenty"));
    EXPECT_TRUE(m.remove(QStringLiteral("39")));
    EXPECT_FALSE(m.remove(QStringLiteral("39")));
    m[QStringLiteral("new")] = true;

    QStringList keys;
    for (const auto& [k, v] : m) keys << k;
    // 40 inserts, less the removed 39, plus the new key. Writing 20 again replaced its value
    // without adding an entry.
    ASSERT_EQ(keys.size(), 40);
    EXPECT_EQ(keys.first(), QStringLiteral("40"));
    EXPECT_EQ(keys[1], QStringLiteral("38"));
    EXPECT_EQ(keys.last(), QStringLiteral("new"));
    EXPECT_EQ(m.at(QStringLiteral("20")).toText(), QStringLiteral("twenty"));
    EXPECT_EQ(m.at(QStringLiteral("1")).toInt(), 1);
    EXPECT_TRUE(m.at(QStringLiteral("39")).isNone());
    // 38 was stored behind the removed entry, so its lookup would fail here if removal left key
    // positions stale.
    EXPECT_EQ(m.at(QStringLiteral("38")).toInt(), 38);
}

TEST(Value, EqualityIsStructuralAndTyped) {
    struct Case {
        Value a, b;
        bool equal;
    };
    const Case kCases[] = {
        {Value(), Value(), true},
        {Value(1), Value(1.0), false},
        {Value(1), Value(true), false},
        {Value("a"), Value(QByteArray("a")), false},
        {Value(ValueList{1, "x"}), Value(ValueList{1, "x"}), true},
        {Value(ValueList{1, "x"}), Value(ValueList{"x", 1}), false},
        {Value(ValueMap{{"a", 1}, {"b", 2}}), Value(ValueMap{{"a", 1}, {"b", 2}}), true},
        // Order is part of a map's identity: it is what gets written out.
        {Value(ValueMap{{"a", 1}, {"b", 2}}), Value(ValueMap{{"b", 2}, {"a", 1}}), false},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.a == c.b, c.equal);
}

TEST(Value, CopiesAreDeepAndSafeToHandToAnotherThread) {
    Value original(ValueMap{{"list", ValueList{1, 2, ValueMap{{"k", "v"}}}}});
    Value copy = original;
    copy.toMap()[QStringLiteral("list")].toList().push_back(3);
    EXPECT_EQ(original["list"].toList().size(), 3u);
    EXPECT_EQ(copy["list"].toList().size(), 4u);

    Value seen;
    QThread* t = QThread::create([&seen, v = original]() mutable {
        v.toMap()[QStringLiteral("touched")] = true;
        seen = v;
    });
    t->start();
    // The thread writes seen through a reference, so it must finish before seen is read.
    t->wait();
    delete t;
    EXPECT_TRUE(seen["touched"].toBool());
    EXPECT_TRUE(original["touched"].isNone());
}

TEST(Value, LenientReadsFallBackOnOtherTypes) {
    const Value m(ValueMap{{"n", 2}, {"d", 2.5}, {"t", "x"}});
    EXPECT_EQ(m["n"].intOr(-1), 2);
    // 2.5 is not cut down to 2: a non-integer number counts as another type here.
    EXPECT_EQ(m["d"].intOr(-1), -1);
    EXPECT_EQ(m["d"].numberOr(0), 2.5);
    EXPECT_EQ(m["t"].textOr("y"), QStringLiteral("x"));
    EXPECT_EQ(m["missing"].textOr("y"), QStringLiteral("y"));
    EXPECT_TRUE(Value(1)["anything"].isNone());
}

}  // namespace
}  // namespace quenlo::base
