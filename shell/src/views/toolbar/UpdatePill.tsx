import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { api } from "../../shellApi";
import { Button } from "../../controls/controls";
import { setting, useShell } from "../../store/shellStore";
import { useUpdateState } from "../about/updateState";
import { anchorUnder, Popover, type Anchor } from "./Popover";

export const INSTALL_FAILED = "Couldn't start the update. Close the browser, open it again and retry.";

export function UpdatePill() {
  const [update] = useUpdateState();
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState("");
  const autoCheck = useShell((s) => setting(s, "updateAutoCheck") !== false);

  if (update?.status !== "ready") return null;
  const close = () => setAnchor(null);
  const restart = async () => {
    setInstalling(true);
    setError("");
    try {
      await api().installUpdate();
    } catch {
      setInstalling(false);
      setError(INSTALL_FAILED);
    }
  };
  return (
    <>
      <button
        type="button"
        data-update-pill
        title={`Tarnix Browser ${update.nextVersion ?? ""} is ready to install`}
        onClick={(e) => {
          if (anchor) return close();
          setError("");
          setAnchor(anchorUnder(e.currentTarget, 8));
        }}
        className="no-drag h-7 shrink-0 rounded-full bg-accent/15 px-3 text-[12px] font-semibold text-accent"
      >
        Update
      </button>
      {anchor ? (
        <Popover onClose={close} label="Update ready" glass closeOnResize style={{ ...anchor, width: 320 }} className="p-4">
          <div className="text-[14px] font-semibold">Update ready</div>
          <div className="mt-1 text-[12px] text-fg-dim">
            Version {update.nextVersion} (you have {update.currentVersion})
          </div>
          {update.releaseNotes ? (
            <div className="mt-2 max-h-[200px] overflow-y-auto text-[12px] whitespace-pre-wrap text-fg-dim">{update.releaseNotes}</div>
          ) : null}
          <p className="mt-2 text-[12px] text-fg-dim">
            Your tabs reopen after the restart.{autoCheck ? " If you wait, the update installs when you close the browser." : ""}
          </p>
          {error ? <p className="mt-2 text-[12px] text-danger">{error}</p> : null}
          <div className="mt-3 flex justify-end gap-2">
            <Button size="sm" onClick={close}>
              Later
            </Button>
            <Button size="sm" variant="primary" disabled={installing} onClick={() => void restart()}>
              {installing ? <RefreshCw size={12} className="animate-spin" /> : null}
              {installing ? "Restarting…" : "Restart now"}
            </Button>
          </div>
        </Popover>
      ) : null}
    </>
  );
}
