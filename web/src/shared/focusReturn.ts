// Where the focus goes back to. Left alone, a closed dialog, an action and a new week's screen all
// leave it on the page itself (a closed dialog's controls are gone; a busy fieldset takes it from
// the very button that was pressed; a new week draws its controls anew), and the next Tab starts at
// the top of the page. Each gives it back to the control the manager came from instead:
// - a dialog to the control it was opened from (the frame of every dialog, `Modal`);
// - an action to the control that started it, or to the opener of a dialog it closed, once its
//   controls are enabled again (the frame's `runAction`, through `FocusKeeper`);
// - a new week's screen to the control with the focus key of the one that asked for it.

import { createContext } from "react";
import { tabStops } from "./tabRound";

// The attribute (`data-focus-key`) that marks a control a new week's screen draws anew, so that the
// new one takes the focus back.
export const FOCUS_KEY = "data-focus-key";

// What a dialog needs of the running action: where the action started, and a way to give the focus
// back only when the action's controls are enabled again.
export interface FocusKeeper {
  // The control the running action started from, or the one just ended as long as the focus has not
  // been given back for it; else null.
  actionOrigin(): HTMLElement | null;
  // Takes `element` back once the action's controls are enabled again; false when no action runs or
  // its focus has been given back already.
  afterAction(element: HTMLElement): boolean;
  // Whether an action runs, or has just ended and its focus has not been given back yet: a dialog
  // that closes now was closed by its action.
  acting(): boolean;
}

export const FocusKeeperContext = createContext<FocusKeeper>({
  actionOrigin: () => null,
  afterAction: () => false,
  acting: () => false,
});

// The control a dialog gives the focus back to; a dialog opened over another falls back to where the
// one under it was opened from.
export const DialogReturnContext = createContext<() => HTMLElement | null>(() => null);

// The control that has the focus, if any.
export function focusedControl(): HTMLElement | null {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body && !(active instanceof HTMLDialogElement)
    ? active
    : null;
}

// Nowhere: on the page itself, or on a control that has just been taken out of it.
export function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected;
}

function topDialog(): HTMLDialogElement | undefined {
  return [...document.querySelectorAll<HTMLDialogElement>("dialog[open]")].at(-1);
}

// Puts the focus on `element` if it can take it now: there, enabled, and not behind an open dialog.
export function giveFocus(element: HTMLElement | null | undefined): boolean {
  if (!element || !element.isConnected || element.matches(":disabled")) return false;
  const top = topDialog();
  if (top && !top.contains(element)) return false;
  element.focus();
  return document.activeElement === element;
}

// As giveFocus; a control that is still there but cannot take the focus (disabled meanwhile) hands
// it to the control before it.
export function giveFocusNear(element: HTMLElement | null | undefined): boolean {
  if (giveFocus(element)) return true;
  if (!element?.isConnected) return false;
  const before = tabStops().filter((stop) => stop.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING);
  return giveFocus(before.at(-1));
}

export function focusKeyOf(element: HTMLElement | null): string | null {
  return element?.getAttribute(FOCUS_KEY) ?? null;
}

// The control of a new week's screen that carries `key` (one of the page's own names), else the
// screen's first control (the banners lying over the screen are none of its controls).
export function giveFocusToScreen(key: string | null): boolean {
  const keyed = key === null ? null : document.querySelector<HTMLElement>(`[${FOCUS_KEY}="${key}"]`);
  if (giveFocus(keyed)) return true;
  const main = document.querySelector("main");
  return giveFocus(tabStops().find((stop) => main?.contains(stop) && !stop.closest(".banners")));
}
