#include "crypto/digest.h"

#include "crypto/base64_text.h"

#include <gtest/gtest.h>

namespace quenlo::crypto {
namespace {

TEST(Md5Test, GivesTheRfc1321Suite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite)
        EXPECT_EQ(md5Hex(QByteArrayView(text)), QLatin1String(digest)) << text;
}

TEST(Base64Test, DecodesTheStandardAlphabetOnly) {
    EXPECT_EQ(decodeBase64(u"aGVsbG8="), QByteArray("hello"));
    EXPECT_EQ(decodeBase64(u"+/8="), QByteArray("\xfb\xff"));
    EXPECT_EQ(decodeBase64(u""), QByteArray());
    for (const char16_t* bad : {u"not base64!", u"aGVs bG8=", u"aGVsbG8=x", u"-_8=", u"aGVsbG8é"})
        EXPECT_FALSE(decodeBase64(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

}  // namespace
}  // namespace quenlo::crypto
