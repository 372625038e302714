import { useState } from "react";
import { Check, Loader2, Plus, RefreshCw } from "lucide-react";
import { api, errorText } from "../../shellApi";
import { Button, EmptyState, IconButton } from "../../controls/controls";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { ProfileAvatar } from "./ProfileAvatar";
import { CheckMark, ErrorAlert } from "./parts";
import { browserColor, profileSummary, profileTitle, profileWorkspaceSeed, useScannedProfiles, type ImportableProfile } from "./profiles";

export interface ImportOptions {
  bookmarks: boolean;
  history: boolean;
}

/** Whether a profile has anything of the chosen kinds. */
export const importable = (p: ImportableProfile, o: ImportOptions) => (o.bookmarks && p.bookmarkCount > 0) || (o.history && p.hasHistory);

/** Profiles grouped by browser name, in the order each name first occurs. */
export function groupByBrowser(list: readonly ImportableProfile[]): ImportableProfile[][] {
  const groups = new Map<string, ImportableProfile[]>();
  for (const p of list) {
    const g = groups.get(p.displayName);
    if (g) g.push(p);
    else groups.set(p.displayName, [p]);
  }
  return [...groups.values()];
}

function Chip({ label, on, onClick }: { label: string; on: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={on}
      onClick={onClick}
      className="flex h-7 items-center gap-1.5 rounded-full border border-border/10 px-3 text-[12px] hover:bg-bg-raised"
    >
      <CheckMark on={on} round />
      {label}
    </button>
  );
}

export function BrowserImport() {
  const ws = useShell(activeWorkspace);
  const [list, rescan] = useScannedProfiles();
  const [options, setOptions] = useState<ImportOptions>({ bookmarks: true, history: true });
  const [running, setRunning] = useState<string | null>(null);
  const [done, setDone] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState("");

  const start = async (p: ImportableProfile, mode: "new" | "here") => {
    if (running || !ws) return;
    const wsId = ws.id;
    setRunning(`${p.profileDir}|${mode}`);
    setError("");
    try {
      const target = mode === "here" ? wsId : await profileWorkspaceSeed(p);
      await api().importProfile(p.profileDir, target, options);
      if (mode === "here") setDone((d) => new Set(d).add(`${wsId}|${p.profileDir}`));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(null);
    }
  };

  return (
    <div className="flex flex-col gap-3" data-browser-import>
      <div className="flex items-center gap-2">
        <Chip label="Bookmarks" on={options.bookmarks} onClick={() => setOptions({ ...options, bookmarks: !options.bookmarks })} />
        <Chip label="History" on={options.history} onClick={() => setOptions({ ...options, history: !options.history })} />
        <span className="flex-1" />
        <IconButton tooltip="Look again" disabled={list === null || running !== null} onClick={rescan}>
          <RefreshCw size={14} className={list === null ? "animate-spin" : undefined} />
        </IconButton>
      </div>
      <ErrorAlert text={error} />
      {list && list.length === 0 ? (
        <EmptyState icon={null} title="No other browser found" hint="Chrome, Edge, Brave, Vivaldi, Opera and Chromium can be imported from." />
      ) : null}
      {list && list.length > 0 ? (
        <>
          {groupByBrowser(list).map((group) => (
            <div key={group[0]!.displayName} className="rounded-xl border border-border/10 bg-bg-raised/40 p-3">
              <div className="mb-2 flex items-center gap-2 text-[12.5px] font-semibold">
                <span className="h-2 w-2 rounded-full" style={{ background: browserColor(group[0]!) }} />
                {group[0]!.displayName}
              </div>
              {group.map((p) => {
                const disabled = !importable(p, options) || running !== null;
                const imported = !!ws && done.has(`${ws.id}|${p.profileDir}`);
                return (
                  <div key={p.profileDir} data-profile={p.profileName} className="flex items-center gap-3 py-1.5">
                    <ProfileAvatar profile={p} />
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-[12.5px]">{profileTitle(p)}</div>
                      {p.accountEmail ? <div className="truncate text-[11px] text-fg-mute">{p.accountEmail}</div> : null}
                      <div className="truncate text-[11px] text-fg-mute">{profileSummary(p)}</div>
                    </div>
                    <Button size="sm" disabled={disabled} title="Make a new workspace with this profile's name and picture" onClick={() => void start(p, "new")}>
                      {running === `${p.profileDir}|new` ? <Loader2 size={12} className="animate-spin" /> : <Plus size={12} />}
                      New workspace
                    </Button>
                    <Button size="sm" variant="primary" disabled={disabled} title={ws ? `Import into ${ws.name}` : undefined} onClick={() => void start(p, "here")}>
                      {running === `${p.profileDir}|here` ? <Loader2 size={12} className="animate-spin" /> : imported ? <Check size={12} /> : null}
                      {imported ? "Imported" : "Import here"}
                    </Button>
                  </div>
                );
              })}
            </div>
          ))}
          <p className="text-[11.5px] text-fg-mute">
            “Import here” adds to {ws ? `“${ws.name}”` : "this workspace"}; pages that are already there are not added twice. Nothing changes in the other
            browser. Saved passwords and sign-ins can’t be copied, as each browser locks them to itself, so sign in to your websites once here.
          </p>
        </>
      ) : null}
    </div>
  );
}
