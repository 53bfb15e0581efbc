#!/usr/bin/env bash
# Builds Veltrana and runs the whole test suite: once as built for use, then
# again built under AddressSanitizer and UndefinedBehaviorSanitizer. Both runs
# include the replay of the fuzz corpora in tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

bash tools/build.sh asan
# Leaks are reported too; the few that belong to the libraries below the
# program (not to its code) are listed in tools/lsan.supp.
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
