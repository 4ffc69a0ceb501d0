#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the example host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/build/release/tools/bin/orv_example_host" "$@"
