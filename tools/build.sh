#!/usr/bin/env bash
# Configures and builds into build/; "tools/build.sh asan" builds the same
# under AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=build
options=()
if [ "${1:-}" = asan ]; then
  dir=build-asan
  options=(-DVT_SANITIZE=ON)
fi
# ccache, where installed, makes rebuilds of unchanged files free.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
