#!/bin/sh
# Solves the positions of a file (default: ZKSolver.zks in this folder) exactly with
# the configuration of this folder, and keeps the output in ZKSolver.txt.
#   ZKSolver.sh [POSITION-FILE] [ZKSolver options...]
. "${XDG_CONFIG_HOME:-$HOME/.config}/ZKSOLVER/SetEnv.sh"
input="${1:-$ZKSCR}"
[ $# -gt 0 ] && shift
exec ZKSolver -m e -g "$ZKCNF" -o "$ZKOUT" "$@" -f "$input"
