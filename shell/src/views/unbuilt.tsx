// Views that later work fills in. Each one says plainly that it is not built
// yet and takes the place (and the size) its real view will take.
import type { CSSProperties, ReactNode } from "react";
import { cn } from "../controls/cn";

interface UnbuiltProps {
  name: string;
  className?: string;
  style?: CSSProperties;
  page?: string;
  children?: ReactNode;
}

function Unbuilt({ name, className, style, page, children }: UnbuiltProps) {
  return (
    <div data-unbuilt={name} data-page={page} style={style} className={cn("overflow-hidden text-[11px] text-fg-mute", className)}>
      <span className="sr-only">{name} is not built yet.</span>
      {children}
    </div>
  );
}

export { NewTabPage } from "./dialogs/NewTabPage";

export { SettingsPage } from "./settings/SettingsPage";
export { DownloadsPage } from "./library/DownloadsPage";

// The import list of the settings and workspaces pages, which other work fills in.
export function BrowserImport() {
  return <Unbuilt name="BrowserImport" className="py-3" />;
}

// Drawn only while their moment comes; until they are built they draw nothing.
export { ExtensionInstallDialog, ExtensionRemoveDialog } from "./dialogs/ExtensionDialogs";
export { ClearDataDialog } from "./dialogs/ClearDataDialog";

export { CommandPalette } from "./dialogs/CommandPalette";
export { WorkspaceForm } from "./dialogs/WorkspaceForm";
export { WelcomeDialog } from "./dialogs/WelcomeDialog";

