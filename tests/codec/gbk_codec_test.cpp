/*
 * Checks that the codec ties the encoder and decoder together: the shared instance hands out the
 * shared encoder and a strict decoder, and both conversions agree on the same bytes. Malformed
 * input either becomes U+FFFD or raises a FormatError, depending on the argument to decode.
 */
#include "codec/gbk_codec.h"

#include "codec/format_error.h"
#include "codec/gbk_test_data.h"

#include <gtest/gtest.h>

namespace quenlo::codec {
namespace {

using testing::bytesOf;

TEST(GbkCodec, SharedInstance) {
    const GbkCodec& codec = GbkCodec::shared();
    EXPECT_EQ(&codec, &GbkCodec::shared());
    EXPECT_EQ(codec.name(), u"gbk");
    EXPECT_FALSE(codec.replaceMalformed());
    EXPECT_EQ(&codec.encoder(), &GbkEncoder::shared());
    EXPECT_FALSE(codec.decoder().allowMalformed());
}

TEST(GbkCodec, EncodeAndDecodeGoThroughTheEncoderAndDecoder) {
    const GbkCodec& codec = GbkCodec::shared();
    EXPECT_EQ(codec.encode(u"a中文"), bytesOf({0x61, 0xD6, 0xD0, 0xCE, 0xC4}));
    EXPECT_EQ(codec.decode(bytesOf({0x61, 0xD6, 0xD0, 0xCE, 0xC4})), u"a中文");
}

// Only the caller's flag decides; the codec's own flag is not consulted.
TEST(GbkCodec, DecodeReplacesOnlyWhenTheCallerAsks) {
    // 0x30 is below 0x40, the lowest trail byte, so both bytes form one bad code and give one
    // U+FFFD.
    const QByteArray bad = bytesOf({0x81, 0x30});
    for (const GbkCodec& codec : {GbkCodec(false), GbkCodec(true)}) {
        SCOPED_TRACE(codec.replaceMalformed());
        EXPECT_EQ(codec.decode(bad, true), u"\uFFFD");
        try {
            codec.decode(bad);
            ADD_FAILURE() << "decoded";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), u"Bad GBK encoding 0x8130");
        }
    }
}

}  // namespace
}  // namespace quenlo::codec
