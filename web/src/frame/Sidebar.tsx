// The frame's left column: brand, the workspace's name, the tabs and the note that data stay local.

import { AppLogo } from "../shared/blocks";
import { TABS, type Tab } from "../screens/screenProps";

const TAB_ICONS: Record<Tab, string> = {
  Schedule: "▦",
  Employees: "♙",
  Shifts: "▤",
  Reports: "▥",
  Settings: "⚙",
};

export function Sidebar({
  companyName,
  tab,
  onSelect,
}: {
  companyName: string;
  tab: Tab;
  onSelect: (tab: Tab) => void;
}) {
  return (
    <aside className="sidebar">
      <div className="brand">
        <AppLogo small />
        <div>
          <strong>Quorvale</strong>
          <span className="brand-sub">Schedule</span>
        </div>
      </div>
      <div className="sidebar-workspace">
        <span className="sidebar-caption">WORKSPACE</span>
        <strong>{companyName}</strong>
        <span className="stored-locally">
          <span className="dot" aria-hidden="true" />
          Stored locally
        </span>
      </div>
      <nav aria-label="Main navigation">
        {TABS.map((name) => (
          <button
            key={name}
            type="button"
            className={name === tab ? "nav active" : "nav"}
            aria-current={name === tab ? "page" : undefined}
            onClick={() => onSelect(name)}
          >
            <span className="nav-icon" aria-hidden="true">
              {TAB_ICONS[name]}
            </span>
            {name}
          </button>
        ))}
      </nav>
      <div className="local-note">
        <span className="sidebar-caption">MANAGER WORKSPACE</span>
        <p>
          Stored locally on this PC.
          <br />
          No schedule synchronization.
        </p>
      </div>
    </aside>
  );
}
