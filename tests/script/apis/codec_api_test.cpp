#include "script/api_codec.h"

#include "api_test_support.h"

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;

class CodecApiTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const Value setter = globalSetter();
        test::finish(installCodecApis(setter));
        releaseAllIn(setter);
        eval(
            "globalThis.bytes = (b) => Array.from(new Uint8Array(b)).join(' ');"
            "globalThis.buf = (a) => new Uint8Array(a).buffer;");
    }
};

TEST_F(CodecApiTest, EncodeAndDecodeOnShortLivedWorkers) {
    struct Case {
        const char* code;
        Value expected;
    };
    const Case cases[] = {
        {"gbk.encode('啊a').then(bytes)", Value("176 161 97")},
        {"gbk.decode(buf([0xB0, 0xA1, 0x41]))", Value("啊A")},
        {"gbk.decode(buf([0x41, 0x42, 0x43]))", Value("ABC")},
        // Lenient: a dangling lead byte and an unmapped code become U+FFFD.
        {"gbk.decode(buf([0xB0]))", Value("\uFFFD")},
        {"gbk.decode(buf([0x41, 0xFF, 0x30]))", Value("A\uFFFD")},
        {"utf8.encode('é中').then(bytes)", Value("195 169 228 184 173")},
        {"utf8.decode(buf([0x61, 0xC3, 0xA9]))", Value("aé")},
        {"utf8.decode(buf([0x61, 0xFF, 0x62]))", Value("a\uFFFDb")},
        {"utf8.decode(new ArrayBuffer(0))", Value("")},
        // The wrong kind of value resolves a message rather than failing.
        {"gbk.encode(5)", Value("Only support string")},
        {"utf8.encode(undefined)", Value("Only support string")},
        {"gbk.decode('text')", Value("Only support arraybuffer")},
        {"utf8.decode([1, 2])", Value("Only support arraybuffer")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(CodecApiTest, ConversionsRunConcurrentlyAndAllAnswer) {
    EXPECT_EQ(eval("Promise.all(Array.from({length: 50}, (_, i) =>"
                   "  utf8.encode('n' + i).then((b) => utf8.decode(b))))"
                   ".then((all) => all.join(',') === Array.from({length: 50}, (_, i) => 'n' + i)"
                   ".join(','))"),
              Value(true));
}

}  // namespace
}  // namespace quenlo::script
