import { AlertTriangle, Download, RefreshCw } from "lucide-react";
import { cn } from "../../controls/cn";
import { Button } from "../../controls/controls";
import { formatUpdateSpeed, formatUpdateTime, useUpdateState, type UpdateState } from "./updateState";

const ERROR_CHARS = 100;

function statusLine(s: UpdateState) {
  switch (s.status) {
    case "idle":
      return s.lastCheckedAt ? `Last checked ${formatUpdateTime(s.lastCheckedAt)}` : "No check run yet — click below to check";
    case "checking":
      return (
        <>
          <RefreshCw size={12} className="inline animate-spin" /> Checking for updates…
        </>
      );
    case "available":
      return <span className="text-accent">Version {s.nextVersion} found — downloading…</span>;
    case "downloading":
      return (
        <span className="text-accent">
          <Download size={12} className="inline" /> Downloading {s.nextVersion} — {Math.round(s.percent ?? 0)}% (
          {formatUpdateSpeed(s.bytesPerSecond ?? 0)})
        </span>
      );
    case "ready":
      return <span className="text-success">Version {s.nextVersion} ready — restart to install</span>;
    case "not-available":
      return `You're up to date — checked ${s.lastCheckedAt ? formatUpdateTime(s.lastCheckedAt) : ""}`.trimEnd();
    case "error":
      return (
        <span className="text-amber-400">
          <AlertTriangle size={12} className="inline" /> {(s.message ?? "").slice(0, ERROR_CHARS)}
        </span>
      );
  }
}

export function UpdateStatus({ state, onCheck, onInstall }: { state: UpdateState; onCheck: () => void; onInstall: () => void }) {
  const s = state.status;
  const label =
    s === "checking" ? "Checking…"
    : s === "available" ? "Downloading…"
    : s === "downloading" ? `${Math.round(state.percent ?? 0)}%`
    : s === "ready" ? "Restart now"
    : "Check for updates";
  const disabled = s === "checking" || s === "downloading";
  return (
    <div className="flex items-center gap-3" data-update-status={s}>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2 text-[13px] font-medium">
          {state.currentVersion}
          <span aria-label="Beta" className="rounded bg-black px-1.5 py-px text-[9.5px] font-bold tracking-wider text-white">
            BETA
          </span>
        </div>
        <div className="truncate text-[11.5px] text-fg-dim">{statusLine(state)}</div>
      </div>
      <Button
        size="sm"
        variant={s === "ready" ? "primary" : "subtle"}
        disabled={disabled}
        onClick={s === "ready" ? onInstall : onCheck}
      >
        <RefreshCw size={13} className={cn(s === "checking" && "animate-spin")} /> {label}
      </Button>
    </div>
  );
}

export function UpdateSection() {
  const [state, setState] = useUpdateState();
  if (!state) return null;
  const check = () =>
    void window.api.checkForUpdates().then(
      (s) => s && setState(s as never),
      // The native side reports a failed check through the state as well.
      () => undefined,
    );
  // "No update is ready." needs no words here: the button only shows with one.
  const install = () => void window.api.installUpdate().catch(() => undefined);
  return <UpdateStatus state={state} onCheck={check} onInstall={install} />;
}
