import { useState } from "react";
import { motion } from "motion/react";
import { ArrowRight, Download, Gauge, Layers, Loader2, ShieldCheck } from "lucide-react";
import { api, errorText, quietly } from "../../shellApi";
import { appIconFor } from "../../format";
import { Button } from "../../controls/controls";
import { activeWorkspace, setting, useShell } from "../../store/shellStore";
import { WindowControls } from "../chrome/TopChrome";
import { ProfileAvatar } from "./ProfileAvatar";
import { CheckMark, ErrorAlert } from "./parts";
import { profileSummary, profileTitle, useScannedProfiles } from "./profiles";

const FEATURES = [
  { icon: <Layers size={18} />, title: "Isolated workspaces", text: "Each workspace is its own browsing profile — separate cookies, logins, cache." },
  { icon: <ShieldCheck size={18} />, title: "Private by default", text: "Per-workspace data clear, optional proxy, sandboxed sessions." },
  { icon: <Gauge size={18} />, title: "Memory saver", text: "Idle tabs sleep automatically to keep RAM low even with many accounts." },
];

/** Imports each chosen profile in order; stops at the first failure and answers its text. */
export async function importChosen(profileDirs: readonly string[], workspaceId: string): Promise<string | null> {
  for (const dir of profileDirs) {
    try {
      await api().importProfile(dir, workspaceId, { bookmarks: true, history: true });
    } catch (e) {
      return errorText(e);
    }
  }
  return null;
}

export function WelcomeDialog({ onClose }: { onClose: () => void }) {
  const ws = useShell(activeWorkspace);
  const theme = useShell((s) => String(setting(s, "theme") ?? "dark"));
  const [list] = useScannedProfiles();
  const [step, setStep] = useState(0);
  const [chosen, setChosen] = useState<string[]>([]);
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState("");

  const finish = () => {
    quietly(api().updateSettings({ firstLaunchSeen: true }), "updateSettings");
    onClose();
  };
  const importAndFinish = async () => {
    if (!ws || importing) return;
    setImporting(true);
    setError("");
    const failure = await importChosen(chosen, ws.id);
    setImporting(false);
    if (failure === null) finish();
    else setError(failure);
  };

  return (
    <motion.div
      className="no-drag fixed inset-0 z-[75] flex items-center justify-center bg-black/55"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.15 }}
    >
      {/* The backdrop covers the top row, so the window's own buttons are drawn again where they sit:
          the window can still be closed, moved aside or enlarged before the welcome is done. */}
      <div className="absolute top-1 right-2">
        <WindowControls />
      </div>
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-label="Welcome to Tarnix Browser"
        className="w-[640px] max-w-[92vw] rounded-2xl bg-bg-panel p-6 text-fg shadow-panel"
        initial={{ scale: 0.97, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        exit={{ scale: 0.97, opacity: 0 }}
        transition={{ duration: 0.18 }}
      >
        <div className="flex items-center gap-3">
          <img src={appIconFor(theme)} alt="" width={36} height={36} draggable={false} />
          <div>
            <h2 className="text-[17px] font-semibold">Welcome to Tarnix Browser</h2>
            <p className="text-[12px] text-fg-dim">A private browser with separate workspaces for every part of your life.</p>
          </div>
        </div>
        {step === 0 ? (
          <>
            <div className="mt-5 grid grid-cols-3 gap-3">
              {FEATURES.map((f) => (
                <div key={f.title} className="rounded-xl border border-border/10 bg-bg-raised/40 p-3">
                  <div className="text-accent">{f.icon}</div>
                  <div className="mt-2 text-[13px] font-semibold">{f.title}</div>
                  <div className="mt-1 text-[11.5px] text-fg-dim">{f.text}</div>
                </div>
              ))}
            </div>
            <div className="mt-6 flex justify-end gap-2">
              <Button onClick={finish}>Skip</Button>
              <Button variant="primary" onClick={() => setStep(1)}>
                Continue <ArrowRight size={13} />
              </Button>
            </div>
          </>
        ) : (
          <>
            <h3 className="mt-5 flex items-center gap-1.5 text-[14px] font-semibold">
              <Download size={15} /> Import from another browser
            </h3>
            <p className="mt-1 text-[12px] text-fg-dim">
              Pick the profiles whose bookmarks and history you want in this workspace. Passwords and sign-ins can’t be copied.
            </p>
            <div className="mt-3 max-h-[260px] overflow-y-auto">
              {list === null ? (
                <div className="flex items-center gap-2 py-4 text-[12px] text-fg-mute">
                  <Loader2 size={14} className="animate-spin" /> Looking for installed browsers…
                </div>
              ) : list.length === 0 ? (
                <div className="py-4 text-[12px] text-fg-mute">No other browser found on this computer.</div>
              ) : (
                list.map((p) => {
                  const on = chosen.includes(p.profileDir);
                  const title = profileTitle(p);
                  return (
                    <button
                      key={p.profileDir}
                      type="button"
                      role="checkbox"
                      aria-checked={on}
                      onClick={() => setChosen(on ? chosen.filter((d) => d !== p.profileDir) : [...chosen, p.profileDir])}
                      className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-bg-raised"
                    >
                      <CheckMark on={on} />
                      <ProfileAvatar profile={p} size={28} />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-[12.5px]">
                          {title}
                          {title !== p.displayName ? <span className="text-fg-mute"> · {p.displayName}</span> : null}
                        </span>
                        <span className="block truncate text-[11px] text-fg-mute">{profileSummary(p)}</span>
                      </span>
                    </button>
                  );
                })
              )}
            </div>
            <ErrorAlert text={error} className="mt-2" />
            <div className="mt-5 flex justify-end gap-2">
              <Button disabled={importing} onClick={finish}>
                Skip
              </Button>
              <Button variant="primary" disabled={chosen.length === 0 || importing} onClick={() => void importAndFinish()}>
                {importing ? <Loader2 size={13} className="animate-spin" /> : <Download size={13} />} Import and finish
              </Button>
            </div>
          </>
        )}
      </motion.div>
    </motion.div>
  );
}
