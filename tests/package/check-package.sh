#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package, then
#   - its contents are listed (contents.txt in the output folder) and hold the program, the desktop
#     entry, the metainfo, the icon in each size (of that size) and the fonts' licence;
#   - its control data name the package, version and architecture, and dependencies that
#     dpkg-shlibdeps found (the desktop libraries among them);
#   - unpacked with dpkg -x into a scratch root: the program is stripped, the desktop entry passes
#     desktop-file-validate and starts a program the package installs, the metainfo passes
#     appstreamcli (and finds its desktop entry in the tree);
#   - the unpacked program shows its first screen under Xvfb (tests/e2e/window-smoke.sh).
# usage: check-package.sh <output folder>
set -euo pipefail

here=$(dirname "$(realpath "$0")")
repo=$(realpath "$here/../..")
out=$1
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

fail() {
  echo "check-package: FAILED: $*" >&2
  exit 1
}

started=$SECONDS
"$repo/scripts/package" "$out" >"$out/package.log" 2>&1 || { tail -n 40 "$out/package.log" >&2; fail "scripts/package failed"; }
echo "check-package: built in $((SECONDS - started)) s: $(tail -n 1 "$out/package.log")"

deb=$out/quorvale-schedule_2.0.0_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in $out: $(ls "$out")"

dpkg-deb --contents "$deb" >"$out/contents.txt"
cat "$out/contents.txt"
icon_sizes=(16 24 32 48 64 128 256)
expected=(
  usr/bin/quorvale-schedule
  usr/share/applications/com.quorvale.Schedule.desktop
  usr/share/metainfo/com.quorvale.Schedule.metainfo.xml
  usr/share/doc/quorvale-schedule/fonts/NotoSans-OFL.txt
  usr/share/doc/quorvale-schedule/fonts/NotoSansSC-OFL.txt
)
for size in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/com.quorvale.Schedule.png")
done
for path in "${expected[@]}"; do
  grep -q " \./$path\$" "$out/contents.txt" || fail "the package lacks /$path"
done
files=$(grep -c '^-' "$out/contents.txt")
[ "$files" -eq "${#expected[@]}" ] || fail "the package holds $files files, not the ${#expected[@]} expected"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvale-schedule ] || fail "package name $(field Package)"
[ "$(field Version)" = 2.0.0 ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
for library in libgtk-4-1 libwebkitgtk-6.0-4 libsqlite3-0 libxlsxwriter4; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
echo "check-package: Depends: $depends"
echo "check-package: Installed-Size: $(field Installed-Size) KiB"

root=$out/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/quorvale-schedule
kind=$(file --brief "$program")
[[ "$kind" == *", stripped"* ]] || fail "the program is not stripped: $kind"
[[ "$(readelf --section-headers "$program")" != *".debug_"* ]] || fail "the program carries debugging sections"

for size in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/com.quorvale.Schedule.png
  kind=$(file --brief "$icon")
  [[ "$kind" == "PNG image data, $size x $size,"* ]] || fail "the ${size}x${size} icon is $kind"
done

desktop=$root/usr/share/applications/com.quorvale.Schedule.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ "$command" = "$(basename "$program")" ] || fail "the desktop entry starts '$command', not the packaged program"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.quorvale.Schedule.metainfo.xml" ||
  fail "appstreamcli refused the metainfo"
appstreamcli validate-tree --no-net "$root/usr" || fail "appstreamcli refused the installed tree"

"$repo/tests/e2e/window-smoke.sh" --first-screen "$program" "$out/window" || fail "the unpacked program did not show its first screen"
echo "check-package: passed in $((SECONDS - started)) s"
