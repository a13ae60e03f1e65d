#!/usr/bin/env bash
# Builds the HTTP request fuzzer with clang and libFuzzer under AddressSanitizer and runs it for
# the given number of seconds (default 60). UndefinedBehaviorSanitizer stays off here: clang 14
# cannot emit coroutines under it ("Cannot represent a difference across sections"); the gcc
# sanitizer pass of scripts/test.sh covers it.
# Skips, successfully, when clang or libFuzzer is not installed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang is not installed; skipping"
    exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
    echo "fuzz: libFuzzer is not available to clang; skipping"
    exit 0
fi

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Debug -DQUENLO_GUI=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUENLO_SANITIZE=address,fuzzer-no-link >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-6}" --target server_request_fuzz

# New inputs go to a scratch copy of the seed corpus, not into the tree.
corpus="$probe/corpus"
cp -r "$root/tests/server/fuzz/corpus" "$corpus"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
"$build/tests/server/fuzz/server_request_fuzz" -max_total_time="$seconds" -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
