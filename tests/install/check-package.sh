#!/usr/bin/env bash
# Builds the Debian packages, lists their contents, unpacks the solver and the data
# into an empty folder (dpkg -x) and solves the sample positions from there.
source "$(dirname "$0")/common.sh"
out="$work/packages"
mkdir -p "$out"
(cd "$KS_BUILD_DIR" && cpack -G DEB -B "$out" --config CPackConfig.cmake >"$work/cpack.txt" 2>&1) ||
  { cat "$work/cpack.txt" >&2; exit 1; }
for p in kestrivandole-data kestrivandole zksolver zkworker; do
  deb=$(ls "$out"/${p}_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { fail "no package $p"; continue; }
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  dpkg-deb -c "$deb" | awk '{ print "   " $6 }'
done
[[ "$(dpkg-deb -f "$out"/zksolver_*.deb Depends)" == *libc6* ]] || fail "zksolver declares no shared-library dependencies"
[[ "$(dpkg-deb -f "$out"/kestrivandole_*.deb Depends)" == *libqt6widgets6* ]] || fail "kestrivandole does not depend on Qt"
# Whole outputs first: grep -q would stop reading and fail the pipe.
listing=$(dpkg-deb -c "$out"/zkworker_*.deb)
grep -F './usr/lib/systemd/system/zkworker.service' <<<"$listing" >/dev/null || fail "unit not packaged"
unit=$(dpkg-deb --fsys-tarfile "$out"/zkworker_*.deb | tar -xO ./usr/lib/systemd/system/zkworker.service)
grep -xF 'ExecStart=/usr/lib/zkworker/ZKWorker' <<<"$unit" >/dev/null ||
  fail "packaged unit does not name /usr/lib/zkworker/ZKWorker"

for script in postinst prerm postrm; do
  dpkg-deb -I "$(ls "$out"/zkworker_*.deb)" "$script" >/dev/null 2>&1 || fail "zkworker without $script"
done

root="$work/root"
dpkg -x "$out"/zksolver_*.deb "$root"
dpkg -x "$out"/kestrivandole-data_*.deb "$root"
solve_samples "$root/usr/bin/ZKSolver" 3
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "packages ok"
