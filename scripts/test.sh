#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the libraries that
# need no widgets again under AddressSanitizer and UndefinedBehaviorSanitizer and runs their tests;
# then builds every target in Release (not run); then fuzzes the HTTP request parser.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"
# Tests never see the real home folder: each test process also makes its own below this one.
source "$root/scripts/test_env.sh" quenlo-tests
export QT_QPA_PLATFORM=offscreen

build_and_test() {
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

echo "== build and tests"
build_and_test "$root/build/test" -DCMAKE_BUILD_TYPE=Debug

echo "== sanitizer build and tests (address, undefined)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp"
build_and_test "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DQUENLO_GUI=OFF \
    -DQUENLO_SANITIZE=address,undefined

echo "== release build of every target, tests and benchmarks included (built, not run)"
# Keeps the Release configuration's warnings (-Werror) in view; a plain build of its own.
# (build/release is scripts/run.sh's, without the tests).
cmake -S "$root" -B "$root/build/release-all" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUENLO_TESTS=ON -DQUENLO_BENCH=ON >/dev/null
cmake --build "$root/build/release-all" -j "$jobs"

echo "== fuzzing: builds the HTTP request fuzzer with clang and libFuzzer, runs it for 60 s"
echo "   (says so and skips when clang or libFuzzer is missing)"
bash "$root/scripts/fuzz.sh" 60
