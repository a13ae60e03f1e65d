#pragma once

#include "platform/byte_stream.h"

namespace quenlo::server {

// A stream of the payload of `inner`, which carries HTTP chunked transfer coding (chunk sizes,
// extensions, the last chunk and trailers are taken off). Malformed coding, or an end before the
// last chunk, fails the stream. Cancelling it cancels `inner`.
platform::ByteStreamPtr decodeChunkedStream(platform::ByteStreamPtr inner);

}  // namespace quenlo::server
