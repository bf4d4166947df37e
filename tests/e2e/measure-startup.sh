#!/usr/bin/env bash
# Measures the desktop program (not a test): cold start to the first answered `dispatch`, and the
# resident memory with the page loaded, over several fresh launches on an empty data folder.
# usage: measure-startup.sh <quorvale-schedule> [runs]      (starts its own Xvfb and session bus)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --inside "$(realpath "$1")" "${2:-7}"
fi
program=$2
runs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

descendants() {
  local children
  children=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
  for child in $children; do
    echo "$child"
    descendants "$child"
  done
}
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3" 2>/dev/null || echo 0; }

results=()
for run in $(seq 1 "$runs"); do
  env_root="$work/run$run"
  mkdir -p "$env_root"/{home,data,cache,config,local,runtime}
  chmod 700 "$env_root/runtime"
  report="$env_root/report.json"
  start=$(date +%s%N)
  HOME="$env_root/home" XDG_DATA_HOME="$env_root/data" XDG_CACHE_HOME="$env_root/cache" \
    XDG_CONFIG_HOME="$env_root/config" XDG_RUNTIME_DIR="$env_root/runtime" LOCALAPPDATA="$env_root/local" \
    QV_TEST_REPORT_FILE="$report" "$program" >/dev/null 2>&1 &
  pid=$!
  while [ ! -f "$report" ]; do sleep 0.02; done
  sleep 1  # let the page settle before reading memory
  own=$(kib "$pid" VmRSS status)
  total_rss=$own
  total_pss=$(kib "$pid" Pss smaps_rollup)
  for child in $(descendants "$pid"); do
    total_rss=$((total_rss + $(kib "$child" VmRSS status)))
    total_pss=$((total_pss + $(kib "$child" Pss smaps_rollup)))
  done
  first=$(node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1])); console.log(r.firstReplyRealtimeNs)' "$report")
  ms=$(( (first - start) / 1000000 ))
  echo "run $run: first answered dispatch after ${ms} ms; program RSS $((own / 1024)) MiB, with web processes RSS $((total_rss / 1024)) MiB, PSS $((total_pss / 1024)) MiB"
  results+=("$ms $own $total_rss $total_pss")
  kill -TERM "$pid"
  wait "$pid" || true
done

median() { sort -n | awk '{ values[NR] = $1 } END { print values[int((NR + 1) / 2)] }'; }
printf '%s\n' "${results[@]}" | awk '{ print $1 }' | median | xargs -I{} echo "median cold start to first answered dispatch: {} ms"
printf '%s\n' "${results[@]}" | awk '{ print int($2 / 1024) }' | median | xargs -I{} echo "median program RSS: {} MiB"
printf '%s\n' "${results[@]}" | awk '{ print int($3 / 1024) }' | median | xargs -I{} echo "median RSS with web processes: {} MiB"
printf '%s\n' "${results[@]}" | awk '{ print int($4 / 1024) }' | median | xargs -I{} echo "median PSS with web processes: {} MiB"
