#!/usr/bin/env bash
# Installs what is missing, builds the library, the stand-in programs and the example package, then
# solves a copy of the package with the example host in build/release/example-run/, where every output
# of the solve lands. Extra arguments go to the host before the package (see `orv_example_host --help`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

package="$build/example/Bracket.orvelkasto"
run="$build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp "$package" "$run/"

status=0
"$build/tools/bin/orv_example_host" --root "$build/tools/bin" --7za /usr/bin/7za --zip "$@" \
  "$run/$(basename "$package")" || status=$?

echo
echo "Outputs in $run:"
ls -l "$run"
if grep -q "Solve process was successful" "$run/ORVELKASTOSolver.out"; then
  echo "Log: Solve process was successful"
else
  echo "Log: the solve did not succeed; see $run/ORVELKASTOSolver.out" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
