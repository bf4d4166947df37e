// The page's only way to the native side: the shell's bridge, which carries the one command `dispatch`.

import type { OperationName, OperationWithoutPayload, PayloadOf, ResultOf } from "./operations";

export interface ShellBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __QUORVALE_SHELL__?: ShellBridge;
  }
}

export const browserPreviewMessage =
  "Open the installed Quorvale Schedule desktop app to use your local workspace. Browser previews cannot authenticate or access scheduling data.";

export function inDesktopShell(): boolean {
  return typeof window !== "undefined" && typeof window.__QUORVALE_SHELL__?.invoke === "function";
}

// Resolves with the operation's JSON result (possibly null); rejects with its error text.
export function callNative<Op extends OperationWithoutPayload>(op: Op): Promise<ResultOf<Op>>;
export function callNative<Op extends OperationName>(op: Op, payload: PayloadOf<Op>): Promise<ResultOf<Op>>;
export function callNative(op: OperationName, payload: unknown = {}): Promise<unknown> {
  if (!inDesktopShell()) return Promise.reject(new Error(browserPreviewMessage));
  return window.__QUORVALE_SHELL__!.invoke("dispatch", { request: { op, payload } });
}

export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "The operation failed. Please try again.";
}
