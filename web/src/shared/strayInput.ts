// A dialog that closes when its action succeeds goes at a moment the person did not choose: when the
// native side answered, or when a press kept while the form was checked was carried out. What they do
// until they could see it gone is still aimed at what they saw, and nearly all of it is meant all
// the same: a Tab or an arrow moves on, a letter is typed, a click on the next cell (also on the spot
// the dialog covered) opens that cell. Only a repeat of the press that closed it is not: a second
// Enter would open again what the control the focus went back to opens, and the second click of a
// double click would act on whatever lay under the button. Until the close could be seen, these
// alone are dropped:
// - Enter or Space while the focus is still where the close put it (no key or click of the person
//   has moved it since);
// - a pointer press on the spot of the press that closed it, with its release and click; and the
//   release of that press itself, when it was still held as the dialog went.
// The frame's dialog (`Modal`) comes here when its action closes it, for every dialog of the page.

// How long after the close a person still acts on what they saw before it.
export const REACTION_MS = 250;

// How far apart, in pixels, the presses of a double click may land (the toolkit's own distance).
const SPOT_PX = 5;

// The keys that press the control with the focus.
const PRESSING_KEYS = ["Enter", " "];

const KEY_KINDS = ["keydown", "keypress", "keyup"];
// The events that follow a pointer press, up to its click.
const AFTER_PRESS = ["mousedown", "pointerup", "mouseup", "click", "auxclick", "contextmenu"];

// The engine may hold an event on its way for up to a second; each is judged by when it was made.
const HELD_MS = 1000;

type Spot = { x: number; y: number };

// The person's last press: where a pointer went down (null for a key), and whether it is still down.
let lastPress: { spot: Spot | null; held: boolean } = { spot: null, held: false };
let watchingPresses = false;

// Keeps `lastPress` from now on; every dialog calls it as it opens.
export function watchPresses(): void {
  if (watchingPresses) return;
  watchingPresses = true;
  const released = () => (lastPress = { ...lastPress, held: false });
  window.addEventListener("pointerdown", (event) => (lastPress = { spot: { x: event.clientX, y: event.clientY }, held: true }), true);
  window.addEventListener("pointerup", released, true);
  window.addEventListener("pointercancel", released, true);
  window.addEventListener("click", released, true);
  window.addEventListener(
    "keydown",
    (event) => {
      if (PRESSING_KEYS.includes(event.key)) lastPress = { spot: null, held: false };
    },
    true,
  );
}

// What the dialog that closed last leaves to drop.
const guard = {
  until: -Infinity,
  // Where the press that closed it went down; null when a key closed it.
  spot: null as Spot | null,
  // A key or click of the person's has moved the focus since the close.
  focusMoved: false,
  // The pointer press under way is dropped, up to its click.
  droppingPress: false,
  // A key or pointer press of the person's is being handled: a focus change now is theirs.
  acting: false,
};
let guarding = false;

// Whether the event was made before the close could be seen, on the clock of `performance.now()`,
// which the engines stamp events with. An event stamped with another clock (or none) passes.
function madeBefore(event: Event): boolean {
  return event.timeStamp > 0 && event.timeStamp <= performance.now() && event.timeStamp < guard.until;
}

function onSpot(event: MouseEvent): boolean {
  const spot = guard.spot;
  return spot !== null && Math.hypot(event.clientX - spot.x, event.clientY - spot.y) <= SPOT_PX;
}

function repeats(event: Event): boolean {
  if (event instanceof KeyboardEvent) return PRESSING_KEYS.includes(event.key) && !guard.focusMoved && madeBefore(event);
  // A click made by a key (detail 0) belongs to no pointer press.
  return guard.droppingPress && !(event.type === "click" && (event as MouseEvent).detail === 0);
}

function judge(event: Event) {
  // A pointer press is judged as it goes down; what follows it, up to its click, goes the same way.
  if (event.type === "pointerdown") guard.droppingPress = madeBefore(event) && onSpot(event as MouseEvent);
  const repeated = repeats(event);
  if (event.type === "click" && (event as MouseEvent).detail > 0) guard.droppingPress = false;
  if (repeated) {
    event.preventDefault();
    event.stopImmediatePropagation();
    return;
  }
  if (["keydown", "pointerdown", "mousedown"].includes(event.type)) {
    guard.acting = true;
    // The engine moves the focus for a key or a press once its handlers have run.
    setTimeout(() => (guard.acting = false), 0);
  }
}

function focusMoved() {
  if (guard.acting) guard.focusMoved = true;
}

// A key of the person's that was held while the focus was nowhere, and carried out once the focus
// was back, has moved it as theirs: an Enter after it presses what it moved to.
export function focusMovedByHeldKey(): void {
  guard.focusMoved = true;
}

const KINDS = [...KEY_KINDS, "pointerdown", ...AFTER_PRESS];

// Drops, until the person could have seen the dialog gone, the repeats of the press that closed it.
export function dropRepeatsOfClosingPress(): void {
  Object.assign(guard, {
    until: performance.now() + REACTION_MS,
    spot: lastPress.spot,
    focusMoved: false,
    droppingPress: lastPress.held,
    acting: false,
  });
  if (guarding) return;
  guarding = true;
  for (const kind of KINDS) window.addEventListener(kind, judge, true);
  window.addEventListener("focusin", focusMoved, true);
  const stop = () => {
    if (performance.now() < guard.until + HELD_MS) {
      setTimeout(stop, guard.until + HELD_MS - performance.now());
      return;
    }
    for (const kind of KINDS) window.removeEventListener(kind, judge, true);
    window.removeEventListener("focusin", focusMoved, true);
    guarding = false;
  };
  setTimeout(stop, REACTION_MS + HELD_MS);
}
