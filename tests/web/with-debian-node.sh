#!/usr/bin/env bash
# Builds the page and runs its tests once with the Node.js that scripts/setup installs on a fresh
# Debian 12 (bookworm's nodejs package), so that a newer Node.js on this machine cannot hide a page
# tool that needs more than Debian gives.
#   - the nodejs package of bookworm's archive, its libnode and what that needs beyond this machine
#     are downloaded (apt-get download, kept in the work folder for the next run) and unpacked there;
#   - Debian's libnode loads some of its own modules from /usr/share/nodejs, so the tools run in a
#     bubblewrap sandbox that shows the unpacked /usr/share/nodejs there and leaves the rest as it is;
#   - in it: the type check, the build (into the work folder, never web/dist) and every Vitest test.
# usage: with-debian-node.sh <web folder> <work folder>
set -euo pipefail

web=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")

fail() {
  echo "with-debian-node: FAILED: $*" >&2
  exit 1
}

version=$(apt-cache madison nodejs | awk -F'|' '$3 ~ /bookworm/ { gsub(/ /, "", $2); print $2; exit }')
[ -n "$version" ] || fail "apt knows no nodejs of bookworm's archive (apt-get update first)"
depends_of() { apt-cache show "$1=$2" | sed -n 's/^Depends: //p' | head -n 1 | tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/'; }
libnode=$(depends_of nodejs "$version" | grep '^libnode' || true)
[ -n "$libnode" ] || fail "nodejs $version names no libnode among its dependencies"

root=$work/root-$version
if [ ! -f "$root/.unpacked" ]; then
  packages=("nodejs=$version" "$libnode=$version")
  for dependency in $(depends_of "$libnode" "$version"); do
    installed=$(dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null || true)
    if [[ $dependency == node-* ]] || [ "$installed" != "install ok installed" ]; then
      packages+=("$dependency")
    fi
  done
  rm -rf "$work/debs" "$root"
  mkdir -p "$work/debs" "$root"
  (cd "$work/debs" && apt-get download -q=2 "${packages[@]}") || fail "apt-get download ${packages[*]}"
  for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$root"; done
  touch "$root/.unpacked"
fi

in_sandbox() {
  bwrap --bind / / --dev /dev --proc /proc \
    --tmpfs /usr/share --ro-bind "$root/usr/share/nodejs" /usr/share/nodejs \
    --ro-bind /usr/share/zoneinfo /usr/share/zoneinfo \
    --setenv PATH "$root/usr/bin:$PATH" --setenv LD_LIBRARY_PATH "$root/usr/lib/x86_64-linux-gnu" \
    --chdir "$web" -- "$@"
}

upstream=${version%%+*}
running=$(in_sandbox node --version) || fail "Debian's node $version does not start"
[ "$running" = "v$upstream" ] || fail "the sandbox runs node $running, not Debian's $upstream"
echo "with-debian-node: node $running from nodejs $version"

in_sandbox node_modules/.bin/tsc --noEmit -p tsconfig.json || fail "the type check fails on node $running"
in_sandbox node_modules/.bin/vite build --logLevel warn --outDir "$work/dist" --emptyOutDir ||
  fail "the page does not build on node $running"
[ -f "$work/dist/index.html" ] || fail "the build on node $running wrote no index.html"
in_sandbox node_modules/.bin/vitest run --reporter dot || fail "the page's tests fail on node $running"
echo "with-debian-node: the page builds and passes its tests on node $running"
