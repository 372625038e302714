// Views that later work fills in. Each one says plainly that it is not built
// yet and takes the place (and the size) its real view will take.
import type { CSSProperties, ReactNode } from "react";
import { motion } from "motion/react";
import newTabLogo from "../assets/newtab-logo.png";
import { useShell } from "../store/shellStore";
import { Button } from "../controls/controls";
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




export function NewTabPage() {
  return (
    <Unbuilt name="NewTabPage" className="absolute inset-0 flex items-center justify-center bg-bg-sunken">
      <img src={newTabLogo} alt="" width={96} height={96} draggable={false} {...{ elementtiming: "newtab" }} />
    </Unbuilt>
  );
}

export { SettingsPage } from "./settings/SettingsPage";
export { DownloadsPage } from "./library/DownloadsPage";

// The import list of the settings and workspaces pages, which other work fills in.
export function BrowserImport() {
  return <Unbuilt name="BrowserImport" className="py-3" />;
}

// Drawn only while their moment comes; until they are built they draw nothing.
export function ExtensionInstallDialog() {
  return null;
}
export function ExtensionRemoveDialog() {
  return null;
}
export function ClearDataDialog() {
  return null;
}

function DialogShell({ name, onClose }: { name: string; onClose?: () => void }) {
  return (
    <motion.div
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.15 }}
      className="fixed inset-0 z-[60] flex items-start justify-center pt-24"
    >
      <Unbuilt name={name} className="flex w-[480px] items-center justify-between rounded-2xl bg-bg-panel p-4 shadow-panel">
        <span aria-hidden="true">{name}</span>
        {onClose ? (
          <Button size="sm" onClick={onClose}>
            Close
          </Button>
        ) : null}
      </Unbuilt>
    </motion.div>
  );
}

export function CommandPalette() {
  const close = useShell((s) => s.setShowCommandPalette);
  return <DialogShell name="CommandPalette" onClose={() => close(false)} />;
}

export function WorkspaceForm({ mode }: { mode: "create" | "edit"; workspace?: unknown }) {
  const close = useShell((s) => s.setShowWorkspaceForm);
  return <DialogShell name={`WorkspaceForm (${mode})`} onClose={() => close(null)} />;
}

export function WelcomeDialog({ onClose }: { onClose: () => void }) {
  return <DialogShell name="WelcomeDialog" onClose={onClose} />;
}

