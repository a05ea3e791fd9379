# Helpers shared by the install checks. KS_BUILD_DIR and KS_SOURCE_DIR come from CTest.
set -euo pipefail
: "${KS_BUILD_DIR:?}" "${KS_SOURCE_DIR:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The first $2 sample positions of the endgame set.
sample_positions() { head -n "$1" "$KS_SOURCE_DIR/tests/data/endgame/fforum-1-19.obf"; }

# solve_samples SOLVER N: solves the first N sample positions with a fresh HOME and
# XDG tree under $work and compares the best values with the set's.
solve_samples() {
  local solver=$1 n=$2 home="$work/home-$RANDOM"
  mkdir -p "$home"
  sample_positions "$n" >"$home/positions.txt"
  local got expected
  got=$(cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        "$solver" -m e -f - <"$home/positions.txt" 2>"$home/err.txt" |
        grep -A1 '^- Exact Best Move -' | grep -o ':[+-][0-9]*' | tr -d ':+' | tr '\n' ' ') || true
  expected=$(sample_positions "$n" | while read -r line; do
    echo "$line" | grep -o ':[+-][0-9]*' | tr -d ':+' | sort -n | tail -1
  done | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    fail "$solver: values '$got', expected '$expected'"; cat "$home/err.txt" >&2
  fi
}
