// jsdom has the dialog element but not its modal methods; these stand-ins keep `open` as the
// browser would, which is all the page relies on.
import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// findBy… and waitFor give up after one second by default, which a busy machine can outlast while
// the page is still on its way; a longer wait costs nothing when the page is quick.
configure({ asyncUtilTimeout: 10_000 });

if (typeof HTMLDialogElement !== "undefined" && !HTMLDialogElement.prototype.showModal) {
  // As a browser does, the first control that can take the focus takes it.
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
    const first = [...this.querySelectorAll<HTMLElement>("button, input, select, textarea")].find(
      (control) => !control.matches(":disabled"),
    );
    first?.focus();
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.open) return;
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
}

// jsdom lays nothing out and has no scrollIntoView: a stand-in that does nothing, which tests may watch.
if (typeof Element !== "undefined" && !Element.prototype.scrollIntoView) {
  Element.prototype.scrollIntoView = function scrollIntoView() {};
}

afterEach(() => {
  cleanup();
  delete window.__QUORVALE_SHELL__;
});
