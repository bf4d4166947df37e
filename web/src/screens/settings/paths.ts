// Paths as the native side writes them, with the platform's own separator, shown unchanged.

// The folder "backups" beside the workspace database file: the path with its last component
// replaced. Either separator ends a component, so the rule holds on every platform.
export function backupFolderOf(databaseFile: string): string {
  const cut = Math.max(databaseFile.lastIndexOf("/"), databaseFile.lastIndexOf("\\"));
  return `${databaseFile.slice(0, cut + 1)}backups`;
}
