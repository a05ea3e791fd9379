#!/usr/bin/env bash
# cmake --install into a temporary prefix: every file in its place, the manifest
# complete, the validators content, the solver working from the installed tree.
source "$(dirname "$0")/common.sh"
prefix="$work/prefix"
cmake --install "$KS_BUILD_DIR" --prefix "$prefix" >/dev/null

expected=(
  bin/Kestrivandole bin/Sondravelin bin/ZKSolver bin/ZKWorkerConf
  lib/zkworker/ZKWorker lib/zkworker/Web/index.html
  lib/systemd/system/zkworker.service
  share/kestrivandole/ReversiEngine/Eval0.zke share/kestrivandole/ReversiEngine/Book0.zkb
  share/kestrivandole/ReversiEngine/Openings.zkm share/kestrivandole/ReversiEngine/DataBase.zkd
  share/kestrivandole/Setup/Design.zkt share/kestrivandole/Html/game1.html share/kestrivandole/Html/ZKData/black.gif
  share/kestrivandole/Design/Sound1.dat share/kestrivandole/Design/Sound12.dat
  share/kestrivandole/ZKSOLVER/ZKSolver.sh
  share/kestrivandole/ZKSOLVER/ZKSolver.zks share/kestrivandole/kestrivandole.png
  share/doc/kestrivandole/manual/index.html
  share/applications/io.github.kestrivandole.Kestrivandole.desktop
  share/applications/io.github.kestrivandole.Sondravelin.desktop
  share/metainfo/io.github.kestrivandole.Kestrivandole.metainfo.xml
  share/mime/packages/kestrivandole.xml
  share/icons/hicolor/scalable/apps/kestrivandole.svg share/icons/hicolor/48x48/apps/kestrivandole.png
  share/man/man1/ZKSolver.1 share/man/man6/Kestrivandole.6 share/man/man8/ZKWorker.8 share/man/man8/ZKWorkerConf.8
)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
for f in bin/Kestrivandole bin/Sondravelin bin/ZKSolver bin/ZKWorkerConf lib/zkworker/ZKWorker share/kestrivandole/ZKSOLVER/ZKSolver.sh; do
  [ -x "$prefix/$f" ] || fail "not executable: $f"
done
[ -n "$(ls "$prefix/share/kestrivandole/DataFile/Design")" ] || fail "no designs installed"
# Nothing of the build tree's layout leaks into the install.
[ ! -e "$prefix/bin/Resource" ] || fail "bin/Resource installed"
[ ! -e "$prefix/lib/zkworker/EvalData.zke" ] || fail "state file installed under the prefix"

# Every installed file is in the manifest (uninstall removes them all).
manifest="$KS_BUILD_DIR/install_manifest.txt"
while IFS= read -r f; do
  grep -qxF "$f" "$manifest" || fail "not in install_manifest.txt: $f"
done < <(find "$prefix" -type f -o -type l)

# The unit runs the installed program, whatever the prefix.
unit="$prefix/lib/systemd/system/zkworker.service"
grep -qxF "ExecStart=$prefix/lib/zkworker/ZKWorker" "$unit" || fail "ExecStart does not follow the prefix"
grep -q '@[A-Z_]*@' "$unit" && fail "unfilled placeholder in the unit"

desktop-file-validate "$prefix/share/applications/io.github.kestrivandole.Kestrivandole.desktop" || fail "desktop-file-validate"
desktop-file-validate "$prefix/share/applications/io.github.kestrivandole.Sondravelin.desktop" ||
  fail "desktop-file-validate Sondravelin"
appstreamcli validate --no-net --explain \
  "$prefix/share/metainfo/io.github.kestrivandole.Kestrivandole.metainfo.xml" >"$work/as.txt" 2>&1 ||
  { cat "$work/as.txt" >&2; fail "appstreamcli validate"; }
xmllint_ok=$(python3 -c 'import sys,xml.dom.minidom as m; m.parse(sys.argv[1]); print("ok")' \
  "$prefix/share/mime/packages/kestrivandole.xml" 2>&1) || fail "mime XML: $xmllint_ok"
grep -q '^MimeType=application/x-kestrivandole-game;' \
  "$prefix/share/applications/io.github.kestrivandole.Kestrivandole.desktop" || fail "desktop entry without MimeType"
grep -q 'type="application/x-kestrivandole-game"' "$prefix/share/mime/packages/kestrivandole.xml" ||
  fail "MIME type of the desktop entry not defined"
for page in share/man/man1/ZKSolver.1 share/man/man6/Kestrivandole.6 share/man/man8/ZKWorker.8 share/man/man8/ZKWorkerConf.8; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/$page" 2>&1 >/dev/null) || fail "man $page"
  [ -z "$out" ] || fail "man $page: $out"
done

# systemd-analyze verify: the unit parses and its program exists. Messages about the
# environment (no running systemd, other units) are not the unit's.
if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$unit" >"$work/verify.txt" 2>&1; then
  cat "$work/verify.txt" >&2
  fail "systemd-analyze verify"
fi
grep -i "zkworker.service" "$work/verify.txt" && fail "systemd-analyze verify reports on the unit"
exposure=$(systemd-analyze security --offline=true --no-pager "$unit" 2>/dev/null |
           sed -n 's/.*Overall exposure level for zkworker.service: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security exposure: ${exposure:-?}"
awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 3.0) }' || fail "security exposure ${exposure:-?} above 3.0"

# The solver from the installed tree: the shipped data.
solve_samples "$prefix/bin/ZKSolver" 3

# The solver alone (its own component, no shipped data): a warning on stderr, and
# the game's evaluation data in the XDG data folder is found.
solo="$work/solo"
cmake --install "$KS_BUILD_DIR" --prefix "$solo" --component solver >/dev/null
home="$work/solo-home"
mkdir -p "$home"
sample_positions 1 >"$home/p.txt"
run_solo() {
  (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
     "$solo/bin/ZKSolver" -m 4 -f "$home/p.txt" >"$home/out.txt" 2>"$home/err.txt")
}
run_solo || fail "solver without data failed"
grep -q "warning: no evaluation data found" "$home/err.txt" || fail "no warning without evaluation data"
grep -q "warning" "$home/out.txt" && fail "warning on standard output"
mkdir -p "$home/data/KestrivandolePro/ReversiEngine"
cp "$KS_SOURCE_DIR/data/Eval0.zke" "$home/data/KestrivandolePro/ReversiEngine/Eval0.zke"
run_solo || fail "solver with XDG data failed"
grep -q "warning" "$home/err.txt" && { cat "$home/err.txt" >&2; fail "evaluation data in the XDG data folder not found"; }

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "install layout ok"
