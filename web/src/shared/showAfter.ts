// What a press adds or shows may land out of sight: a row added above the pressed button pushes the
// button, which keeps the focus, down under the dialog's action row and below its foot; a
// confirmation shown under the button may begin below the dialog's foot. Nothing scrolls by itself
// for either. So the change is drawn at once, and `target` is then scrolled into view, as little as
// it takes. The scroll padding of the box that scrolls keeps it clear of what lies over that box's
// foot (a dialog's action row, the page's messages).

import { flushSync } from "react-dom";

export function showAfter(change: () => void, target: () => Element | null): void {
  flushSync(change);
  target()?.scrollIntoView({ block: "nearest" });
}
