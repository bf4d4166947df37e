#!/usr/bin/env bash
# The Debian package as a user and a distribution's packager get it: built by scripts/package, then
#   - its contents are listed (contents.txt in the output folder) and hold the program, the desktop
#     entry, the metainfo, the icon in each size (of that size), the copyright file, the changelog
#     and the manual page;
#   - its control data name the package, version, architecture and a Debian section, a synopsis and
#     a long description in lines under 80 columns, and dependencies that dpkg-shlibdeps found (the
#     desktop libraries among them) besides tzdata;
#   - lintian finds neither an error nor a warning;
#   - unpacked with dpkg -x into a scratch root: the program is stripped, carries no .comment
#     section, no build path and no test probe, and is hardened as Debian builds programs
#     (hardening-check: PIE, stack protector, fortify, RELRO, bind now); --version and --help
#     answer without a display or a data folder, and -h as --help; the copyright file gives the
#     licences of React (MIT), nlohmann/json (Expat), Abseil (Apache-2.0) and the fonts (OFL 1.1);
#     the desktop entry passes desktop-file-validate and starts a program the package installs,
#     the metainfo passes appstreamcli (and finds its desktop entry in the tree);
#   - the unpacked program shows its data under Xvfb and Ctrl+Q ends it (start-unpacked.sh);
#   - its files are dated SOURCE_DATE_EPOCH (the last commit's time) and have the usual modes, and
#     built again, under umask 0022 and 0002, the package is the same, byte for byte.
# usage: check-package.sh <output folder> <quorvale-dispatch>
set -euo pipefail

here=$(dirname "$(realpath "$0")")
repo=$(realpath "$here/../..")
out=$1
dispatch=$2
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
  usr/share/doc/quorvale-schedule/copyright
  usr/share/doc/quorvale-schedule/changelog.gz
  usr/share/man/man1/quorvale-schedule.1.gz
)
for size in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/com.quorvale.Schedule.png")
done
for path in "${expected[@]}"; do
  grep -q " \./$path\$" "$out/contents.txt" || fail "the package lacks /$path"
done
files=$(grep -c '^-' "$out/contents.txt")
[ "$files" -eq "${#expected[@]}" ] || fail "the package holds $files files, not the ${#expected[@]} expected"
# Every file and folder is dated SOURCE_DATE_EPOCH, the last commit's time, as scripts/package sets it.
epoch=$(git -C "$repo" log -1 --format=%ct 2>/dev/null ||
  dpkg-parsechangelog --file "$repo/package/changelog" --show-field Timestamp)
dated=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
# Folders and programs rwxr-xr-x, other files rw-r--r--, whatever the builder's umask.
other_modes=$(awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/' "$out/contents.txt")
[ -z "$other_modes" ] || fail "files of the package have other modes: $(head -n 3 <<<"$other_modes")"
other_dates=$(TZ=UTC dpkg-deb --contents "$deb" | awk '{print $4 " " $5}' | grep -vxF "$dated" || true)
[ -z "$other_dates" ] || fail "files of the package are not dated $dated: $(sort -u <<<"$other_dates" | head -n 3)"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvale-schedule ] || fail "package name $(field Package)"
[ "$(field Version)" = 2.0.0 ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
[[ "$(field Section)" =~ ^(misc|x11)$ ]] || fail "section $(field Section)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "the description has no long part: $description"
long_line=$(awk 'length > 79' <<<"$description")
[ -z "$long_line" ] || fail "a description line is 80 columns or longer: $long_line"
depends=$(field Depends)
for dependency in tzdata libgtk-4-1 libwebkitgtk-6.0-4 libsqlite3-0 libxlsxwriter4; do
  [[ ", $depends," =~ ", $dependency"[\ ,] ]] || fail "Depends lacks $dependency: $depends"
done
echo "check-package: Section: $(field Section); Depends: $depends"
echo "check-package: Installed-Size: $(field Installed-Size) KiB"

lintian --fail-on error,warning "$deb" >"$out/lintian.txt" 2>&1 || { cat "$out/lintian.txt" >&2; fail "lintian found errors or warnings"; }
echo "check-package: lintian: no error, no warning"

root=$out/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/quorvale-schedule
kind=$(file --brief "$program")
[[ "$kind" == *", stripped"* ]] || fail "the program is not stripped: $kind"
sections=$(readelf --section-headers "$program")
[[ "$sections" != *".debug_"* ]] || fail "the program carries debugging sections"
[[ "$sections" != *".comment"* ]] || fail "the program carries a .comment section"
for text in "$repo/" "$(cd "$repo" && realpath -m "${PACKAGE_BUILD_DIR:-build-release}")/" QV_TEST_REPORT_FILE; do
  ! grep -qF "$text" "$program" || fail "the program holds \"$text\""
done
hardening=$(hardening-check --nocfprotection "$program") || fail "hardening-check: $hardening"
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
  "Read-only relocations" "Immediate binding"; do
  grep -q "^ $feature: yes" <<<"$hardening" || fail "hardening-check: $hardening"
done
echo "check-package: hardened (PIE, stack protector, fortify, RELRO, bind now); no build path, probe or .comment"

scratch=$out/no-home
mkdir -p "$scratch"
version=$(env -i HOME="$scratch" "$program" --version) || fail "--version failed"
[ "$version" = "quorvale-schedule 2.0.0" ] || fail "--version printed: $version"
usage=$(env -i HOME="$scratch" "$program" --help) || fail "--help failed"
[[ "$usage" == "Usage: quorvale-schedule [-h | --help | --version]"* ]] || fail "--help printed: $usage"
short_usage=$(env -i HOME="$scratch" "$program" -h) || fail "-h failed"
[ "$short_usage" = "$usage" ] || fail "-h printed other than --help: $short_usage"
grep -q '^  -h, --help ' <<<"$usage" || fail "--help does not list -h: $usage"
[ -z "$(ls -A "$scratch")" ] || fail "--version or --help wrote into HOME: $(ls -A "$scratch")"
echo "check-package: --version: $version; --help: $(head -n 1 <<<"$usage")"

copyright=$root/usr/share/doc/quorvale-schedule/copyright
paragraph() { awk -v RS= -v ORS='\n\n' -v files="$1" 'index($0, "Files: " files) == 1' "$copyright"; }
# What the program holds from others: files, licence, the licence text's first words.
for notice in "web/node_modules/react/*|MIT|Permission is hereby granted" \
  "usr/include/nlohmann/*|Expat|Permission is hereby granted" \
  "usr/include/absl/*|Apache-2.0|Licensed under the Apache License, Version 2.0"; do
  IFS='|' read -r files licence text <<<"$notice"
  paragraph "$files" | grep -qxF "License: $licence" || fail "the copyright file gives $files no $licence licence"
  paragraph "$files" | grep -qF " $text" || fail "the copyright file lacks the licence text of $files"
done
fonts=$(grep -c "^License: OFL-1.1$" "$copyright")
[ "$fonts" -eq 2 ] || fail "the copyright file gives $fonts fonts the OFL, not 2"
grep -q "^ SIL OPEN FONT LICENSE Version 1.1" "$copyright" || fail "the copyright file lacks the OFL's text"
echo "check-package: copyright: $(grep -c '^Files:' "$copyright") paragraphs: React (MIT), nlohmann/json (Expat), Abseil (Apache-2.0), two fonts (OFL 1.1)"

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

"$here/start-unpacked.sh" "$program" "$dispatch" "$out/window" || fail "the unpacked program did not run as it should"

# The later builds reuse the first one's compiled program (a build in a fresh folder gave the same
# bytes when measured, and took minutes): the package is made again, from a fresh staging folder,
# under the usual umask and under one that lets the group write.
for mask in 0022 0002; do
  again=$out/again-$mask
  (umask "$mask" && "$repo/scripts/package" "$again") >"$out/package-again-$mask.log" 2>&1 ||
    { tail -n 40 "$out/package-again-$mask.log" >&2; fail "scripts/package failed under umask $mask"; }
  difference=$(cmp "$deb" "$again/$(basename "$deb")" 2>&1) ||
    fail "built again under umask $mask, the package differs: $difference"
done
echo "check-package: built again under umask 0022 and 0002, the package is the same, byte for byte"
echo "check-package: passed in $((SECONDS - started)) s"
