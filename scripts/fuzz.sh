#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 30) in a scratch
# folder of its own under the temporary folder, all at once. Fails when a target crashes, leaks or hangs.
# The scratch folders are removed at the end, except that of a target that failed: it holds the input
# that made it fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
dir="$root/build/fuzz"
tmp=${TMPDIR:-/tmp}

scratches=()
remove_scratches() {
  for folder in "${scratches[@]}"; do [ -n "$folder" ] && rm -rf "$folder"; done
  return 0
}
trap remove_scratches EXIT

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target orv_fuzz_all

shopt -s nullglob
targets=("$dir"/fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi

pids=()
names=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  scratch=$(mktemp -d "$tmp/orv-$name.XXXXXX")
  scratches+=("$scratch")
  mkdir -p "$scratch/corpus"
  seeds="$root/tests/fixtures/fuzz/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$scratch/corpus/"
  ( cd "$scratch" && ORV_FUZZ_SCRATCH="$scratch" "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      corpus >"$scratch/log.txt" 2>&1; rc=$?; tail -n 3 "$scratch/log.txt"; exit $rc ) &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: ok"
  else
    echo "fuzz ${names[$i]}: FAILED (its input and log are kept in ${scratches[$i]})"
    scratches[i]=""
    failed=1
  fi
done
exit $failed
