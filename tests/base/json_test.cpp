#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quenlo::base {
namespace {

struct RoundTrip {
    const char* name;
    const char* input;
    const char* output;  // null: same as input
};

// Each document must parse and write back to exactly the expected text: this pins key order,
// int/real, escapes and nesting in one place.
constexpr RoundTrip kRoundTrips[] = {
    {"scalars", R"([null,true,false,0,-1,3,3.0,0.5,-2.5e-3])",
     R"([null,true,false,0,-1,3,3.0,0.5,-0.0025])"},
    {"key order kept", R"({"z":1,"a":2,"m":{"y":1,"b":2}})", nullptr},
    {"repeated key keeps first place, last value", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
    {"int64 edges", R"([9223372036854775807,-9223372036854775808])", nullptr},
    {"beyond int64 becomes real", R"([9223372036854775808])", R"([9.223372036854776e+18])"},
    {"huge integer becomes real", R"([123456789012345678901234567890])",
     R"([1.2345678901234568e+29])"},
    {"nested", R"([[[]],{},[{"a":[1,[2,{"b":null}]]}]])", nullptr},
    {"non-ASCII text", R"({"名字":"视频 ☃ 😀"})", nullptr},
    {"escapes", R"(["a\"b\\c\n\t\u0001"])", nullptr},
    {"every control character escaped, by name where JSON has one",
     R"(["\b\f\r\u0000\u001f\u007f/"])", "[\"\\b\\f\\r\\u0000\\u001f\x7f/\"]"},
    {"a long text, escapes inside and beyond its first 64 units",
     R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"])",
     nullptr},
    {"escapes after non-ASCII text", R"({"é\"":"视\n\u0002\\x"})", nullptr},
    {"escaped unicode is decoded", R"(["\u4e2d\ud83d\ude00"])", R"(["中😀"])"},
    {"whitespace dropped", " { \"a\" : [ 1 , 2 ] } ", R"({"a":[1,2]})"},
};

TEST(Json, RoundTrips) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const Value v = parseJson(QByteArray(c.input));
        EXPECT_EQ(toJson(v), QByteArray(c.output ? c.output : c.input));
        // Writing is stable: what we wrote parses to the same value.
        EXPECT_EQ(parseJson(toJson(v)), v);
    }
}

TEST(Json, IntegersAndRealsStayApart) {
    const Value v = parseJson(QByteArray(R"({"i":3,"r":3.0,"e":1e2})"));
    EXPECT_TRUE(v["i"].isInt());
    EXPECT_EQ(v["i"].toInt(), 3);
    EXPECT_TRUE(v["r"].isDouble());
    EXPECT_TRUE(v["e"].isDouble());
    EXPECT_NE(v["i"], v["r"]);
    EXPECT_EQ(v["i"].numberOr(0), v["r"].numberOr(1));
}

TEST(Json, InvalidDocumentsFailWithTheParsersMessage) {
    const char* kInvalid[] = {"",      "{",       "[1,]",   "{\"a\" 1}", "nul", "\"unterminated",
                              "[1] 2", "{'a':1}", "[\xff]", "01"};
    for (const char* doc : kInvalid) {
        SCOPED_TRACE(doc);
        try {
            parseJson(QByteArray(doc));
            ADD_FAILURE() << "parsed";
        } catch (const JsonParseError& e) {
            EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
        }
    }
}

// The parser would take a NUL for the end of the input: whatever follows the document, a NUL
// included, is refused as any other trailing bytes are.
TEST(Json, TrailingBytesAndNulsAreRefused) {
    const QByteArray kRefused[] = {QByteArray("{\"a\":1}\0garbage", 16), QByteArray("{}\0", 3),
                                   QByteArray("[1]\0\0", 5), QByteArray("[1,\0 2]", 7),
                                   QByteArray("{}garbage")};
    for (const QByteArray& doc : kRefused) {
        SCOPED_TRACE(doc.toHex().toStdString());
        EXPECT_THROW(parseJson(doc), JsonParseError);
    }
    EXPECT_EQ(parseJson(QByteArray("{\"a\":1} \n")), Value(ValueMap{{"a", 1}}));
}

QByteArray nestedArrays(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A document nested past the bound is refused with the one message for it; up to the bound it
// parses, writes back and is destroyed without deep recursion.
TEST(Json, NestingIsBoundedAtEntry) {
    struct Case {
        int depth;
        bool parses;
    };
    const Case cases[] = {
        {kMaxValueDepth, true}, {kMaxValueDepth + 1, false}, {100'000, false}, {1'000'000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const QByteArray doc = nestedArrays(c.depth);
        if (c.parses) {
            EXPECT_EQ(toJson(parseJson(doc)), doc);
            continue;
        }
        try {
            parseJson(doc);
            ADD_FAILURE() << "parsed";
        } catch (const JsonParseError& e) {
            EXPECT_STREQ(e.what(), kValueTooDeepMessage);
        }
        const QByteArray objects =
            QByteArray("{\"k\":").repeated(c.depth) + "1" + QByteArray(c.depth, '}');
        EXPECT_THROW(parseJson(objects), JsonParseError);
    }
}

// A value built deeper than any document may be (by code, not by a parse) is still destroyed
// without recursing once per level, and the writer refuses it instead of recursing.
TEST(Json, AVeryDeepValueIsDestroyedAndNotWritten) {
    Value list = ValueList{};
    Value map = ValueMap{};
    for (int i = 0; i < 1'000'000; ++i) {
        ValueList outerList;
        outerList.push_back(std::move(list));
        list = Value(std::move(outerList));
        ValueMap outerMap;
        outerMap.insert("k", std::move(map));
        map = Value(std::move(outerMap));
    }
    EXPECT_THROW(toJson(list), std::length_error);
    EXPECT_THROW(toJson(map), std::length_error);
}

TEST(Json, WritesWhatJsonCannotHoldAsNullOrList) {
    ValueMap m{{"nan", std::nan("")}, {"inf", HUGE_VAL}, {"bytes", QByteArray("\x00\xff", 2)}};
    EXPECT_EQ(toJson(Value(m)), QByteArray(R"({"nan":null,"inf":null,"bytes":[0,255]})"));
}

}  // namespace
}  // namespace quenlo::base
