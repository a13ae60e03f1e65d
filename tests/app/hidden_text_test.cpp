/*
 * Takes texts through encoding and back, then feeds the decoder and encoder input they must
 * refuse. The encoded form is checked as unpadded URL-style base64 over scrambled UTF-8 bytes, and
 * failures are checked by exception type and exact message. The last test reads the application's
 * built-in addresses.
 */
#include "app/hidden_text.h"

#include "app/addresses.h"
#include "app/app_errors.h"
#include "app_test_support.h"

namespace quenlo::app::test {
namespace {

TEST(HiddenText, RoundTripsWithoutPadding) {
    const QString kTexts[] = {
        "a",
        "ab",
        "abc",
        "assets://config/demo.json",
        QString::fromUtf8("思维没有边界 一切皆有可能"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 and \xC3\xA9"),
        QString(1000, 'x'),
    };
    for (const QString& text : kTexts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString hidden = encodeHiddenText(text);
        EXPECT_FALSE(hidden.endsWith('='));
        EXPECT_FALSE(hidden.contains('+') || hidden.contains('/'));
        const qsizetype bytes = text.toUtf8().size();
        // Worked sizes: 1 byte gives (4 + 2) / 3 = 2 characters, 2 bytes give 3, and 3 bytes give
        // 14 / 3 = 4.
        EXPECT_EQ(hidden.size(), (bytes * 4 + 2) / 3);  // unpadded base64 length
        // Plain base64 of the same text must differ, which shows that the bytes were changed
        // before encoding.
        EXPECT_NE(hidden, QString::fromLatin1(text.toUtf8().toBase64()));
        EXPECT_EQ(decodeHiddenText(hidden), text);
        // The standard alphabet and restored padding are accepted as well.
        QString standard = hidden;
        // Undoes the URL alphabet; the loop after it then pads to a multiple of four, so 2
        // characters get two '=' and 3 get one.
        standard.replace('-', '+').replace('_', '/');
        while (standard.size() % 4) standard += '=';
        EXPECT_EQ(decodeHiddenText(standard), text);
    }
    EXPECT_EQ(encodeHiddenText(""), "");
    EXPECT_EQ(decodeHiddenText(""), "");
    // The second argument replaces the default key, so the same text gives another result.
    EXPECT_NE(encodeHiddenText("abc", "key"), encodeHiddenText("abc"));
}

TEST(HiddenText, FailuresCarryTheirTexts) {
    struct Case {
        const char* label;
        std::function<void()> call;
        const char* message;
    };
    const Case kCases[] = {
        {"not base64", [] { decodeHiddenText("***"); }, "dec string"},
        {"impossible length", [] { decodeHiddenText("abcde"); }, "dec string"},
        {"not latin", [] { decodeHiddenText(QString::fromUtf8("思维")); }, "dec string"},
        // Bytes that unscramble to a lone continuation byte are not UTF-8.
        {"not UTF-8 after the key",
         [] {
             const QString probe = encodeHiddenText("a");  // first key byte XOR 'a'
             const QByteArray raw =
                 QByteArray::fromBase64(probe.toLatin1(), QByteArray::Base64UrlEncoding);
             // With k as the first key byte, raw[0] is k ^ 'a', so this expression leaves k ^
             // 0x80. Decoding applies k again and yields the single byte 0x80. Working from a
             // probe keeps the test independent of the key.
             const char bad = char(raw[0] ^ 'a' ^ char(0x80));
             decodeHiddenText(QString::fromLatin1(QByteArray(1, bad).toBase64(
                 QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
         },
         "dec string"},
        {"lone surrogate", [] { encodeHiddenText(QString(QChar(0xD800))); }, "eec string"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each call runs twice, here for the type and below for the message, so a case must fail
        // the same way when repeated.
        EXPECT_THROW(c.call(), StateError);
        EXPECT_EQ(failureOf(c.call), QString::fromUtf8(c.message));
    }
}

TEST(HiddenText, BuiltInTextsDecode) {
    EXPECT_EQ(builtInConfigAddress(), "assets://config/demo.json");
    const QStringList prefixes = specialAddressPrefixes();
    ASSERT_EQ(prefixes.size(), 3);
    EXPECT_TRUE(QString("assets://js/app.js").startsWith(prefixes[0]));
}

}  // namespace
}  // namespace quenlo::app::test
