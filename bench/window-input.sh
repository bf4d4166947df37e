#!/usr/bin/env bash
# Measures the window's answers to the keyboard and to the week buttons (not a test), in the real
# window under Xvfb, with screen-input.py sending keys and clicks through XTEST and polling frames:
#   - typing: 26 letters, one each 25 ms as a typist types, into a plain page's field in the same
#     engine (quorvale-plain-input, beside the program; "plain" with the engine's defaults,
#     "plain-program" painted as the program paints), then into the Settings form ("New role /
#     position"), the Employees search and the shift editor's notes on the M workspace, each on an
#     idle machine and under a busy loop on every core (the "-loaded" figures), each time into the
#     field left alone and again 2 s after it was emptied with Ctrl+A and BackSpace (the "-again"
#     figures): the milliseconds from the last key until the last letter was shown (the lag a typist
#     feels), and each field's ratio to either plain page of the same round, load and emptying; and
#     beside each, the processor time the program spent on it (the "-cpu" figures);
#   - week switch: on M and on S, the milliseconds from a click on "Next week" until the screen has
#     not changed for a second (the settled screen), ten times on an idle machine and ten times on
#     the same weeks under a busy loop on every core ("-loaded"), and the program's RSS after them;
#     and the floor of M's switch: the same clicks in quorvale-week-floor (beside the program) on
#     the program's own markup of the first two of those weeks (capture-weeks.mjs saves it once,
#     with the built page in Chromium), swapped with the "Loading workspace…" note between. The
#     week buttons are where the page says (a launch with the window test's probe, so the program
#     must be built with it); a click that changes nothing on the screen stops the run;
#   - with --save-under-load N: a busy loop on every core while a role name is typed and "Add role"
#     clicked at once, N times; the names stored (read with quorvale-dispatch after the window
#     closed) must be the names typed.
#   - with --weeks-only: the week switch alone (no typing, no save under load); with
#     --typing-only: the typing alone.
# Given several programs (builds to compare), each round runs each of them once, interleaved.
# usage: window-input.sh [--weeks-only | --typing-only] [--save-under-load N] <quorvale-schedule>... [rounds]
# The workspaces come from the benchmark cache (QV_BENCH_CACHE, default build/bench-data;
# `build/quorvale-bench --benchmark_filter='BM_Load/[01]$'` generates S and M).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
if [ "${1:-}" != "--inside" ]; then
  save_runs=0
  weeks_only=0
  if [ "${1:-}" = "--weeks-only" ]; then weeks_only=1; shift; fi
  if [ "${1:-}" = "--typing-only" ]; then weeks_only=-1; shift; fi
  if [ "${1:-}" = "--save-under-load" ]; then save_runs=$2; shift 2; fi
  programs=()
  rounds=3
  for argument in "$@"; do
    if [[ "$argument" =~ ^[0-9]+$ ]]; then rounds=$argument; else programs+=("$(realpath "$argument")"); fi
  done
  cache=$(realpath "${QV_BENCH_CACHE:-$here/../build/bench-data}")
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --inside "$rounds" "$save_runs" "$cache" "$weeks_only" \
    "${programs[@]}" 2>/dev/null
fi
rounds=$2
save_runs=$3
cache=$4
weeks_only=$5
programs=("${@:6}")
work=$(mktemp -d)
busy=()
cleanup() {
  for each in "${busy[@]}"; do kill "$each" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
input() { python3 "$here/screen-input.py" "$@"; }

# Where things are in the 1440x900 window at the screen's top left corner.
schedule_tab=(69 198); employees_tab=(74 243); settings_tab=(66 378)
role_field=(517 206); add_role=(291 263); employee_search=(320 89)
first_card=(443 600); notes=(719 522); dismiss_banner=(1391 91)
# "Previous week" and "Next week": asked of the page (find_week_buttons) before the weeks are timed.
previous_week=(); next_week=()
plain_field=(500 221)
letters=abcdefghijklmnopqrstuvwxyz

# A fresh folder for one launch: its own HOME and XDG folders, the workspace copied in (or none),
# and a caret that does not blink, which would change the screen on its own.
prepare() {
  local root=$1 workspace=${2:-}
  mkdir -p "$root"/{home,cache,config/gtk-4.0,runtime}
  chmod 700 "$root/runtime"
  printf '[Settings]\ngtk-cursor-blink = false\n' >"$root/config/gtk-4.0/settings.ini"
  if [ -n "$workspace" ]; then cp -r "$cache/workspace-$workspace" "$root/local"; else mkdir -p "$root/local"; fi
}

# Starts a program in a prepared folder (pid in $pid) and waits until the screen shows its page
# (hundreds of colours; the plain page: a fixed wait). Without the window test's probe, which takes
# SIGUSR1, the signal JavaScriptCore suspends threads with for its collector.
launch() {
  local root=$1 program=$2
  shift 2
  env HOME="$root/home" XDG_CACHE_HOME="$root/cache" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" \
    LOCALAPPDATA="$root/local" "$program" "$@" >"$root/log" 2>&1 &
  pid=$!
  if [[ "$program" == */quorvale-plain-input ]]; then sleep 3; return; fi
  python3 "$here/screen-watch.py" 100 60 >/dev/null
  sleep 1.5
}

stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

typed() { input type "$@" "$letters" 25 | node -e 'const d = JSON.parse(require("fs").readFileSync(0)); console.log(Math.round(d.shownMs - d.lastKeyMs))'; }
busy_start() { for _ in $(seq 1 "$(nproc)"); do (while :; do :; done) & busy+=($!); done; }
busy_stop() {
  for each in "${busy[@]}"; do kill "$each" 2>/dev/null || true; done
  busy=()
}
# Ctrl+A and BackSpace in the field that has the focus.
emptied() { xdotool key ctrl+a BackSpace; }
processor_ms() { python3 "$here/processor-time.py" "$pid"; }
# One typing's lag as `name`, and as `name`-cpu the processor time the program and its web processes
# spent from the click into the field until a second after the last letter was shown.
typed_and_costed() {
  local name=$1 out=$2 before lag
  shift 2
  before=$(processor_ms)
  lag=$(typed "$@")
  echo "$name $lag" >>"$out"
  echo "$name-cpu $(($(processor_ms) - before))" >>"$out"
}
# One field typed into as it is, then again 2 s after it was emptied; emptied again afterwards.
typed_twice() {
  local name=$1 load=$2 out=$3
  shift 3
  typed_and_costed "$name$load" "$out" "$@"
  emptied
  sleep 2
  typed_and_costed "$name-again$load" "$out" "$@"
  emptied
}
# One field typed into on an idle machine, then, left alone for a while, under a busy loop on every
# core.
typed_both() {
  local name=$1 out=$2
  shift 2
  typed_twice "$name" "" "$out" "$@"
  sleep 8
  busy_start
  typed_twice "$name" "-loaded" "$out" "$@"
  busy_stop
}
rss_mib() { awk '$1 == "VmRSS:" { print int($2 / 1024) }' "/proc/$1/status"; }

# The run's own output, for a failure found inside $(…).
exec 3>&1

# Where the week buttons are, from the page itself: a launch with the window test's probe
# (QV_TEST_REPORT_FILE), asked once for its controls, their centres in the view added to the view's
# place on the screen. The timed launches run without the probe.
find_week_buttons() {
  local root=$1 program=$2 report=$1/find/report.json
  prepare "$root/find" M
  QV_TEST_REPORT_FILE=$report launch "$root/find" "$program"
  for _ in $(seq 1 600); do [ -f "$report" ] && break; sleep 0.1; done
  [ -f "$report" ] || week_failed "no report from $program: is it built with the window probe (QV_WINDOW_PROBE)?"
  touch "$report.ask"
  for _ in $(seq 1 600); do [ -f "$report.controls" ] && break; sleep 0.1; done
  local window_x window_y found
  eval "$(xdotool search --name '^Quorvale Schedule$' getwindowgeometry --shell | grep -E '^[XY]=' | sed 's/^/window_/')"
  found=$(node -e '
    const { viewOrigin, page } = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const at = (name) => page.controls.find((control) => control.name === name && !control.disabled);
    const [previous, next] = [at("Previous week"), at("Next week")];
    if (previous && next) {
      const x = (control) => Math.round(Number(process.argv[2]) + viewOrigin.x + control.x);
      const y = (control) => Math.round(Number(process.argv[3]) + viewOrigin.y + control.y);
      console.log(x(previous), y(previous), x(next), y(next));
    }' "$report.controls" "${window_X:-0}" "${window_Y:-0}" 2>/dev/null || true)
  stop
  [ -n "$found" ] || week_failed "the page shows no \"Previous week\" and \"Next week\" buttons"
  read -r -a previous_week <<<"${found% * *}"
  read -r -a next_week <<<"${found#* * }"
}

# Stops the run: a week figure that timed a miss would be worse than none.
week_failed() {
  echo "window-input: FAILED: $*" >&3
  busy_stop
  stop
  exit 1
}

# Clicks a week button and prints the milliseconds until the screen has not changed for `quiet`
# ms; a click that changed nothing on the screen missed the button, and the run stops there.
week_click_ms() {
  local name=$1 quiet=$2 figure=$3
  shift 3
  local answer
  answer=$(input click "$@" "$quiet")
  node -e 'const d = JSON.parse(process.argv[1]); if (d.changes > 0) console.log(Math.round(d.settledMs - d.clickMs))' \
    "$answer" | grep . || week_failed "a click on \"$name\" at $* changed nothing on the screen ($figure)"
}
switch_ms() { week_click_ms "Next week" 1000 "$1" "${next_week[@]}"; }

# Goes back `count` weeks, each click waiting for the week to be shown.
weeks_back() {
  for _ in $(seq 1 "$1"); do week_click_ms "Previous week" 300 "going back" "${previous_week[@]}" >/dev/null; done
}

# Ten switches named `name`, on a calm machine; then, back where they began, ten more under a
# busy loop on every core (`name`-loaded).
switches_calm_and_loaded() {
  local name=$1 out=$2 back=$3 ms
  for _ in $(seq 1 10); do ms=$(switch_ms "$name") || exit 1; echo "$name $ms" >>"$out"; done
  weeks_back "$back"
  busy_start
  for _ in $(seq 1 10); do ms=$(switch_ms "$name-loaded") || exit 1; echo "$name-loaded $ms" >>"$out"; done
  busy_stop
}

measure_typing() {
  local root=$1 program=$2 out=$3
  prepare "$root/plain"
  launch "$root/plain" "$(dirname "$program")/quorvale-plain-input"
  typed_both plain "$out" "${plain_field[@]}"
  stop
  prepare "$root/plain-program"
  launch "$root/plain-program" "$(dirname "$program")/quorvale-plain-input" --as-program
  typed_both plain-program "$out" "${plain_field[@]}"
  stop
  prepare "$root/typing" M
  launch "$root/typing" "$program"
  input click-only "${settings_tab[@]}"; sleep 1.5
  typed_both settings "$out" "${role_field[@]}"
  input click-only "${employees_tab[@]}"; sleep 1.5
  typed_both employees "$out" "${employee_search[@]}"
  input click-only "${schedule_tab[@]}"; sleep 2
  input click-only "${first_card[@]}"; sleep 2
  typed_both notes "$out" "${notes[@]}"
  stop
}

# The week-switch floor of M: ten clicks on "Next week" in the saved markup of the same weeks.
measure_floor() {
  local root=$1 program=$2 out=$3
  local floor
  floor="$(dirname "$program")/quorvale-week-floor"
  [ -x "$floor" ] && [ -f "$work/floor-M.html" ] || return 0
  prepare "$root/floor"
  env HOME="$root/floor/home" XDG_CACHE_HOME="$root/floor/cache" XDG_CONFIG_HOME="$root/floor/config" \
    XDG_RUNTIME_DIR="$root/floor/runtime" "$floor" "$work/floor-M.html" >"$root/floor/log" 2>&1 &
  pid=$!
  python3 "$here/screen-watch.py" 100 60 >/dev/null
  sleep 1.5
  # Its "Next week" swaps two weeks: nothing to go back to.
  switches_calm_and_loaded switch-M-floor "$out" 0
  stop
}

# Ten clicks on "Next week" from `back` weeks before the start-up week, inside the generated weeks,
# on a calm machine and again on the same weeks under load.
measure_weeks() {
  local root=$1 program=$2 size=$3 back=$4 out=$5
  prepare "$root/weeks-$size" "$size"
  launch "$root/weeks-$size" "$program"
  weeks_back "$back"
  switches_calm_and_loaded "switch-$size" "$out" 10
  # What the program keeps: it gives freed memory back once it has been idle for four seconds.
  sleep 5
  echo "rss-after-switches-$size $(rss_mib "$pid")" >>"$out"
  stop
}

# Role names typed and saved at once under a busy loop on every core; then compared with the
# stored roles.
save_under_load() {
  local root=$1 program=$2 out=$3
  prepare "$root/save" M
  launch "$root/save" "$program"
  input click-only "${settings_tab[@]}"; sleep 1.5
  busy_start
  local names=()
  for index in $(seq 1 "$save_runs"); do
    local name="typed role $(printf '%s' "$letters" | cut -c"$index")$(printf '%s' "$letters" | cut -c$((27 - index)))"
    names+=("$name")
    input type-and-click "${role_field[@]}" "$name" "${add_role[@]}"
    sleep 2
    input click-only "${dismiss_banner[@]}"  # "Saved locally." goes, so the form is where it was
    sleep 0.5
  done
  busy_stop
  stop
  local stored
  stored=$(echo '{"request":{"op":"load","payload":{"week":"2025-06-02"}},"dialog":null}' |
    LOCALAPPDATA="$root/save/local" "$(dirname "$program")/quorvale-dispatch" |
    node -e 'const d = JSON.parse(require("fs").readFileSync(0)).ok; for (const r of d.roles) if (r.name.startsWith("typed")) console.log(r.name)')
  local whole=0
  for name in "${names[@]}"; do grep -qxF "$name" <<<"$stored" && whole=$((whole + 1)); done
  echo "saved-whole $whole of $save_runs; stored: $(tr '\n' ',' <<<"$stored")" >>"$out"
}

if [ "$weeks_only" -ge 0 ]; then
  QV_DISPATCH_BINARY="$(dirname "${programs[0]}")/quorvale-dispatch" QV_WEB_DIST="$(realpath "$here/../web/dist")" \
    node "$here/window/capture-weeks.mjs" "$cache/workspace-M" 12 "$work/floor-M.html" ||
    echo "window-input: the floor's markup could not be saved; no floor figures"
fi
for round in $(seq 1 "$rounds"); do
  for index in "${!programs[@]}"; do
    program=${programs[$index]}
    root="$work/program$index/round$round"
    mkdir -p "$root"
    if [ "$weeks_only" -le 0 ]; then measure_typing "$root" "$program" "$work/program$index/figures"; fi
    if [ "$weeks_only" -ge 0 ]; then
      find_week_buttons "$root" "$program"
      measure_floor "$root" "$program" "$work/program$index/figures"
      measure_weeks "$root" "$program" M 12 "$work/program$index/figures"
      measure_weeks "$root" "$program" S 62 "$work/program$index/figures"
    fi
    if [ "$save_runs" -gt 0 ] && [ "$round" -eq 1 ]; then save_under_load "$root" "$program" "$work/program$index/figures"; fi
    echo "${program}: round $round done"
  done
done
for index in "${!programs[@]}"; do
  echo "${programs[$index]}"
  node "$here/window-input-summary.mjs" "$work/program$index/figures"
done
