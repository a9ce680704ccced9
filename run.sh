#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts Quorvane Pro on the given files.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF >/dev/null
cmake --build build/release --target quorvane-pro
args=()
for f in "$@"; do
  args+=("$(realpath -m -- "$f")")
done
exec build/release/quorvane-pro "${args[@]}"
