import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Employee } from "../../types";
import { errorBanner, noticeBanner, showTab, workspaceData } from "../../testing/workspace";

const person = (id: string, name: string, changes: Partial<Employee> = {}): Employee => ({
  id,
  name,
  active: true,
  roles: ["Cook"],
  targetMinutes: 480,
  maxMinutes: 420,
  ...changes,
});

// Sunday 16 June 2024 in Los Angeles: the week shown starts Monday 10 June.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-06-16T19:00:00Z") });
});
afterEach(() => {
  vi.useRealTimers();
});

const status = () => document.querySelector(".file-status")?.textContent || null;

describe("the hours report", () => {
  it("lists the week's hours against target and maximum, the total of every employee", async () => {
    await showTab(
      "Reports",
      workspaceData({
        employees: [
          person("a", "Ann"),
          person("b", "Bo", { active: false, roles: [], targetMinutes: null, maxMinutes: null }),
          person("c", "Cy", { active: false }),
        ],
        totals: { a: 450, b: 30, gone: 60 },
      }),
    );
    expect(document.querySelector(".report-total")!.textContent).toBe("9 hours");
    expect(screen.getByRole("button", { name: "Previous week" }).parentElement!.textContent).toBe("‹Jun 10 – Jun 16, 2024›");
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows.map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent))).toEqual([
      ["Ann", "Cook", "7.50 h", "8 h", "7 h", "-0.50 h"],
      ["BoArchived", "—", "0.50 h", "—", "—", "—"],
    ]);
    expect(within(rows[0]).getAllByRole("cell")[4].className).toBe("warning-text");
  });

  it("never shows last week's totals under the dates of a week that failed to load", async () => {
    const data = workspaceData({ employees: [person("a", "Ann")], totals: { a: 450 } });
    const shell = await showTab("Reports", data);
    expect(document.querySelector(".report-total")!.textContent).toBe("7.50 hours");

    shell.answer("load", () => {
      throw "Local database operation failed";
    });
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    await screen.findByText("Your workspace could not be loaded.");
    expect(errorBanner()).toBe("Local database operation failed");
    expect(screen.getByRole("button", { name: "Previous week" }).parentElement!.textContent).toBe("‹Jun 17 – Jun 23, 2024›");
    expect(document.querySelector(".report-total")).toBeNull();

    shell.answer("load", () => ({ ...data, totals: { a: 60 } }));
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(document.querySelector(".report-total")?.textContent).toBe("1 hours"));
    expect(shell.of("load").at(-1)!.payload).toEqual({ week: "2024-06-17" });
    expect(screen.getByRole("button", { name: "Previous week" }).parentElement!.textContent).toBe("‹Jun 17 – Jun 23, 2024›");
  });

  it("says so when nobody is listed", async () => {
    await showTab("Reports", workspaceData());
    expect(document.querySelector(".report-total")!.textContent).toBe("0 hours");
    expect(screen.getByText("No employees or scheduled hours for this week.")).toBeTruthy();
  });
});

describe("exporting the report", () => {
  it("reports where the file went, or that it was cancelled, without reloading", async () => {
    const shell = await showTab("Reports", workspaceData());
    const loads = shell.of("load").length;
    shell.answer("export", (payload) =>
      payload.format === "pdf" ? { saved: true, path: "/home/sam/report.pdf" } : { saved: false },
    );

    fireEvent.click(screen.getByRole("button", { name: "Export PDF" }));
    await screen.findByText("Saved PDF locally: /home/sam/report.pdf");
    expect(shell.of("export")[0].payload).toEqual({ week: "2024-06-10", format: "pdf", layout: "report" });
    expect(document.querySelector(".file-status")!.getAttribute("role")).toBe("status");

    fireEvent.click(screen.getByRole("button", { name: "Export Excel (.xlsx)" }));
    await screen.findByText("Export canceled.");
    expect(shell.of("export")[1].payload).toEqual({ week: "2024-06-10", format: "xlsx", layout: "report" });
    expect(shell.of("load").length).toBe(loads);
    expect(noticeBanner()).toBeNull();

    // A failure goes to the banner; the status line keeps the last file's text.
    shell.answer("export", () => {
      throw "Cannot write export file";
    });
    fireEvent.click(screen.getByRole("button", { name: "Export PDF" }));
    expect((await screen.findByText("Cannot write export file")).closest("[role=alert]")).not.toBeNull();
    expect(errorBanner()).toBe("Cannot write export file");
    expect(status()).toBe("Export canceled.");

    // Another week is another screen: the status line is gone.
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    await screen.findByRole("button", { name: "Export PDF" });
    expect(shell.of("load").at(-1)!.payload).toEqual({ week: "2024-06-17" });
    expect(status()).toBeNull();
  });
});
