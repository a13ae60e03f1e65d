/*
 * Checks the encoder against fixed texts, then against the decoder and the tables. ASCII stays one
 * byte, characters in the table become two, and whatever has no code becomes A7 F6 without
 * stopping the conversion. The last two tests decode the output again to show which texts survive
 * the round trip and which do not.
 */
#include "codec/gbk_encoder.h"

#include "codec/gbk_decoder.h"
#include "codec/gbk_tables.h"
#include "codec/gbk_test_data.h"

#include <gtest/gtest.h>

namespace quenlo::codec {
namespace {

using testing::bytesOf;
using testing::hexOf;
using testing::unitsOf;

struct EncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Replacement goes by character, not by code unit: the pair for U+1F600 gives A7 F6 once, while
// three private-use units without codes give it three times.
const EncodeCase kEncodeCases[] = {
    {"empty", QString(), QByteArray()},
    {"ASCII byte for byte", unitsOf({0x00, 'a', 'b', 'c', 0x7F}),
     bytesOf({0x00, 0x61, 0x62, 0x63, 0x7F})},
    {"two-byte codes", u"中文"_qs, bytesOf({0xD6, 0xD0, 0xCE, 0xC4})},
    {"ASCII then two-byte", u"a中"_qs, bytesOf({0x61, 0xD6, 0xD0})},
    {"euro sign has a two-byte code only", u"€"_qs, bytesOf({0xA2, 0xE3})},
    {"no single byte above 0x7F", unitsOf({0x0080}), bytesOf({0xA7, 0xF6})},
    {"yen sign has no code", u"¥"_qs, bytesOf({0xA7, 0xF6})},
    {"replacement character has no code", unitsOf({0xFFFD}), bytesOf({0xA7, 0xF6})},
    {"lowest and highest keys", unitsOf({0x00A4, 0xFFE5}), bytesOf({0xA1, 0xE8, 0xA3, 0xA4})},
    {"alias and standard character share FE50", unitsOf({0xE815, 0x2E81}),
     bytesOf({0xFE, 0x50, 0xFE, 0x50})},
    {"2000 edition private-use A8BC", unitsOf({0xE7C7}), bytesOf({0xA8, 0xBC})},
    {"2005 edition U+1E3F has no code", unitsOf({0x1E3F}), bytesOf({0xA7, 0xF6})},
    {"skipped private-use cells", unitsOf({0xE76C, 0xE7C8, 0xE7F3}),
     bytesOf({0xA7, 0xF6, 0xA7, 0xF6, 0xA7, 0xF6})},
    {"pair outside the BMP: two units in, two bytes out", u"x\U0001F600y"_qs,
     bytesOf({0x78, 0xA7, 0xF6, 0x79})},
    {"high surrogate last ends the text", unitsOf({'a', 0xD800}), bytesOf({0x61, 0xA7, 0xF6})},
    // A surrogate always takes the unit after it, so a lone one swallows the next character.
    {"lone low surrogate swallows the b", unitsOf({0xDC00, 'b'}), bytesOf({0xA7, 0xF6})},
    {"lone low surrogate swallows one unit only", unitsOf({0xDC00, 'b', 'c'}),
     bytesOf({0xA7, 0xF6, 0x63})},
    {"two high surrogates are one character", unitsOf({0xD800, 0xD800, 'x'}),
     bytesOf({0xA7, 0xF6, 0x78})},
    {"surrogate swallows a CJK character", unitsOf({0xD800, 0x4E2D, 0x4E2D}),
     bytesOf({0xA7, 0xF6, 0xD6, 0xD0})},
    {"rest of the text still encoded after a miss", unitsOf({0x00A5, 'a', 0x4E2D}),
     bytesOf({0xA7, 0xF6, 0x61, 0xD6, 0xD0})},
};

TEST(GbkEncoder, EncodesTextAsTheTableSays) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexOf(GbkEncoder::shared().encodeGbk(c.text)), hexOf(c.bytes));
    }
}

// The A7 F6 written for a missing character is a private-use cell of its own: it does not read
// back as the character that was replaced.
TEST(GbkEncoder, ReplacementReadsBackAsItsPrivateUseCell) {
    // Four code units go in, as the emoji is a pair, and five bytes come out: 61, then A7 F6
    // twice. They decode to three units.
    const QByteArray bytes = GbkEncoder::shared().encodeGbk(u"a¥\U0001F600");
    EXPECT_EQ(hexOf(GbkDecoder().decodeGbk(bytes)), hexOf(unitsOf({'a', 0xE7B3, 0xE7B3})));
}

// ASCII and every non-alias character of the table, mixed, come back unchanged.
TEST(GbkEncoder, TextOfTableCharactersRoundTrips) {
    QString text;
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        const std::uint16_t code = gbkEncodeTable().codeOf(char16_t(unit));
        // Leaves out units without a code, surrogates among them, and aliases, whose code decodes
        // to another unit: U+E815 is written as FE50, which reads back as U+2E81.
        if (unit > 0x7F && (code == 0 || gbkDecodeTable().unitOf(code) != unit)) continue;
        text.append(QChar(char16_t(unit)));
        // Mixes single bytes in among the two-byte codes. U+4E03 is 19971, or 7 times 2853, and
        // 19971 % 26 is 3, so a d follows it.
        if (unit % 7 == 0) text.append(QLatin1Char(char('a' + unit % 26)));
    }
    const QByteArray bytes = GbkEncoder::shared().encodeGbk(text);
    // The decoder is strict, so a malformed code in the output would throw instead of turning into
    // U+FFFD.
    EXPECT_EQ(GbkDecoder(false).decodeGbk(bytes), text);
}

}  // namespace
}  // namespace quenlo::codec
