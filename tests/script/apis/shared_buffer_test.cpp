/*
 * Checks a byte buffer that host and script share through a map with length, buffer, free and
 * __hostObj. The first test works from the script side and hands values back through a host
 * function; the second uses the host calls alone. Freeing or taking the buffer ends access to its
 * bytes, and both sides must then see them gone.
 */
#include "script/script_shared_buffer.h"

#include "api_test_support.h"

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

class SharedBufferTest : public test::HostTest {};

TEST_F(SharedBufferTest, AScriptReadsAndFreesTheBufferThroughItsMap) {
    const ScriptSharedBufferPtr buffer = newSharedBuffer(QByteArray("\x01\x02\xff", 3));
    ScriptSharedBufferPtr seen;
    // Keeps the buffer found in the argument and tells the script whether the argument was itself
    // the host object.
    const Value report = newHostCallable(
        [&seen](const ValueList& args, const Value&) {
            seen = asSharedBuffer(args[0]);
            return Value(asSharedBufferObject(args[0]) != nullptr);
        },
        {1, 1, false});
    const Value setter = globalSetter();
    test::finish(setScriptGlobal(setter, "report", report));
    test::finish(setScriptGlobal(setter, "shared", sharedBufferMap(buffer)));

    EXPECT_EQ(eval("shared.length"), Value(3));
    EXPECT_EQ(eval("Array.from(new Uint8Array(shared.buffer())).join(',')"), Value("1,2,255"));
    // Each call gives a copy: changing it leaves the host's bytes alone.
    eval("new Uint8Array(shared.buffer())[0] = 9");
    EXPECT_EQ(buffer->bytes(), QByteArray("\x01\x02\xff", 3));

    // The map's __hostObj comes back to the host as the same buffer; so does the whole map.
    EXPECT_EQ(eval("report(shared.__hostObj)"), Value(true));
    EXPECT_EQ(seen, buffer);
    // False because the map only carries the host object, yet asSharedBuffer still finds the same
    // buffer through it.
    EXPECT_EQ(eval("report(shared)"), Value(false));
    EXPECT_EQ(seen, buffer);

    // A second free does nothing, and the length stays readable after the bytes are gone.
    EXPECT_EQ(eval("shared.free(); shared.free(); shared.buffer() === undefined"), Value(true));
    EXPECT_TRUE(buffer->isFreed());
    EXPECT_EQ(buffer->length(), 3);
    EXPECT_EQ(eval("shared.length"), Value(3));
    releaseAllIn(setter);
}

TEST(SharedBuffer, AConsumerTakesTheBytesOnce) {
    const auto buffer = newSharedBuffer("abc");
    EXPECT_EQ(asSharedBuffer(sharedBufferMap(buffer)), buffer);
    EXPECT_EQ(asSharedBuffer(Value(ValueMap{{"length", 3}})), nullptr);
    EXPECT_EQ(asSharedBuffer(Value("abc")), nullptr);
    // The first take moves the bytes out, so a second take and bytes() both give nullopt, not an
    // empty array.
    EXPECT_EQ(buffer->take(), QByteArray("abc"));
    EXPECT_EQ(buffer->take(), std::nullopt);
    EXPECT_EQ(buffer->bytes(), std::nullopt);
}

}  // namespace
}  // namespace quenlo::script
