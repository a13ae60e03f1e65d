/*
 * Runs the decoder over tables of byte sequences, first the scan that measures leading ASCII, then
 * whole conversions. Well-formed rows go through both a strict and a replacing decoder and must
 * give the same text. Malformed rows go through both as well, but there the replacing decoder must
 * yield U+FFFD and the strict one must throw a FormatError whose message, source and offset are
 * checked.
 */
#include "codec/gbk_decoder.h"

#include "codec/format_error.h"
#include "codec/gbk_test_data.h"

#include <gtest/gtest.h>

#include <optional>

namespace quenlo::codec {
namespace {

using testing::bytesOf;
using testing::hexOf;
using testing::unitsOf;

// The scan starts at the first byte and stops at end or at the first byte above 0x7F, whichever
// comes first. For 00 7F FF with end 3 the length is 2, since 0x7F still counts as ASCII.
struct RunCase {
    QByteArray bytes;
    qsizetype end;
    qsizetype length;
};

TEST(GbkDecoder, AsciiRunLength) {
    // 37 is four steps of eight and five bytes over, so both the wide steps and the remainder are
    // used.
    const QByteArray longAscii(37, 'x');
    const RunCase kCases[] = {
        {QByteArray(), 0, 0},
        {bytesOf({0x41, 0x42, 0xB0, 0xA1}), 4, 2},
        {bytesOf({0x41, 0x42, 0x43}), 3, 3},
        {bytesOf({0x80}), 1, 0},
        {bytesOf({0x00, 0x7F, 0xFF}), 3, 2},
        {bytesOf({0x41, 0x42, 0xB0}), 2, 2},  // stops at end, not at the input's length
        {longAscii, 37, 37},
        {longAscii + bytesOf({0xB0}), 38, 37},  // past the eight-byte steps
        {QByteArray(8, 'x') + bytesOf({0x41, 0xC0}) + QByteArray(8, 'x'), 18, 9},
        {QByteArray(15, 'x') + bytesOf({0x80}), 16, 15},
    };
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(hexOf(c.bytes));
        EXPECT_EQ(asciiRunLength(c.bytes, c.end), c.length);
    }
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

// Well-formed input: the same text whatever the flag.
const DecodeCase kDecodeCases[] = {
    {"empty", QByteArray(), QString()},
    {"ASCII one to one", bytesOf({0x00, 0x61, 0x7F}), unitsOf({0x00, 'a', 0x7F})},
    {"prefix then a code", bytesOf({0x61, 0xB0, 0xA1}), u"a啊"_qs},
    {"ASCII between codes", bytesOf({0xD6, 0xD0, 0x61, 0xCE, 0xC4, 0x62}), u"中a文b"_qs},
    {"0x7F after a code is one character", bytesOf({0xD6, 0xD0, 0x7F, 0x62}),
     unitsOf({0x4E2D, 0x7F, 'b'})},
    {"trail from 0x40 to 0x7E is a trail", bytesOf({0xB0, 0x41}), unitsOf({0x7646})},
    {"FE FF dropped between letters", bytesOf({0x41, 0xFE, 0xFF, 0x42}), u"AB"_qs},
    {"FE FF at the start gives nothing", bytesOf({0xFE, 0xFF}), QString()},
    {"FE as a trail is not a dropped pair", bytesOf({0xB0, 0xFE, 0xFF, 0xFF}), u"剥\uFFFD"_qs},
    {"standard character of FE50", bytesOf({0xFE, 0x50}), unitsOf({0x2E81})},
    {"encoder's replacement cell", bytesOf({0xA7, 0xF6}), unitsOf({0xE7B3})},
};

// FE FF is dropped only where a new character would start. 41 FE FF 42 gives AB, but in B0 FE FF
// FF the FE is already taken as the trail of B0.
TEST(GbkDecoder, DecodesWellFormedInput) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        // After B0 FE the bytes FF FF are left as a bad pair, which a strict decoder refuses, so
        // such a row is run with replacement only.
        if (c.text.contains(QChar(0xFFFD))) {
            EXPECT_EQ(hexOf(GbkDecoder(true).decodeGbk(c.bytes)), hexOf(c.text));
            continue;
        }
        EXPECT_EQ(hexOf(GbkDecoder(false).decodeGbk(c.bytes)), hexOf(c.text));
        EXPECT_EQ(hexOf(GbkDecoder(true).decodeGbk(c.bytes)), hexOf(c.text));
    }
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
    QString replaced;      // with allowMalformed
    const char* message;   // without it
    std::int64_t badCode;  // the error's source for a bad code; -1: unfinished
};

// A bad pair is consumed whole: B0 30 gives one U+FFFD and no digit 0 after it. 81 30 81 30 61 B0
// therefore gives two replacements, the letter a, and a third for the lead left without a trail.
// The strict message names only the first failure.
const MalformedCase kMalformedCases[] = {
    {"final lead after ASCII", bytesOf({0x61, 0xB0}), u"a\uFFFD"_qs,
     "Unfinished GBK octet sequence", -1},
    {"single lead", bytesOf({0x81}), u"\uFFFD"_qs, "Unfinished GBK octet sequence", -1},
    {"0xFF as the final lead", bytesOf({0xB0, 0xFE, 0xFF}), u"剥\uFFFD"_qs,
     "Unfinished GBK octet sequence", -1},
    {"trail below 0x40 is consumed", bytesOf({0xB0, 0x30}), u"\uFFFD"_qs, "Bad GBK encoding 0xb030",
     0xB030},
    {"trail 0x7F", bytesOf({0xB0, 0x7F}), u"\uFFFD"_qs, "Bad GBK encoding 0xb07f", 0xB07F},
    {"trail 0xFF", bytesOf({0xB0, 0xFF}), u"\uFFFD"_qs, "Bad GBK encoding 0xb0ff", 0xB0FF},
    {"lead 0x80", bytesOf({0x61, 0x80, 0x40}), u"a\uFFFD"_qs, "Bad GBK encoding 0x8040", 0x8040},
    {"lead 0xFF", bytesOf({0xFF, 0x40}), u"\uFFFD"_qs, "Bad GBK encoding 0xff40", 0xFF40},
    {"digits 8130", bytesOf({0x81, 0x30}), u"\uFFFD"_qs, "Bad GBK encoding 0x8130", 0x8130},
    {"one replacement per bad piece", bytesOf({0x81, 0x30, 0x81, 0x30, 0x61, 0xB0}),
     u"\uFFFD\uFFFDa\uFFFD"_qs, "Bad GBK encoding 0x8130", 0x8130},
    {"first failure stops the conversion", bytesOf({0xD6, 0xD0, 0xB0, 0x0A, 0xB0}),
     u"中\uFFFD\uFFFD"_qs, "Bad GBK encoding 0xb00a", 0xB00A},
};

TEST(GbkDecoder, MalformedInputIsReplacedOrRefused) {
    for (const MalformedCase& c : kMalformedCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexOf(GbkDecoder(true).decodeGbk(c.bytes)), hexOf(c.replaced));
        try {
            const QString text = GbkDecoder(false).decodeGbk(c.bytes);
            ADD_FAILURE() << "decoded to " << hexOf(text);
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            // The same message must be available both as a QString and through the standard
            // exception interface.
            EXPECT_STREQ(e.what(), c.message);
            if (c.badCode >= 0) {
                // The code itself is the source; there is no offset.
                ASSERT_TRUE(e.source().isInt());
                EXPECT_EQ(e.source().toInt(), c.badCode);
                EXPECT_EQ(e.offset(), std::nullopt);
            } else {
                // The input is the source, and the offset is its length, past the lead byte.
                ASSERT_TRUE(e.source().isBytes());
                EXPECT_EQ(e.source().toBytes(), c.bytes);
                // For 61 B0 this is 2, although the unfinished lead stands at index 1.
                EXPECT_EQ(e.offset(), c.bytes.size());
            }
        }
    }
}

TEST(GbkDecoder, NewDecoderRefusesByDefault) {
    EXPECT_FALSE(GbkDecoder().allowMalformed());
    EXPECT_THROW(GbkDecoder().decodeGbk(bytesOf({0x81})), FormatError);
}

}  // namespace
}  // namespace quenlo::codec
