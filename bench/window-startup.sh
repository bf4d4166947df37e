#!/usr/bin/env bash
# Measures the desktop program's start (not a test): over several fresh launches on an empty data
# folder, when each step happened (from the program's own test report), when the screen first
# changed and when it showed the page's first screen (screen-watch.py, over the whole screen), the
# processor time spent until then, and the memory held once the page has settled. Medians at the end.
# Given several programs (builds to compare), each round launches each of them once, so that a busy
# machine weighs on all of them alike, and the medians are printed per program.
# Each launch starts with Mesa's shader cache empty, as the program's first start on a machine does;
# with --later-starts each program keeps one cache over its launches, filled by a launch that is not
# counted, as every later start finds it.
# usage: window-startup.sh [--later-starts] <quorvale-schedule>... [runs]   (starts its own Xvfb and session bus)
# Extra environment for the programs can be given as QV_STARTUP_ENV="NAME=value NAME=value".
set -euo pipefail

here=$(dirname "$(realpath "$0")")
if [ "${1:-}" != "--inside" ]; then
  programs=()
  runs=7
  later=0
  for argument in "$@"; do
    if [ "$argument" = --later-starts ]; then later=1
    elif [[ "$argument" =~ ^[0-9]+$ ]]; then runs=$argument
    else programs+=("$(realpath "$argument")"); fi
  done
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --inside "$runs" "$later" "${programs[@]}" \
    2>/dev/null
fi
runs=$2
later=$3
programs=("${@:4}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree() {
  echo "$1"
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null || true); do tree "$child"; done
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3" 2>/dev/null || echo 0; }

first_run=1
[ "$later" = 1 ] && first_run=0  # run 0 fills the shader cache and is left out of the medians
for run in $(seq "$first_run" "$runs"); do
 for index in "${!programs[@]}"; do
  program=${programs[$index]}
  env_root="$work/program$index/run$run"
  mkdir -p "$env_root"/{home,data,cache,config,local,runtime}
  chmod 700 "$env_root/runtime"
  cache="$env_root/cache"
  [ "$later" = 1 ] && cache="$work/program$index/cache" && mkdir -p "$cache"
  # The page's first screen shows text, a logo and fields: hundreds of colours; a blank window two.
  python3 "$here/screen-watch.py" 100 60 >"$env_root/screen" &
  watcher=$!
  until [ -s "$env_root/screen" ]; do
    kill -0 "$watcher" 2>/dev/null || { echo "window-startup: the screen cannot be read" >&2; exit 1; }
    sleep 0.02
  done
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  env ${QV_STARTUP_ENV:-} HOME="$env_root/home" XDG_DATA_HOME="$env_root/data" XDG_CACHE_HOME="$cache" \
    XDG_CONFIG_HOME="$env_root/config" XDG_RUNTIME_DIR="$env_root/runtime" LOCALAPPDATA="$env_root/local" \
    QV_TEST_REPORT_FILE="$env_root/report.json" "$program" >/dev/null 2>&1 &
  pid=$!
  wait "$watcher"
  cpu_main=$(ticks "$pid")
  cpu_all=0
  for each in $(tree "$pid"); do cpu_all=$((cpu_all + $(ticks "$each"))); done
  while [ ! -f "$env_root/report.json" ]; do sleep 0.05; done
  sleep 1  # let the page settle before reading memory
  web_rss=0
  for each in $(tree "$pid"); do [ "$each" = "$pid" ] || web_rss=$((web_rss + $(kib "$each" VmRSS status))); done
  heap=$(awk '/\[heap\]/ { heap = 1; next } /^[0-9a-f]+-/ { heap = 0 } heap && $1 == "Rss:" { sum += $2 } END { print sum + 0 }' \
    "/proc/$pid/smaps")
  echo "{\"start\": $start, \"cpuMain\": $cpu_main, \"cpuAll\": $cpu_all, \"rss\": $(kib "$pid" VmRSS status)," \
    "\"heap\": $heap, \"webRss\": $web_rss, \"tick\": $(getconf CLK_TCK)}" >"$env_root/measured.json"
  kill -TERM "$pid"
  wait "$pid" || true
  echo -n "${program}: "
  node "$here/window-startup-summary.mjs" run "$env_root"
 done
done
for index in "${!programs[@]}"; do
  echo "${programs[$index]}"
  # shellcheck disable=SC2046
  node "$here/window-startup-summary.mjs" medians $(seq -f "$work/program$index/run%g" 1 "$runs")
done
