#!/usr/bin/env bash
# Fuzzes one target of tests/fuzz with libFuzzer for a while:
#   tools/fuzz.sh TARGET [MINUTES]      (MINUTES defaults to 5)
# Builds build-fuzz/ with clang, starts from the kept corpus and adds what it
# finds to build-fuzz/corpus/TARGET; crashes, leaks, timeouts and runaway
# memory are written as build-fuzz/findings/TARGET/*. A finding worth keeping
# goes, minimised (-minimize_crash=1), into tests/fuzz/corpus/TARGET once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz.sh TARGET [MINUTES]}
minutes=${2:-5}
[ -f "tests/fuzz/$target.cpp" ] || { echo "No fuzz target tests/fuzz/$target.cpp" >&2; exit 2; }
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "fuzz_$target"
corpus=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Ten seconds for one input or 2 GB of memory count as findings: every reader
# is to stay in proportion to its input. Inputs grow to FUZZ_MAX_LEN bytes
# (default 8192; longer ones find slowness sooner but run far fewer times).
exec "build-fuzz/bin/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" \
  -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-8192}" \
  -artifact_prefix="$findings/" -print_final_stats=1
