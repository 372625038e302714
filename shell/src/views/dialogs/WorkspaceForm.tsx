import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyEvent, type ReactNode } from "react";
import { motion } from "motion/react";
import { Beaker, Briefcase, ChevronDown, Code, Globe, Heart, Mail, Music, ShoppingBag, User, Zap } from "lucide-react";
import type { Workspace } from "../../bridge/types";
import { api, errorText } from "../../shellApi";
import { useGlass } from "../../layout/glass";
import { Button, Input, Select } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { ColorSwatches } from "../../controls/ColorSwatches";
import { shellStore, WORKSPACE_COLORS } from "../../store/shellStore";
import { ProfileAvatar } from "./ProfileAvatar";
import { SuggestField } from "./SuggestField";
import { ErrorAlert } from "./parts";
import { profileSummary, profileTitle, profileWorkspaceSeed, type ImportableProfile } from "./profiles";
import {
  CHECK_REFUSED,
  checkMessage,
  createRecord,
  editPatch,
  initialFields,
  knownTimezones,
  parseProxyLine,
  portText,
  PROXY_PROTOCOLS,
  proxyCheckRequest,
  timezoneSuggestions,
  WORKSPACE_ICONS,
  WORKSPACE_LOCALES,
  type FormFields,
} from "./workspaceFormModel";

const ICONS: Record<string, ReactNode> = {
  briefcase: <Briefcase size={15} />,
  user: <User size={15} />,
  mail: <Mail size={15} />,
  globe: <Globe size={15} />,
  heart: <Heart size={15} />,
  code: <Code size={15} />,
  beaker: <Beaker size={15} />,
  zap: <Zap size={15} />,
  shopping: <ShoppingBag size={15} />,
  music: <Music size={15} />,
};

const Label = ({ children }: { children: ReactNode }) => (
  <div className="mb-1.5 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{children}</div>
);

function Check_({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-[12.5px]">
      <input type="checkbox" checked={on} onChange={(e) => onChange(e.target.checked)} className="accent-[var(--accent)]" />
      {label}
    </label>
  );
}

function ImportPicker({
  profiles,
  chosen,
  onChoose,
}: {
  profiles: ImportableProfile[];
  chosen: ImportableProfile | null;
  onChoose: (p: ImportableProfile | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const pick = (p: ImportableProfile | null) => {
    onChoose(p);
    setOpen(false);
    toggle.current?.focus();
  };
  const options = () => [...(list.current?.querySelectorAll<HTMLElement>("[role=option]") ?? [])];
  // The chosen option takes the focus when the list opens; arrows walk it, Enter or Space picks.
  useEffect(() => {
    if (open) (options().find((o) => o.getAttribute("aria-selected") === "true") ?? options()[0])?.focus();
  }, [open]);
  const onListKey = (e: ReactKeyEvent) => {
    const all = options();
    const at = all.indexOf(document.activeElement as HTMLElement);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      all[Math.min(all.length - 1, Math.max(0, at + (e.key === "ArrowDown" ? 1 : -1)))]?.focus();
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      if (at >= 0) pick(at === 0 ? null : (profiles[at - 1] ?? null));
    } else if (e.key === "Escape") {
      // Closes the list, not the form.
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      setOpen(false);
      toggle.current?.focus();
    }
  };
  return (
    <div className="relative">
      <Label>Import bookmarks and history (optional)</Label>
      <button
        ref={toggle}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex h-10 w-full items-center gap-2 rounded-md border border-border/10 bg-bg-sunken/70 px-3 text-left text-[12.5px]"
      >
        {chosen ? (
          <>
            <ProfileAvatar profile={chosen} size={24} />
            <span className="min-w-0 flex-1 truncate">
              {profileTitle(chosen)}
              {profileTitle(chosen) !== chosen.displayName ? <span className="text-fg-mute"> · {chosen.displayName}</span> : null}
              {chosen.accountEmail ? <span className="text-fg-mute"> {chosen.accountEmail}</span> : null}
            </span>
          </>
        ) : (
          <span className="flex-1 text-fg-mute">From another browser…</span>
        )}
        <ChevronDown size={14} className="text-fg-mute" />
      </button>
      {open ? (
        <div ref={list} role="listbox" aria-label="Import from" onKeyDown={onListKey} className="absolute inset-x-0 top-full z-10 mt-1 max-h-[192px] overflow-y-auto rounded-md bg-bg-panel p-1 shadow-panel">
          <div role="option" tabIndex={-1} aria-selected={!chosen} onClick={() => pick(null)} className={cn("cursor-pointer rounded px-2 py-1.5 text-[12.5px] hover:bg-bg-raised", !chosen && "bg-bg-raised")}>
            None
          </div>
          {profiles.map((p) => (
            <div
              key={p.profileDir}
              role="option"
              tabIndex={-1}
              aria-selected={chosen?.profileDir === p.profileDir}
              onClick={() => pick(p)}
              className={cn("flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 hover:bg-bg-raised", chosen?.profileDir === p.profileDir && "bg-bg-raised")}
            >
              <ProfileAvatar profile={p} size={28} />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-[12.5px]">{profileTitle(p)}</span>
                <span className="block truncate text-[11px] text-fg-mute">
                  {p.displayName} · {profileSummary(p)}
                </span>
              </span>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function WorkspaceForm({ mode, workspace }: { mode: "create" | "edit"; workspace?: Workspace }) {
  const creating = mode === "create";
  const [f, setF] = useState<FormFields>(() => initialFields(workspace));
  const [checkText, setCheckText] = useState("");
  const [checking, setChecking] = useState(false);
  const [profiles, setProfiles] = useState<ImportableProfile[]>([]);
  const [chosen, setChosen] = useState<ImportableProfile | null>(null);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  // While a save runs no Escape may close the form (the global one included), so a refusal
  // still finds the typed details to show itself beside.
  useEffect(() => {
    if (!saving) return;
    const hold = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", hold, true);
    return () => window.removeEventListener("keydown", hold, true);
  }, [saving]);
  const guard = useRef(false);
  const nameField = useRef<HTMLInputElement>(null);
  const glassOn = useGlass((g) => g.on);
  const zones = useMemo(() => knownTimezones(), []);
  const set = (patch: Partial<FormFields>) => setF((old) => ({ ...old, ...patch }));

  useEffect(() => {
    nameField.current?.focus();
    if (!creating) return;
    let alive = true;
    api()
      .scanProfiles()
      .then(
        (list) => alive && Array.isArray(list) && setProfiles(list as ImportableProfile[]),
        () => undefined,
      );
    return () => {
      alive = false;
    };
  }, [creating]);

  const close = () => shellStore.getState().setShowWorkspaceForm(null);

  const save = async () => {
    if (guard.current || !f.name.trim()) return;
    guard.current = true;
    setSaving(true);
    setError("");
    const a = api();
    try {
      if (!creating && workspace) {
        await a.updateWorkspace(workspace.id, editPatch(f));
      } else if (chosen) {
        const seed = await profileWorkspaceSeed(chosen);
        await a.importProfile(chosen.profileDir, createRecord(f, seed.avatar), { bookmarks: true, history: !f.incognito });
      } else {
        await a.createWorkspace(createRecord(f));
      }
      close();
    } catch (e) {
      setError(errorText(e));
      guard.current = false;
      setSaving(false);
    }
  };

  const check = async () => {
    const request = proxyCheckRequest(f);
    if (!request) {
      setCheckText(CHECK_REFUSED);
      return;
    }
    setChecking(true);
    setCheckText("");
    try {
      const answer = (await api().checkProxy(request)) as { ok?: unknown; message?: unknown; timezone?: unknown };
      setCheckText(checkMessage(answer ?? {}, f.timezone));
    } catch (e) {
      console.debug("checkProxy was refused:", errorText(e));
    } finally {
      setChecking(false);
    }
  };

  return (
    <motion.div
      className="no-drag fixed inset-0 z-[70] flex items-center justify-center bg-black/20"
      initial={{ opacity: 0 }}
      animate={{ opacity: glassOn ? 1 : 0 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.12 }}
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-label={creating ? "New Workspace" : "Edit Workspace"}
        className="glass max-h-[92vh] w-[420px] max-w-[92vw] overflow-y-auto rounded-2xl p-5 text-fg shadow-panel"
        initial={{ scale: 0.96 }}
        animate={{ scale: glassOn ? 1 : 0.96 }}
        exit={{ scale: 0.96 }}
        transition={{ duration: 0.15 }}
      >
        <h2 className="text-[16px] font-semibold">{creating ? "New Workspace" : "Edit Workspace"}</h2>
        <p className="mt-1 text-[12px] text-fg-dim">Each workspace is an isolated Chromium profile — separate cookies, logins, cache, and extensions.</p>

        <div className="mt-4 flex flex-col gap-4">
          {creating && profiles.length > 0 ? (
            <ImportPicker
              profiles={profiles}
              chosen={chosen}
              onChoose={(p) => {
                setChosen(p);
                if (p && !f.name.trim()) set({ name: profileTitle(p) });
              }}
            />
          ) : null}
          <div>
            <Label>Name</Label>
            <Input
              ref={nameField}
              aria-label="Name"
              value={f.name}
              placeholder="e.g. Work, Personal, Client X"
              onChange={(e) => set({ name: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void save();
                } else if (e.key === "Escape" && !saving) {
                  e.preventDefault();
                  close();
                }
              }}
            />
          </div>
          <div>
            <Label>Color</Label>
            <ColorSwatches
              colors={WORKSPACE_COLORS}
              value={f.color}
              onChange={(c) => set({ color: c })}
              className="flex flex-wrap gap-2"
              swatchClass={() => "flex h-6 w-6 items-center justify-center rounded-full"}
              mark={<span className="h-2 w-2 rounded-full bg-white" />}
            />
          </div>
          <div>
            <Label>Icon</Label>
            <div className="flex gap-1.5">
              {WORKSPACE_ICONS.map((name) => (
                <button
                  key={name}
                  type="button"
                  title={name}
                  aria-label={name}
                  aria-pressed={f.icon === name}
                  onClick={() => set({ icon: name })}
                  className={cn("flex h-8 w-8 items-center justify-center rounded-lg", f.icon === name ? "bg-accent text-accent-fg" : "bg-bg-raised text-fg-dim hover:text-fg")}
                >
                  {ICONS[name]}
                </button>
              ))}
            </div>
          </div>
          <div>
            <Label>Proxy (optional)</Label>
            <div className="flex flex-col gap-2">
              <div className="flex gap-2">
                <Select aria-label="Proxy protocol" value={f.protocol} onChange={(e) => set({ protocol: e.target.value })}>
                  {PROXY_PROTOCOLS.map((p) => (
                    <option key={p.value} value={p.value}>
                      {p.label}
                    </option>
                  ))}
                </Select>
                <Input
                  aria-label="Proxy host"
                  value={f.host}
                  placeholder="paste full proxy or enter host"
                  onChange={(e) => set({ host: e.target.value })}
                  onPaste={(e) => {
                    const parsed = parseProxyLine(e.clipboardData.getData("text/plain"), f.protocol);
                    if (!parsed) return;
                    e.preventDefault();
                    set({ ...parsed, port: portText(parsed.port) });
                  }}
                />
                <Input aria-label="Proxy port" className="w-20" value={f.port} placeholder="port" onChange={(e) => set({ port: portText(e.target.value) })} />
              </div>
              <div className="flex gap-2">
                <Input aria-label="Proxy username" value={f.username} placeholder="username (optional)" onChange={(e) => set({ username: e.target.value })} />
                <Input aria-label="Proxy password" type="password" value={f.password} placeholder="password" onChange={(e) => set({ password: e.target.value })} />
              </div>
              <Button disabled={checking} onClick={() => void check()} className="w-full">
                {checking ? "Checking…" : "Check Proxy"}
              </Button>
              {checkText ? <p className="text-[12px] text-fg-dim" data-proxy-check>{checkText}</p> : null}
              <p className="text-[11px] text-fg-mute">Leave host blank for direct connection.</p>
            </div>
          </div>
          <div>
            <Label>Timezone &amp; language</Label>
            <div className="flex gap-2">
              <SuggestField
                listId="workspace-timezone-list"
                label="Timezone"
                value={f.timezone}
                placeholder="Timezone: automatic"
                title="Timezone pages see, e.g. America/New_York. Empty: the proxy's, or this computer's."
                suggest={(typed) => timezoneSuggestions(zones, typed)}
                onChange={(timezone) => set({ timezone })}
              />
              <SuggestField
                listId="workspace-locale-list"
                label="Language"
                value={f.locale}
                placeholder="Language: automatic"
                title="Language pages see, e.g. en-US or de-DE. Empty: this computer's."
                suggest={(typed) => WORKSPACE_LOCALES.filter((l) => l.toLowerCase().includes(typed.toLowerCase()))}
                onChange={(locale) => set({ locale })}
              />
            </div>
            <p className="mt-1.5 text-[11px] text-fg-mute">Leave empty to match the proxy, or this computer without one.</p>
          </div>
          <div>
            <Label>Privacy &amp; fingerprint</Label>
            <div className="flex flex-col gap-1.5">
              {creating ? <Check_ label="Incognito workspace (data discarded when deleted)" on={f.incognito} onChange={(incognito) => set({ incognito })} /> : null}
              <Check_ label="Block WebRTC IP leaks" on={f.blockWebRTC} onChange={(blockWebRTC) => set({ blockWebRTC })} />
              <Check_ label="Canvas fingerprint noise (consistent per workspace)" on={f.canvasNoise} onChange={(canvasNoise) => set({ canvasNoise })} />
            </div>
          </div>
          <ErrorAlert text={error} />
        </div>
        <div className="mt-5 flex justify-end gap-2">
          <Button disabled={saving} onClick={() => !saving && close()}>
            Cancel
          </Button>
          <Button variant="primary" disabled={!f.name.trim() || saving} onClick={() => void save()}>
            {creating ? (saving ? "Creating..." : "Create workspace") : saving ? "Saving..." : "Save"}
          </Button>
        </div>
      </motion.div>
    </motion.div>
  );
}
