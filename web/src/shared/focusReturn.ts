// Where the focus goes when a dialog closes or an action ends. Left alone, both leave it on the page
// body (a closed dialog's controls are gone; a busy fieldset takes it from the very button that was
// pressed), and the next Tab starts again at the top of the page. Instead it goes back to the control
// the manager came from, or to the nearest one still there.

const FOCUSABLE = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";

// A control as it was when it was left: enough to find it, or its nearest stand-in, after the page
// has changed under it.
interface Spot {
  element: HTMLElement;
  ancestors: Element[];
  name: string;
}

// The control that last held the focus, kept after it lost it: a disabled fieldset or a removed
// dialog takes the focus away without the manager having gone anywhere. Taken while it is in the
// page, so that its place is known after it has gone.
let lastSpot: Spot | null = null;
let tracking = false;

// Our open dialogs, the newest last: outside the newest, the page is inert.
const openDialogs: HTMLDialogElement[] = [];
const openers = new WeakMap<HTMLDialogElement, Spot>();

// While an action runs every workspace control is disabled, and while a new week's screen is on its
// way its controls are not there yet: the focus goes back once neither holds it, to the control that
// started the action or changed the week, or to the opener of a dialog that closed meanwhile.
let actionRunning = false;
let screenComing = false;
let returnTo: Spot | null = null;

function track() {
  if (tracking) return;
  tracking = true;
  document.addEventListener(
    "focusin",
    (event) => {
      const target = event.target;
      if (target instanceof HTMLElement && !(target instanceof HTMLDialogElement)) lastSpot = spotOf(target);
    },
    true,
  );
}

function spotOf(element: HTMLElement | null): Spot | null {
  if (!element || element === document.body) return null;
  const ancestors: Element[] = [];
  for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) ancestors.push(up);
  return { element, ancestors, name: nameOf(element) };
}

function nameOf(element: Element): string {
  return `${element.tagName}:${element.getAttribute("aria-label") ?? element.textContent?.trim() ?? ""}`;
}

function currentSpot(): Spot | null {
  track();
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body && !(active instanceof HTMLDialogElement)) {
    return spotOf(active);
  }
  // Gone with a dialog that has just closed, it still leads back through that dialog's opener.
  return lastSpot;
}

// Nowhere: on the page itself, or on a control that has just been taken out of it.
export function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected;
}

function canTakeFocus(element: Element): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.isConnected || element.matches(":disabled")) return false;
  const top = openDialogs.at(-1);
  return !top || top.contains(element);
}

function focusables(within: Element): HTMLElement[] {
  return [...within.querySelectorAll(FOCUSABLE)].filter(canTakeFocus);
}

// The places to try, best first: the control itself; for a control that went with its dialog, where
// that dialog was opened from; a control of the same name where it stood (the same button drawn
// anew); then the control nearest to it in the closest part of the page still there.
function* standIns(spot: Spot, depth = 0): Generator<Element> {
  yield spot.element;
  const goneDialog = spot.ancestors.find((up) => up instanceof HTMLDialogElement && !up.isConnected);
  const opener = goneDialog && openers.get(goneDialog as HTMLDialogElement);
  if (opener && depth < 8) yield* standIns(opener, depth + 1);
  const kept = spot.ancestors.filter((up) => up.isConnected);
  if (kept.length === 0) return;
  yield* [...kept[0].querySelectorAll(FOCUSABLE)].filter((element) => nameOf(element) === spot.name);
  const top = openDialogs.at(-1);
  for (const up of kept) {
    // Never a control of a dialog that opened over this place meanwhile: that dialog has the focus.
    if (top && up.contains(top)) return;
    const near = focusables(up);
    if (near.length === 0) continue;
    // Before a control that is still there but cannot take the focus, the one just before it.
    if (spot.element.isConnected) {
      const before = near.filter((element) => element.compareDocumentPosition(spot.element) & Node.DOCUMENT_POSITION_FOLLOWING);
      yield before.at(-1) ?? near[0];
    } else {
      yield near[0];
    }
    return;
  }
}

function land(spot: Spot | null): void {
  if (!spot) return;
  for (const candidate of standIns(spot)) {
    if (!canTakeFocus(candidate)) continue;
    candidate.focus();
    if (document.activeElement === candidate) return;
  }
}

// A dialog remembers, as it opens, the control it was opened from.
export function dialogOpened(dialog: HTMLDialogElement): void {
  const opener = currentSpot();
  if (opener) openers.set(dialog, opener);
  openDialogs.push(dialog);
}

// A closed dialog hands the focus back at once, or when the running action has ended.
export function dialogClosed(dialog: HTMLDialogElement): void {
  const index = openDialogs.indexOf(dialog);
  if (index >= 0) openDialogs.splice(index, 1);
  const opener = openers.get(dialog) ?? null;
  if (actionRunning) returnTo = opener ?? returnTo;
  else land(opener);
}

export function actionStarted(): void {
  returnTo = currentSpot();
  actionRunning = true;
}

// After the action, once its controls are enabled again; an action that moved the week (a new first
// day of the week) may end before the new week's screen is there.
export function actionEnded(): void {
  if (!actionRunning) return;
  actionRunning = false;
  returnWhenFree();
}

// A change of week builds the screen afresh, with "Loading workspace…" in between: the control that
// asked for it (the week picker's button, drawn anew) takes the focus back once the week is shown,
// so that a manager stepping through weeks from the keyboard can press it again. A week moved by an
// action returns to where the action started.
export function screenLeaving(): void {
  if (!actionRunning) returnTo = currentSpot();
  screenComing = true;
}

export function screenShown(): void {
  screenComing = false;
  returnWhenFree();
}

// Where the focus was lost meanwhile, it goes back.
function returnWhenFree(): void {
  if (actionRunning || screenComing) return;
  const spot = returnTo;
  returnTo = null;
  if (focusLost()) land(spot);
}
