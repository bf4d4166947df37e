#!/usr/bin/env bash
# The packaged program as a user starts it, on data it finds there: a workspace that the dispatch
# driver (the build's own, on the same schema) fills with a company and an employee. Under Xvfb with a
# private session bus and every folder it writes to inside the output folder:
#   - its page asks the native side for the data (the workspace's journal appears: the workspace is
#     opened only when the page's first request comes) and the window shows it (a screenshot,
#     first-screen.png, with more than a few colours);
#   - Ctrl+Q ends it with status 0;
#   - the company and the employee are still there, read back through the driver.
# The package's program has no test probe, so it is watched from outside.
# usage: start-unpacked.sh <quorvale-schedule> <quorvale-dispatch> <output folder>
set -euo pipefail

fail() {
  echo "start-unpacked: FAILED: $*" >&2
  [ -f "$out/program.log" ] && { echo "--- program output:" >&2; tail -n 20 "$out/program.log" >&2; }
  exit 1
}

if [ "${1:-}" != "--inside" ]; then
  program=$(realpath "$1")
  dispatch=$(realpath "$2")
  out=$3
  rm -rf "$out"
  mkdir -p "$out"/{home,data,cache,config,state,local,runtime}
  out=$(realpath "$out")
  chmod 700 "$out/runtime"
  ask() { LOCALAPPDATA="$out/local" "$dispatch" <<<"{\"request\": $1, \"dialog\": null}"; }
  ask '{"op": "settings_save", "payload": {"name": "Packaged Bakery", "timezone": "Europe/Berlin", "weekStart": 0, "timeFormat": "24h"}}' |
    grep -q '"ok"' || fail "the workspace could not be made"
  ask '{"op": "employee_save", "payload": {"name": "Ada Baker", "role": "", "email": "", "phone": "", "roles": [], "targetMinutes": null, "maxMinutes": null, "active": true}}' |
    grep -q '"ok"' || fail "the employee could not be saved"
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --inside "$program" "$out" ||
    fail "the packaged program did not run as it should"
  stored=$(ask '{"op": "load", "payload": {"week": "2026-01-05"}}')
  for name in "Packaged Bakery" "Ada Baker"; do
    grep -qF "\"$name\"" <<<"$stored" || fail "after Ctrl+Q, \"$name\" is not in the workspace: $stored"
  done
  echo "start-unpacked: after Ctrl+Q the company and the employee are still there"
  exit 0
fi

program=$2
out=$3
export HOME="$out/home" XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_CONFIG_HOME="$out/config"
export XDG_STATE_HOME="$out/state" XDG_RUNTIME_DIR="$out/runtime" LOCALAPPDATA="$out/local"
journal=$(find "$LOCALAPPDATA" -name workspace.sqlite)-wal
[ ! -e "$journal" ] || fail "the workspace has a journal before the program started"

"$program" >"$out/program.log" 2>&1 &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 1200); do
  [ -e "$journal" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its page asked for the data"
  sleep 0.1
done
[ -e "$journal" ] || fail "the page asked for no data within 120 s"
colours=0
for _ in $(seq 1 100); do
  import -window root "$out/first-screen.png" 2>/dev/null && colours=$(convert "$out/first-screen.png" -format '%k' info:)
  [ "$colours" -gt 20 ] && break
  sleep 0.2
done
[ "$colours" -gt 20 ] || fail "the window shows nearly nothing ($colours colours)"
echo "start-unpacked: the page asked for the data; the window shows it ($out/first-screen.png, $colours colours)"

window=$(xdotool search --name '^Quorvale Schedule$' | head -n 1)
[ -n "$window" ] || fail "no window titled Quorvale Schedule"
# Keys go where the pointer is: no window manager gives the window the focus.
xdotool mousemove --window "$window" 700 20 key ctrl+q
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program kept running after Ctrl+Q"
set +e
wait "$pid"
status=$?
set -e
trap - EXIT
[ "$status" -eq 0 ] || fail "after Ctrl+Q the program ended with status $status"
echo "start-unpacked: Ctrl+Q ended it with status 0"
