import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { App, todayText } from "./App";
import { browserPreviewMessage, callNative, errorText } from "./native";

afterEach(() => {
  cleanup();
  delete window.__QUORVALE_SHELL__;
});

describe("transport", () => {
  it("sends nothing outside the desktop shell", async () => {
    await expect(callNative("load")).rejects.toThrow(browserPreviewMessage);
  });

  it("invokes dispatch with {request: {op, payload}} and an empty payload by default", async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__QUORVALE_SHELL__ = { invoke };
    await expect(callNative("backup")).resolves.toBeNull();
    expect(invoke).toHaveBeenCalledWith("dispatch", { request: { op: "backup", payload: {} } });
  });

  it("shows a string failure as itself and anything else as the generic text", () => {
    expect(errorText("Unknown native operation")).toBe("Unknown native operation");
    expect(errorText(new Error("boom"))).toBe("boom");
    expect(errorText({ code: 1 })).toBe("The operation failed. Please try again.");
  });
});

describe("page", () => {
  it("loads today's week once and shows that the native side answered, errors included", async () => {
    const invoke = vi.fn().mockRejectedValue("Unknown native operation");
    window.__QUORVALE_SHELL__ = { invoke };
    render(<App />);
    expect(await screen.findByText("Unknown native operation")).toBeTruthy();
    expect(screen.getByRole("status").dataset.dispatchState).toBe("answered");
    expect(invoke).toHaveBeenCalledWith("dispatch", { request: { op: "load", payload: { week: todayText() } } });
  });

  it("formats today as a local date", () => {
    expect(todayText(new Date(2024, 5, 3, 23, 59))).toBe("2024-06-03");
  });
});
