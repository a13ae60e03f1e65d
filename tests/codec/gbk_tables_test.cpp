#include "codec/gbk_tables.h"

#include "codec/gbk_codec.h"
#include "codec/gbk_test_data.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace quenlo::codec {
namespace {

using testing::bytesOf;
using testing::feAliasCode;

struct Row {
    int code;
    char16_t unit;
};

// Rows that pin each group of the mapping and the places where GB 18030-2000 differs from older
// tables (A1A4, A1AA), from its 2005 edition (A8BC, FE51...) and from plain code page 936.
constexpr Row kBothWays[] = {
    {0x8140, 0x4E02}, {0xA1A1, 0x3000}, {0xA1A4, 0x00B7}, {0xA1AA, 0x2014}, {0xA1E8, 0x00A4},
    {0xB0A1, 0x554A}, {0xD6D0, 0x4E2D}, {0xA3A4, 0xFFE5}, {0xA2E3, 0x20AC}, {0xA8BF, 0x01F9},
    {0xA989, 0x303E}, {0xA98A, 0x2FF0}, {0xA995, 0x2FFB}, {0xFE50, 0x2E81}, {0xFE56, 0x3447},
    {0xFE9F, 0x4DAE}, {0xA8BC, 0xE7C7}, {0xAAA1, 0xE000}, {0xAFFE, 0xE233}, {0xF8A1, 0xE234},
    {0xFEFE, 0xE4C5}, {0xA140, 0xE4C6}, {0xA7A0, 0xE765}, {0xA2AB, 0xE766}, {0xA2E4, 0xE76D},
    {0xA6D9, 0xE78D}, {0xA6DF, 0xE793}, {0xA6EC, 0xE794}, {0xA6ED, 0xE795}, {0xA6F3, 0xE796},
    {0xA8C1, 0xE7C9}, {0xA997, 0xE7F4}, {0xD7FA, 0xE810}, {0xD7FE, 0xE814}, {0xFE51, 0xE816},
    {0xFE59, 0xE81E}, {0xFE61, 0xE826}, {0xFE66, 0xE82B}, {0xFE67, 0xE82C}, {0xFE6D, 0xE832},
    {0xFE7E, 0xE843}, {0xFE90, 0xE854}, {0xFEA0, 0xE864}, {0xA7F6, 0xE7B3},
};

TEST(GbkTables, TellingRowsMapBothWays) {
    for (const Row& row : kBothWays) {
        SCOPED_TRACE(QString::number(row.code, 16).toStdString());
        EXPECT_EQ(gbkDecodeTable().unitOf(row.code), row.unit);
        EXPECT_EQ(gbkEncodeTable().codeOf(row.unit), row.code);
    }
}

TEST(GbkTables, CodesOutsideTheTwoByteSpaceHaveNoMapping) {
    const std::int64_t kUnmapped[] = {0x817F,     0x81FF,  0x8000,    0xFF40,   0x8120,
                                      0xFEFF,     0x8040,  0xB07F,    0x813F,   0x8140 - 1,
                                      0xFEFE + 1, 0x10041, 0x1B0A1,   0x41,     0,
                                      -1,         -0xB0A1, INT64_MAX, INT64_MIN};
    for (std::int64_t code : kUnmapped) {
        SCOPED_TRACE(code);
        EXPECT_EQ(gbkDecodeTable().unitOf(code), 0);
    }
    // No entry for the private-use cells the standard leaves out, nor for the 2005 edition's
    // U+1E3F, nor for anything the decoder reads as one byte.
    const char16_t kNoCode[] = {0xE76C, 0xE7C8, 0xE7E7, 0xE7F3, 0x1E3F, 0x0080, 0x00A3, 0x00A5};
    for (char16_t unit : kNoCode) EXPECT_EQ(gbkEncodeTable().codeOf(unit), 0) << int(unit);
}

// The whole mapping in both directions, checked through the encoder and decoder themselves:
// every two-byte code is mapped, one to one, and writes back to its own bytes; every encode key
// other than the 66 FE aliases reads back to itself.
TEST(GbkTables, WholeTableRoundTrips) {
    const GbkDecodeTable& decode = gbkDecodeTable();
    const GbkEncodeTable& encode = gbkEncodeTable();
    QByteArray allCodes;
    std::set<char16_t> units;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const int lead = code >> 8, trail = code & 0xFF;
        const bool valid =
            lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
        const char16_t unit = decode.unitOf(code);
        ASSERT_EQ(unit != 0, valid) << std::hex << code;
        if (!valid) continue;
        EXPECT_GE(unit, 0x00A4);
        EXPECT_FALSE(unit >= 0xD800 && unit <= 0xDFFF);
        EXPECT_EQ(encode.codeOf(unit), code) << std::hex << code;
        units.insert(unit);
        allCodes.append(char(lead)).append(char(trail));
    }
    EXPECT_EQ(units.size(), 23940u);

    const QString text = GbkCodec::shared().decode(allCodes);
    ASSERT_EQ(text.size(), 23940);
    EXPECT_EQ(GbkCodec::shared().encode(text), allCodes);

    std::set<char16_t> aliases;
    for (int n = 0; n < 80; ++n) {
        const int code = feAliasCode(n);
        const char16_t alias = char16_t(0xE815 + n);
        EXPECT_EQ(encode.codeOf(alias), code) << n;
        if (decode.unitOf(code) != alias) aliases.insert(alias);
    }
    EXPECT_EQ(aliases.size(), 66u);
    int keys = 0;
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        const std::uint16_t code = encode.codeOf(char16_t(unit));
        if (code == 0) continue;
        ++keys;
        if (!aliases.count(char16_t(unit))) {
            EXPECT_EQ(decode.unitOf(code), unit) << std::hex << unit;
        }
    }
    EXPECT_EQ(keys, 24006);
}

// Each thread builds its own tables, and only once a conversion needs a lookup.
TEST(GbkTables, BuiltLazilyPerThread) {
    gbkDecodeTable();
    gbkEncodeTable();
    ASSERT_TRUE(gbkDecodeTableIsBuilt() && gbkEncodeTableIsBuilt());
    std::thread([] {
        const GbkCodec& codec = GbkCodec::shared();
        EXPECT_FALSE(gbkDecodeTableIsBuilt());
        EXPECT_FALSE(gbkEncodeTableIsBuilt());

        EXPECT_EQ(codec.encode(QString()), QByteArray());
        EXPECT_EQ(codec.encode(u"abc"), "abc");
        EXPECT_EQ(codec.encode(u"a\U0001F600"), bytesOf({0x61, 0xA7, 0xF6}));
        EXPECT_FALSE(gbkEncodeTableIsBuilt());

        EXPECT_EQ(codec.decode(QByteArray()), QString());
        EXPECT_EQ(codec.decode("abc"), u"abc");
        EXPECT_EQ(codec.decode(bytesOf({0xFE, 0xFF, 0x61})), u"a");
        EXPECT_EQ(codec.decode(bytesOf({0x61, 0xB0}), true), u"a\uFFFD");
        EXPECT_FALSE(gbkDecodeTableIsBuilt());

        EXPECT_EQ(codec.decode(bytesOf({0xB0, 0xA1})), u"啊");
        EXPECT_TRUE(gbkDecodeTableIsBuilt());
        const GbkDecodeTable* table = &gbkDecodeTable();
        EXPECT_EQ(codec.decode(bytesOf({0xB0, 0xA1})), u"啊");
        EXPECT_EQ(&gbkDecodeTable(), table);  // kept, not built again
        EXPECT_FALSE(gbkEncodeTableIsBuilt());

        EXPECT_EQ(codec.encode(u"啊"), bytesOf({0xB0, 0xA1}));
        EXPECT_TRUE(gbkEncodeTableIsBuilt());
    }).join();
}

}  // namespace
}  // namespace quenlo::codec
