#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: in a normal build and in a Release
# build (no debug information, the optimiser's -O3), whose warnings are errors, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; last, the fuzz targets (scripts/fuzz.sh).
# The build trees are kept apart.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/setup.sh"

echo "== normal build, warnings as errors"
bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_BENCH=ON \
  -DORV_WERROR=ON
echo "== normal tests"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

echo "== Release build, warnings as errors"
bash "$root/scripts/build.sh" "$root/build/plain-release" -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=OFF -DORV_WERROR=ON
echo "== Release tests"
ctest --test-dir "$root/build/plain-release" --output-on-failure -j "$jobs"

echo "== sanitizer build"
bash "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzz targets"
  bash "$root/scripts/fuzz.sh"
fi
