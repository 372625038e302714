// Views that later work fills in. Each one says plainly that it is not built
// yet and takes the place (and the size) its real view will take.
import type { CSSProperties, ReactNode } from "react";
import { motion } from "motion/react";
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




export { NewTabPage } from "./dialogs/NewTabPage";

export function SettingsPage({ pageId }: { pageId: string }) {
  return <Unbuilt name="SettingsPage" page={pageId} className="absolute inset-0 z-10 bg-bg-sunken" />;
}

export function DownloadsPage() {
  return <Unbuilt name="DownloadsPage" className="absolute inset-0 z-10 bg-bg-sunken" />;
}

// Drawn only while their moment comes; until they are built they draw nothing.
export { ExtensionInstallDialog, ExtensionRemoveDialog } from "./dialogs/ExtensionDialogs";
export { ClearDataDialog } from "./dialogs/ClearDataDialog";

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

export { CommandPalette } from "./dialogs/CommandPalette";
export { WorkspaceForm } from "./dialogs/WorkspaceForm";
export { WelcomeDialog } from "./dialogs/WelcomeDialog";

