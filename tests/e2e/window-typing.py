#!/usr/bin/env python3
# The page's time and date fields in the real window (WebKitGTK under Xvfb), typed into with xdotool
# as a person does: click a field, type digits without separators, fast. On a workspace made with the
# dispatch driver (12-hour clock), the availability dialog gets a weekly range typed as 0930 to 530pm and an
# unavailable date typed as 07012024 right after clicking its field; after "Save availability",
# Ctrl+Q must end the program with status 0, leaving every change in the workspace file alone (a copy
# of that one file holds them), Ctrl+W too on a second launch, and the driver must read back exactly
# the times and the date typed. Before that, the shift editor's date-and-time fields get a shift typed
# the same way (dates month first, 07022024, as the engine's own date fields took them), and its notes
# typed at 25 ms a key (the start date typed first lies after the end: the note that this brings under
# Employee moves none of the fields below it); the employee search too, under a busy loop on every
# core, then emptied with Ctrl+A and typed again, after which a click on the shift's card on the board
# opens it.
# The window's probe (QV_TEST_REPORT_FILE) says where each control is when asked through <report>.ask.
# usage (inside Xvfb and a session bus): window-typing.py <quorvale-schedule> <quorvale-dispatch> <output folder>
import contextlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time
from datetime import date, timedelta

program, dispatch, out = (os.path.realpath(argument) for argument in sys.argv[1:4])
shutil.rmtree(out, ignore_errors=True)
env_root = os.path.join(out, "env")
env = dict(os.environ)
for name, folder in [("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime"),
                     ("LOCALAPPDATA", "local")]:
    env[name] = os.path.join(env_root, folder)
    os.makedirs(env[name], mode=0o700)
report = os.path.join(out, "report.json")
env["QV_TEST_REPORT_FILE"] = report
running = None


def fail(what):
    print(f"window-typing: FAILED: {what}", file=sys.stderr)
    if running is not None and running.poll() is None:
        running.kill()
    log = os.path.join(out, "program.log")
    if os.path.exists(log):
        print("--- program output:", file=sys.stderr)
        print(open(log, errors="replace").read()[-4000:], file=sys.stderr)
    sys.exit(1)


def native(op, payload):
    line = json.dumps({"request": {"op": op, "payload": payload}, "dialog": None})
    answer = subprocess.run([dispatch], input=line + "\n", capture_output=True, text=True, env=env, timeout=60)
    reply = json.loads(answer.stdout.strip().splitlines()[-1])
    if "ok" not in reply:
        fail(f"{op} answered {reply}")
    return reply["ok"]


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, env=env)


def launch():
    global running
    if os.path.exists(report):
        os.remove(report)
    running = subprocess.Popen([program], env=env, stdout=open(os.path.join(out, "program.log"), "ab"),
                               stderr=subprocess.STDOUT)
    deadline = time.time() + 120
    while not os.path.exists(report):
        if running.poll() is not None:
            fail("the program ended before its page had loaded")
        if time.time() > deadline:
            fail("no report from the page within 120 s")
        time.sleep(0.1)
    window = subprocess.run(["xdotool", "search", "--name", "^Quorvale Schedule$"], capture_output=True, text=True,
                            env=env).stdout.split()
    if not window:
        fail("no window titled Quorvale Schedule")
    return window[0]


def page_now():
    controls = report + ".controls"
    if os.path.exists(controls):
        os.remove(controls)
    open(report + ".ask", "w").close()
    # A busy machine (tests run side by side) can take many seconds to answer.
    for attempt in range(1200):
        if os.path.exists(controls):
            return json.load(open(controls))
        time.sleep(0.05)
    fail(f"the window did not say where its controls are (program status {running.poll()})")


def wait_for(what, test, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        now = page_now()
        found = test(now["page"])
        if found:
            return now, found
        time.sleep(0.1)
    fail(f"waited in vain for {what}; the page shows {json.dumps(now['page'])[:2000]}")


def settled():
    # Answers that arrive after a change (the shift editor's candidates) may move the controls; a
    # person looks before clicking, so the test waits until two looks agree.
    last = None
    for _ in range(100):
        now = page_now()
        if last is not None and now["page"]["controls"] == last["page"]["controls"]:
            return now
        last = now
        time.sleep(0.15)
    return last


def click(window, name):
    def enabled_control(page):
        return next((c for c in page["controls"] if c["name"] == name and not c["disabled"]), None)
    wait_for(f'the control "{name}"', enabled_control)
    now = settled()
    control = enabled_control(now["page"])
    if control is None:
        fail(f'the control "{name}" went away')
    x = round(now["viewOrigin"]["x"] + control["x"])
    y = round(now["viewOrigin"]["y"] + control["y"])
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")


def type_fast(text):
    xdotool("type", "--delay", "25", text)


# Typed into the shift editor's notes and the employee search: letters and digits, no separators.
NOTES = "bringkeys4dock7andlockup2355"
SEARCH = "zq8ann4lee"


@contextlib.contextmanager
def busy_cores():
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count() or 1)]
    try:
        yield
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()


def close_with(keys):
    xdotool("key", keys)
    try:
        status = running.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail(f"the program kept running after {keys}")
    if status != 0:
        fail(f"after {keys} the program ended with status {status}")
    print(f"window-typing: {keys} closed the window, status 0")


native("settings_save", {"name": "Harbour Bistro", "timezone": "America/New_York", "weekStart": 0,
                         "timeFormat": "12h"})
native("employee_save", {"name": "Ann Lee", "role": "", "email": "", "phone": "", "roles": [],
                         "targetMinutes": None, "maxMinutes": None, "active": True})
employee = native("load", {"week": "2024-07-01"})["employees"][0]

def shown(page, name):
    return next((c["value"] for c in page["controls"] if c["name"] == name), None)


def places(page, names):
    return {c["name"]: (c["x"], c["y"]) for c in page["controls"] if c["name"] in names}


def digits_month_first(day):
    return day.strftime("%m%d%Y")


window = launch()
# Past either end of the page the keyboard goes round to the other end at once, with no stop in
# between that shows no focus, instead of into the window where no key reached the page again.
def focused_control(page):
    return next((c["name"] for c in page["controls"] if c["name"] == page["focused"]), None)


click(window, "Schedule")
for keys, expected in [("shift+Tab", "Add shift on "), ("Tab", "Schedule")]:
    xdotool("key", "--window", window, keys)
    # Without shift types the board's last control is the last day's add button; the sidebar's first is Schedule.
    _, name = wait_for(f"{expected} focused after {keys}",
                       lambda page: (focused_control(page) or "").startswith(expected) and focused_control(page))
    print(f"window-typing: {keys} round the end of the page focused {name}")
click(window, "By employee")
_, add = wait_for("a day of Ann Lee", lambda page: next(
    (c["name"] for c in page["controls"] if c["name"].startswith("Add shift for Ann Lee on ")), None))
click(window, add)
_, opened = wait_for("the shift editor", lambda page: shown(page, "Start date"))
day = date.fromisoformat(opened) + timedelta(days=1)
for field, typed in [("Start date", digits_month_first(day)), ("Start time", "0930"),
                     ("End date", digits_month_first(day)), ("End time", "530pm")]:
    click(window, field)
    type_fast(typed)
    if field == "Start date":
        # A start after the end brings a note under Employee a moment later, while the times are
        # typed: it moves none of the fields, nor "Save shift".
        below = ("Start date", "Start time", "End date", "End time", "Save shift")
        before = places(page_now()["page"], below)
        now, _ = wait_for("the note on the times", lambda page: any(
            alert.startswith("Recommendations unavailable: ") for alert in page["alerts"]))
        if places(now["page"], below) != before:
            fail(f"the note moved the fields: {before} became {places(now['page'], below)}")
        print("window-typing: the note that came while the times were typed moved none of them")
# Notes typed as a typist types, letters and digits at 25 ms a key: every key lands, in order.
click(window, "Local notes")
type_fast(NOTES)
wait_for("the typed notes", lambda page: shown(page, "Local notes") == NOTES)
_, editor = wait_for("the typed shift", lambda page: [shown(page, name) for name in
                                                      ("Start date", "Start time", "End date", "End time")])
print(f"window-typing: shift editor typed {digits_month_first(day)} 0930 to 530pm; the fields show {editor}")
subprocess.run(["import", "-window", "root", os.path.join(out, "typed-shift.png")], env=env)
# The editor turns "Save shift" off at each change until the answer for the changed shift, which it asks
# for once the form has rested; the click waits for the button to be on again, as a person does.
click(window, "Save shift")
wait_for("the notice", lambda page: "Shift saved." in " ".join(page["notices"]))

# Weeks stepped through from the keyboard: the week button keeps the focus across the new week's
# screen, so Return goes on to the next week each time.
def week_days(page):
    return [c["name"][len("Add shift on "):] for c in page["controls"] if c["name"].startswith("Add shift on ")]


shown_days = week_days(settled()["page"])
click(window, "Next week")
for step in range(3):
    if step > 0:
        xdotool("key", "--window", window, "Return")
    now, _ = wait_for(f"week {step + 1} after, with the focus on Next week", lambda page:
                      page["focused"] == "Next week" and week_days(page) not in ([], shown_days))
    shown_days = week_days(now["page"])
print(f"window-typing: three weeks on, from the keyboard; the week starts {shown_days[0]}")
subprocess.run(["import", "-window", "root", os.path.join(out, "weeks-from-keyboard.png")], env=env)

click(window, "Employees")
# The search typed at a typist's pace while every core is busy shows every key, in order.
click(window, "Search employees")
with busy_cores():
    type_fast(SEARCH)
    wait_for("the typed search", lambda page: shown(page, "Search employees") == SEARCH)
print(f"window-typing: under load, the search shows {SEARCH}")
xdotool("key", "--window", window, "ctrl+a", "BackSpace")
wait_for("the search emptied", lambda page: shown(page, "Search employees") == "")
# Typed again after Ctrl+A, the page still takes the clicks that follow: the shift typed above opens
# from the board, on a first click.
type_fast("ann")
wait_for("the search typed again", lambda page: shown(page, "Search employees") == "ann")
click(window, "Schedule")
click(window, "Today")
_, card = wait_for("the shift's card on the board", lambda page: next(
    (c["name"] for c in page["controls"] if c["tag"] == "button" and c["name"].startswith("Ann Lee")), None))
click(window, card)
wait_for("the shift editor opened from the board", lambda page: shown(page, "Local notes") == NOTES, seconds=10)
print("window-typing: after Ctrl+A in the search, a click on the board's card opens the shift")
xdotool("key", "--window", window, "Escape")
wait_for("the editor closed", lambda page: shown(page, "Local notes") is None)
click(window, "Employees")
click(window, "Availability")
click(window, "+ Add available range")
# The new range shows 9:00 AM to 5:00 PM; a click selects what a field shows, the digits replace it.
click(window, "Available start 1")
type_fast("0930")
click(window, "Available end 1")
type_fast("530pm")
click(window, "+ Add unavailable period")
click(window, "Unavailable date 1")
type_fast("07012024")
_, fields = wait_for("the typed values", lambda page: [
    shown(page, name) for name in ("Available start 1", "Available end 1", "Unavailable date 1")])
print(f"window-typing: typed 0930, 530pm and 07012024; the fields show {fields}")
subprocess.run(["import", "-window", "root", os.path.join(out, "typed-dialog.png")], env=env)
click(window, "Save availability")
wait_for("the notice", lambda page: "Availability saved." in " ".join(page["notices"]))
xdotool("mousemove", "--window", window, "5", "5")
subprocess.run(["import", "-window", "root", os.path.join(out, "typed.png")], env=env)
close_with("ctrl+q")

# Quit, the workspace file alone holds every change: a copy of just that file (as a manager makes
# one) reads the availability and the shift typed above.
profiles = os.path.join(env["LOCALAPPDATA"], "Quorvale", "Schedule", "profiles")
workspace = os.path.join(profiles, os.listdir(profiles)[0], "workspace.sqlite")
if os.path.exists(workspace + "-wal"):
    fail(f"after Ctrl+Q the log is still beside the workspace ({os.path.getsize(workspace + '-wal')} bytes)")
copied = os.path.join(out, "copied", "workspace.sqlite")
os.makedirs(os.path.dirname(copied))
shutil.copyfile(workspace, copied)
with sqlite3.connect(copied) as copy:
    in_copy = (copy.execute("SELECT weekday, start, end FROM employee_availability").fetchall(),
               copy.execute("SELECT count(*) FROM shifts").fetchone()[0])
if in_copy != ([(0, "09:30", "17:30")], 1):
    fail(f"a copy of workspace.sqlite alone holds availability and shifts {in_copy}")
print(f"window-typing: after Ctrl+Q a copy of workspace.sqlite alone holds the typed availability and shift")

stored = native("availability_get", {"employeeId": employee["id"]})
expected = {"weekly": [{"weekday": 0, "start": "09:30", "end": "17:30"}],
            "exceptions": [{"date": "2024-07-01", "start": "00:00", "end": "00:00"}]}
if stored != expected:
    fail(f"stored {stored}, typed {expected}")
print(f"window-typing: stored as typed: {json.dumps(stored)}")
monday = day - timedelta(days=day.weekday())
shifts = [(shift["startLocal"], shift["endLocal"]) for shift in native("load", {"week": monday.isoformat()})["shifts"]]
if shifts != [(f"{day}T09:30", f"{day}T17:30")]:
    fail(f"stored shifts {shifts}, typed {day} 09:30 to 17:30")
print(f"window-typing: the shift stored as typed: {shifts[0]}")
notes = [shift["notes"] for shift in native("load", {"week": monday.isoformat()})["shifts"]]
if notes != [NOTES]:
    fail(f"stored notes {notes}, typed {NOTES}")
print(f"window-typing: the notes stored as typed: {NOTES}")

window = launch()
close_with("ctrl+w")
print("window-typing: passed")
