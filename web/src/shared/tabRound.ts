// Tab past the page's last control goes round to its first, and Shift+Tab past the first to the last,
// within the open dialog when one is open. Left to the engine, the focus would leave the page for the
// window, which hands it back to the page itself: one press of Tab that shows no focus anywhere.

const TABBABLE = "button, input, select, textarea, a[href], [tabindex]";

function tabbable(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || element.matches(":disabled") || element.closest("[inert]")) return false;
  // Where the engine can tell (jsdom cannot), a control that is not drawn takes no focus.
  return typeof element.checkVisibility !== "function" || element.checkVisibility({ visibilityProperty: true });
}

// The controls Tab goes through, in order: those of the newest open dialog, else the page's.
export function tabStops(): HTMLElement[] {
  const dialogs = document.querySelectorAll<HTMLDialogElement>("dialog[open]");
  const scope = dialogs.length > 0 ? dialogs[dialogs.length - 1] : document.body;
  return [...scope.querySelectorAll<HTMLElement>(TABBABLE)].filter(tabbable);
}

// A Tab or Shift+Tab of the person's. Shift+Tab arrives from the toolkit as its own key
// (ISO_Left_Tab), which the engine may not name "Tab".
export function isTabPress(event: KeyboardEvent): boolean {
  return (event.key === "Tab" || event.keyCode === 9) && !event.ctrlKey && !event.altKey && !event.metaKey;
}

// Moves the focus as a Tab (Shift+Tab when `backwards`) from the control that has it would, round
// at either end.
export function tabOn(backwards: boolean): void {
  const all = tabStops();
  const active = document.activeElement;
  const side = backwards ? Node.DOCUMENT_POSITION_PRECEDING : Node.DOCUMENT_POSITION_FOLLOWING;
  const beyond = all.filter((stop) => stop !== active && active !== null && active.compareDocumentPosition(stop) & side);
  (backwards ? (beyond.at(-1) ?? all.at(-1)) : (beyond[0] ?? all[0]))?.focus();
}

function goRound(event: KeyboardEvent): void {
  if (!isTabPress(event) || event.defaultPrevented) return;
  const all = tabStops();
  if (all.length === 0) return;
  const active = document.activeElement;
  const [first, last] = [all[0], all[all.length - 1]];
  let next: HTMLElement | null = null;
  if (active === null || active === document.body) next = event.shiftKey ? last : first;
  else if (event.shiftKey && active === first) next = last;
  else if (!event.shiftKey && active === last) next = first;
  // Between the ends the engine goes on by itself.
  if (next === null) return;
  event.preventDefault();
  next.focus();
}

// Returns the clean-up for the effect that calls it.
export function keepTabInPage(): () => void {
  document.addEventListener("keydown", goRound);
  return () => document.removeEventListener("keydown", goRound);
}
