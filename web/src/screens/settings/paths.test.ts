import { describe, expect, it } from "vitest";
import { backupFolderOf } from "./paths";

describe("the backup folder beside the database file", () => {
  it.each([
    ["/home/sam/.local/share/Quorvale/Schedule/profiles/p1/workspace.sqlite", "/home/sam/.local/share/Quorvale/Schedule/profiles/p1/backups"],
    ["C:\\Users\\sam\\AppData\\Local\\Quorvale/Schedule\\profiles\\p1\\workspace.sqlite", "C:\\Users\\sam\\AppData\\Local\\Quorvale/Schedule\\profiles\\p1\\backups"],
    ["/odd\\name/profiles/p1/workspace.sqlite", "/odd\\name/profiles/p1/backups"],
    ["workspace.sqlite", "backups"],
  ])("%s → %s", (file, folder) => {
    expect(backupFolderOf(file)).toBe(folder);
  });
});
