// Screens under test sit in the real frame, on a fake shell whose `load` answers what the test says,
// so every action goes through the frame's own runAction: busy, banners, reloads and notices.

import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { LoadResult } from "../types";
import { loadResult } from "./loadResult";
import type { Tab } from "../screens/screenProps";
import { PageRoot } from "../frame/PageRoot";
import { installFakeShell } from "./fakeShell";

// The workspace the Settings and Reports tests start from.
export const workspaceData = loadResult;

// Opens the page on `tab` with `data`; `shell.answer("load", …)` changes what later reloads bring.
export async function showTab(tab: Tab, data: LoadResult) {
  const shell = installFakeShell();
  shell.answer("load", () => data);
  render(<PageRoot />);
  const nav = await screen.findByRole("navigation", { name: "Main navigation" });
  await waitFor(() => {
    if (!document.querySelector(".workspace-fieldset")) throw new Error("the workspace is not shown yet");
  });
  fireEvent.click(within(nav).getByRole("button", { name: tab }));
  return shell;
}

export const errorBanner = () => document.querySelector(".banner.error span")?.textContent ?? null;
export const noticeBanner = () => document.querySelector(".banner.success span")?.textContent ?? null;
// An open dialog by its title (a role query would weigh every control of the screen behind it).
export const dialogNamed = (name: string) =>
  screen.getByText(name, { selector: "dialog[open] > .modal-header > h2" }).closest("dialog")!;
