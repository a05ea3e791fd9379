#!/usr/bin/env bash
# What a user measures: ZKSolver -m e over the public positions fforum-20-39 with
# every processor as a worker thread. Prints one line: total time and nodes.
#   bench/zksolver/zksolver_bench.sh [ZKSOLVER-BINARY]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
solver="${1:-$root/build-release/ZKSolver/ZKSolver}"
positions="$root/tests/data/endgame/fforum-20-39.obf"

# A data folder of its own, so that the user's configuration plays no part; the
# default configuration takes every processor (at most 32).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"
"$solver" /Install >/dev/null
conf="$work/config/ZKSOLVER/ZKSolver.conf"
sed -i 's/^OutputBoard(0\/1\/2\/3): .*/OutputBoard(0\/1\/2\/3): 0/' "$conf"

total="$("$solver" -m e -g "$conf" -f "$positions" | sed -n '/Total Perfomance Info/{n;p}')"
threads="$(sed -n 's/^ThreadNum(0\.\.32): //p' "$conf")"
echo "zksolver fforum-20-39 exact, $threads threads:$total"
