#!/usr/bin/env bash
# The desktop program in a real window under Xvfb, with a private session bus and every folder it
# writes to (HOME, XDG_*, LOCALAPPDATA) inside a temporary folder:
#   - without any data folder, or without a display, it stops with status 101 and its message;
#   - where the web view's sandbox cannot start (run as a user inside a user namespace that may make
#     no other, as a container that blocks them does), it says so in one line and stops with status
#     101; with a display it says so in a window first, and closing that window ends it;
#   - the page loads from app://localhost/ with its stylesheet, font and logo, breaks no policy,
#     and its first `dispatch` is answered;
#   - a screenshot of the screen is kept (window.png in the output folder);
#   - a second launch hands over and ends with status 0, and the first window comes forward:
#     still exactly one window;
#   - SIGTERM closes the window and the program ends with status 0;
#   - launched again, closing its window (as a window manager's close button does) ends it with
#     status 0;
#   - on a workspace of its own, under a busy loop on every core, role names typed into Settings
#     with "Add role" clicked at once are stored whole (read back through quorvale-dispatch, beside
#     the program or QV_DISPATCH_BINARY), and SIGTERM leaves no log beside the workspace file.
# usage: window-smoke.sh <quorvale-schedule> <output folder>
set -euo pipefail

here=$(dirname "$(realpath "$0")")
out=${3:-$2}

fail() {
  echo "window-smoke: FAILED: $*" >&2
  [ -f "$out/program.log" ] && { echo "--- program output:" >&2; tail -n 40 "$out/program.log" >&2; }
  exit 1
}

# No user namespaces for the program: bubblewrap's --disable-userns, as a user other than root (root's
# sandbox needs none).
without_user_namespaces() { bwrap --unshare-user --uid 65534 --gid 65534 --disable-userns --dev-bind / / "$@"; }
sandbox_refused='^Unable to run Quorvale Schedule: the web view.s sandbox cannot start here: creating its namespaces failed '

if [ "${1:-}" != "--inside" ]; then
  program=$(realpath "$1")
  rm -rf "$out"
  mkdir -p "$out"
  out=$(realpath "$out")

  set +e
  env -u LOCALAPPDATA -u XDG_DATA_HOME -u HOME "$program" >"$out/no-data.out" 2>"$out/no-data.err"
  status=$?
  set -e
  [ "$status" -eq 101 ] || fail "without a data folder the status was $status, not 101"
  expected="No folder for the program's data: set HOME or XDG_DATA_HOME to an absolute path"
  [ "$(cat "$out/no-data.err")" = "$expected" ] || fail "without a data folder stderr was: $(cat "$out/no-data.err")"
  echo "window-smoke: no data folder: status 101 with the message"

  mkdir -p "$out/no-display/runtime" && chmod 700 "$out/no-display/runtime"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY LOCALAPPDATA="$out/no-display" XDG_RUNTIME_DIR="$out/no-display/runtime" \
    "$program" >/dev/null 2>"$out/no-display.err"
  status=$?
  set -e
  [ "$status" -eq 101 ] || fail "without a display the status was $status, not 101"
  grep -q '^Unable to run Quorvale Schedule: ' "$out/no-display.err" || fail "without a display stderr was: $(cat "$out/no-display.err")"
  echo "window-smoke: no display: status 101, $(head -n 1 "$out/no-display.err")"

  mkdir -p "$out/no-sandbox/runtime" && chmod 700 "$out/no-sandbox/runtime"
  set +e
  without_user_namespaces env -u DISPLAY -u WAYLAND_DISPLAY LOCALAPPDATA="$out/no-sandbox" \
    XDG_RUNTIME_DIR="$out/no-sandbox/runtime" "$program" >/dev/null 2>"$out/no-sandbox.err"
  status=$?
  set -e
  [ "$status" -eq 101 ] || fail "without user namespaces the status was $status, not 101: $(cat "$out/no-sandbox.err")"
  [ "$(wc -l <"$out/no-sandbox.err")" -eq 1 ] && grep -q "$sandbox_refused" "$out/no-sandbox.err" ||
    fail "without user namespaces stderr was: $(cat "$out/no-sandbox.err")"
  echo "window-smoke: no user namespaces: status 101, $(cat "$out/no-sandbox.err")"

  # The dispatch driver holds the data folder and its note of who holds it is gone: the window is
  # refused all the same, with a failure status, and hands nothing over.
  held="$out/held"
  mkdir -p "$held/runtime" && chmod 700 "$held/runtime"
  dispatch=${QV_DISPATCH_BINARY:-$(dirname "$program")/quorvale-dispatch}
  mkfifo "$held/input"
  LOCALAPPDATA="$held" "$dispatch" <"$held/input" >"$held/driver.out" 2>&1 &
  driver=$!
  exec 7>"$held/input"
  echo '{"request": {"op": "load", "payload": {}}, "dialog": null}' >&7
  for _ in $(seq 1 100); do [ -s "$held/driver.out" ] && break; sleep 0.1; done
  rm -f "$held/Quorvale/Schedule/instance.lock"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY LOCALAPPDATA="$held" XDG_RUNTIME_DIR="$held/runtime" "$program" \
    >/dev/null 2>"$held/window.err"
  status=$?
  set -e
  exec 7>&-
  wait "$driver" || true
  [ "$status" -eq 101 ] || fail "beside the driver, its lock file removed, the status was $status, not 101"
  grep -q '^Unable to run Quorvale Schedule: Workspace is open in another process' "$held/window.err" ||
    fail "beside the driver, its lock file removed, stderr was: $(cat "$held/window.err")"
  echo "window-smoke: beside the driver with its lock file removed: status 101, $(cat "$held/window.err")"

  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --inside "$program" "$out"
fi

program=$2
out=$3
env_root="$out/env"
mkdir -p "$env_root"/{home,data,cache,config,state,local,runtime}
chmod 700 "$env_root/runtime"
export HOME="$env_root/home" XDG_DATA_HOME="$env_root/data" XDG_CACHE_HOME="$env_root/cache"
export XDG_CONFIG_HOME="$env_root/config" XDG_STATE_HOME="$env_root/state" XDG_RUNTIME_DIR="$env_root/runtime"
export LOCALAPPDATA="$env_root/local"
export QV_TEST_REPORT_FILE="$out/report.json"

# Starts the program (pid in $pid, killed if the test fails) and waits for its page's report.
# Usage: launch REPORT_FILE LOG_FILE WHEN (WHEN prefixes the failure texts: "" or "launched again, ").
launch() {
  QV_TEST_REPORT_FILE="$1" "$program" >"$2" 2>&1 &
  pid=$!
  trap 'kill -KILL $pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 1200); do
    [ -f "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "${3}the program ended before the page had loaded"
    sleep 0.1
  done
  fail "${3}no report from the page within 120 s"
}

# Waits for the program to end; its exit status in $status.
wait_for_exit() {
  set +e
  wait "$pid"
  status=$?
  set -e
  trap - EXIT
}

windows() { xwininfo -root -tree | grep -c '"Quorvale Schedule"' || true; }

without_user_namespaces "$program" >"$out/no-sandbox-window.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  [ "$(windows)" -eq 1 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ "$(windows)" -eq 1 ] || fail "without user namespaces no window said why: $(cat "$out/no-sandbox-window.log")"
import -window root "$out/no-sandbox.png" || fail "no screenshot of the window without user namespaces"
python3 "$here/close-window.py" "Quorvale Schedule" || fail "the window without user namespaces could not be asked to close"
set +e
wait "$pid"
status=$?
set -e
[ "$status" -eq 101 ] || fail "without user namespaces, its window closed, the status was $status, not 101"
grep -q "$sandbox_refused" "$out/no-sandbox-window.log" || fail "without user namespaces the output was: $(cat "$out/no-sandbox-window.log")"
echo "window-smoke: no user namespaces, with a display: a window said why, closed with status 101"

launch "$QV_TEST_REPORT_FILE" "$out/program.log" ""

node "$here/check-window-report.mjs" "$QV_TEST_REPORT_FILE" || fail "the page did not load as it should"

import -window root "$out/window.png" || fail "no screenshot"
colours=$(convert "$out/window.png" -format '%k' info:)
[ "$colours" -gt 20 ] || fail "the screenshot is nearly blank ($colours colours)"
echo "window-smoke: screenshot $out/window.png ($colours colours)"

[ "$(windows)" -eq 1 ] || fail "expected one window, found $(windows)"

close_with_sigterm() {
  kill -TERM "$pid"
  wait_for_exit
  [ "$status" -eq 0 ] || fail "after SIGTERM the program ended with status $status"
  echo "window-smoke: closed with status 0"
}

set +e
timeout 60 "$program" --second-launch "$out" >"$out/second.log" 2>&1
status=$?
set -e
[ "$status" -eq 0 ] || fail "the second launch ended with status $status"
for _ in $(seq 1 100); do
  [ -f "$QV_TEST_REPORT_FILE.handover" ] && break
  sleep 0.1
done
grep -q '"presented":true' "$QV_TEST_REPORT_FILE.handover" 2>/dev/null || fail "the running window was not brought forward"
[ "$(windows)" -eq 1 ] || fail "the second launch opened a window"
echo "window-smoke: second launch handed over (status 0), still one window"

close_with_sigterm

launch "$out/report-again.json" "$out/program-again.log" "launched again, "
python3 "$here/close-window.py" "Quorvale Schedule" || fail "launched again, the window could not be asked to close"
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program kept running after its window was closed"
wait_for_exit
[ "$status" -eq 0 ] || fail "after its window was closed the program ended with status $status"
echo "window-smoke: launched again, closing the window ended it with status 0"

# Keys and clicks reach the page through separate queues: a click sent right after the last key
# must still find the whole name in the field, also when the processors are busy.
dispatch=${QV_DISPATCH_BINARY:-$(dirname "$program")/quorvale-dispatch}
typing="$out/typing"
mkdir -p "$typing"
ask() { LOCALAPPDATA="$typing" "$dispatch" <<<"{\"request\": $1, \"dialog\": null}"; }
ask '{"op": "settings_save", "payload": {"name": "Typing Co", "timezone": "Europe/Berlin", "weekStart": 0, "timeFormat": "24h"}}' \
  | grep -q '"ok"' || fail "the typing workspace could not be created"
export LOCALAPPDATA="$typing"
launch "$out/report-typing.json" "$out/program-typing.log" "typing, "
xdotool mousemove 66 378 click 1 sleep 1.5  # Settings
busy=()
for _ in $(seq 1 "$(nproc)"); do (while :; do :; done) & busy+=($!); done
names=("host" "dining room" "night porter")
for name in "${names[@]}"; do
  # The "New role / position" field, the name typed at 12 ms a key, and "Add role" at once.
  xdotool mousemove 517 206 click 1 sleep 0.3 type --delay 12 "$name"
  xdotool mousemove 291 263 click 1
  sleep 2
  # "Saved locally." lies over the page header, taking no room; dismissed, as a person would.
  xdotool mousemove 1391 40 click 1 sleep 0.5
done
for each in "${busy[@]}"; do kill "$each"; done
import -window root "$out/typing.png" || fail "no screenshot after typing"
kill -TERM "$pid"
wait_for_exit
# Ended by a signal, it closed the workspace like a closed window: no log is left beside the file.
for log in "$typing"/Quorvale/Schedule/profiles/*/workspace.sqlite-wal; do
  [ ! -e "$log" ] || fail "after SIGTERM the log $log is still there"
done
stored=$(ask '{"op": "load", "payload": {"week": "2026-01-05"}}')
for name in "${names[@]}"; do
  grep -qF "\"name\":\"$name\"}" <<<"$stored" || fail "typed under load, \"$name\" was not stored whole; roles: $(grep -o "\"roles\":\[[^]]*\]" <<<"$stored")"
done
echo "window-smoke: under load, ${#names[@]} names typed and saved at once were stored whole"
echo "window-smoke: passed"
