// Keys and clicks that a person made for a dialog which closed at a moment they did not choose (a
// kept press carried out once the form's check answered). Made before they could see it gone, they
// were aimed at the dialog: reaching the control the focus went back to, an Enter or a space would
// open what that control opens. They are dropped instead.

// How long after the close a person still acts on what they saw before it.
export const REACTION_MS = 250;

// The events a person's keys and clicks make.
const KINDS = [
  ...["keydown", "keypress", "keyup"],
  ...["pointerdown", "pointerup", "mousedown", "mouseup", "click", "dblclick", "auxclick", "contextmenu"],
];

// The engine may hold an event on its way for up to a second; each is judged by when it was made.
const HELD_MS = 1000;

let droppedUntil = -Infinity;
let watching = false;

// Whether the event was made before `droppedUntil`, on the clock of `performance.now()`, which the
// engines stamp events with. An event stamped with another clock (or none) passes.
function madeBefore(event: Event): boolean {
  return event.timeStamp > 0 && event.timeStamp <= performance.now() && event.timeStamp < droppedUntil;
}

function drop(event: Event) {
  if (!madeBefore(event)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

// Drops the keys and clicks made from now until the person could have seen the dialog gone.
export function dropInputMadeBeforeSeen(): void {
  droppedUntil = performance.now() + REACTION_MS;
  if (watching) return;
  watching = true;
  for (const kind of KINDS) window.addEventListener(kind, drop, true);
  const stop = () => {
    if (performance.now() < droppedUntil + HELD_MS) {
      setTimeout(stop, droppedUntil + HELD_MS - performance.now());
      return;
    }
    for (const kind of KINDS) window.removeEventListener(kind, drop, true);
    watching = false;
  };
  setTimeout(stop, REACTION_MS + HELD_MS);
}
