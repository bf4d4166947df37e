import { describe, expect, it, vi } from "vitest";
import { browserPreviewMessage, callNative, errorText, inDesktopShell } from "./native";

describe("transport", () => {
  it("sends nothing outside the desktop shell", async () => {
    expect(inDesktopShell()).toBe(false);
    await expect(callNative("load", { week: "2024-06-10" })).rejects.toThrow(browserPreviewMessage);
  });

  it("invokes dispatch with {request: {op, payload}}, the payload empty by default", async () => {
    const invoke = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce("Unknown native operation");
    window.__QUORVALE_SHELL__ = { invoke };
    expect(inDesktopShell()).toBe(true);
    await expect(callNative("backup")).resolves.toBeNull();
    await expect(callNative("load", { week: "2024-06-10" })).rejects.toBe("Unknown native operation");
    expect(invoke.mock.calls).toEqual([
      ["dispatch", { request: { op: "backup", payload: {} } }],
      ["dispatch", { request: { op: "load", payload: { week: "2024-06-10" } } }],
    ]);
  });

  it.each([
    ["Unknown native operation", "Unknown native operation"],
    [new Error("Cannot access local backup"), "Cannot access local backup"],
    [{ code: 1 }, "The operation failed. Please try again."],
    [undefined, "The operation failed. Please try again."],
  ])("errorText(%o) = %s", (failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});
