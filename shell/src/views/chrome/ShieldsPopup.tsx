import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import {
  Ban,
  ChevronDown,
  Cookie,
  ExternalLink,
  Fingerprint,
  Lock,
  Play,
  Shield,
  SquareArrowOutUpRight,
  Trash2,
  Video,
  X,
  Code,
  Eraser,
} from "lucide-react";
import type { ShieldStats } from "../../bridge/types";
import { api, errorText } from "../../shellApi";
import { measureContentSoon } from "../../layout/contentArea";
import { IconButton, ToggleSwitch } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { activeTab, activeWorkspace, blockedCount, useShell, ZERO_SHIELD_STATS } from "../../store/shellStore";
import { siteKeys } from "../dialogs/newTabModel";
import { nextPermissionState, PERMISSIONS, permissionState } from "./shieldsModel";
import { useAdblockBundled } from "./adblockPresence";

interface Rules {
  effective: Record<string, unknown>;
  siteOverride: Record<string, unknown> | null;
}

interface Cookie {
  name: string;
  domain: string;
  [key: string]: unknown;
}

const LEVELS = [
  { id: "off", label: "Off" },
  { id: "standard", label: "Standard" },
  { id: "strict", label: "Strict" },
] as const;

function Tile({ label, value, dim, title }: { label: string; value: ReactNode; dim: boolean; title?: string }) {
  return (
    <div className="rounded-lg bg-bg-sunken/60 px-2 py-1.5 text-center" title={title} data-shield-tile={label}>
      <div className={cn("text-[15px] font-semibold tabular-nums", dim ? "text-fg-mute" : "text-fg")}>{value}</div>
      <div className="text-[10.5px] text-fg-mute">{label}</div>
    </div>
  );
}

export interface ShieldsPopupProps {
  open: boolean;
  onClose: () => void;
  anchor: { left: number; top: number } | null;
}

export function ShieldsPopup({ open, onClose, anchor }: ShieldsPopupProps) {
  const ws = useShell(activeWorkspace);
  const url = useShell((s) => activeTab(s)?.url);
  const keys = siteKeys(url);
  const wsId = ws?.id ?? null;
  const [rules, setRules] = useState<Rules | null>(null);
  const [stats, setStats] = useState<ShieldStats>(ZERO_SHIELD_STATS);
  const [cookies, setCookies] = useState<Cookie[]>([]);
  const [loading, setLoading] = useState(false);
  const [fallback, setFallback] = useState(false);
  const [busy, setBusy] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [notice, setNotice] = useState("");
  const [round, setRound] = useState(0);
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const site = keys?.site ?? "";
  const statsKey = keys?.stats ?? "";
  const host = keys?.cookieHost ?? "";
  const reload = () => setRound((r) => r + 1);

  // A new site or workspace waits for its own rules.
  useEffect(() => {
    setRules(null);
  }, [site, wsId]);

  useEffect(() => {
    if (!open) {
      setRules(null);
      setAdvanced(false);
      return;
    }
    if (!wsId || !keys) {
      closeRef.current();
      return;
    }
    let alive = true;
    setLoading(true);
    const a = api();
    Promise.all([
      a.getShieldRules(wsId, site),
      a.getShieldStats(wsId, statsKey),
      host ? a.listCookies(wsId, host) : Promise.resolve([]),
    ]).then(
      ([r, st, list]) => {
        if (!alive) return;
        const answer = r as { effective?: Record<string, unknown>; siteOverride?: Record<string, unknown> | null };
        setRules({ effective: answer.effective ?? {}, siteOverride: answer.siteOverride ?? null });
        setStats({ ...ZERO_SHIELD_STATS, ...(st as ShieldStats) });
        setCookies(Array.isArray(list) ? (list as Cookie[]) : []);
        setLoading(false);
      },
      (e: unknown) => {
        if (!alive) return;
        console.error("[shields] failed to load site rules", errorText(e));
        setLoading(false);
      },
    );
    return () => {
      alive = false;
    };
  }, [open, wsId, site, statsKey, host, round]);

  // Without the ad-block extension the row says so instead of promising a popup that cannot open.
  const adblockBundled = useAdblockBundled(wsId, open);

  useEffect(() => {
    if (!open) return;
    setFallback(false);
    const timer = setTimeout(() => setFallback(true), 350);
    return () => clearTimeout(timer);
  }, [open, site, wsId]);

  useEffect(() => {
    if (!open || !wsId) return;
    return api().onShieldStats((p) => {
      const e = p as { workspaceId?: string; origin?: string; stats?: ShieldStats };
      if (e.workspaceId === wsId && e.origin === statsKey && e.stats) setStats({ ...ZERO_SHIELD_STATS, ...e.stats });
    });
  }, [open, wsId, statsKey]);

  // Presses outside the panel and the address-bar button close it, from 50 ms after opening.
  useEffect(() => {
    if (!open) return;
    let armed = false;
    const timer = setTimeout(() => (armed = true), 50);
    const onDown = (e: MouseEvent) => {
      const t = e.target as Element | null;
      if (!armed || !t?.closest || t.closest("[data-site-controls]") || t.closest("[data-site-info]")) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && closeRef.current();
    document.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  // The native view leaves the panel uncovered whenever it changes size.
  useLayoutEffect(() => {
    if (!open || !panel.current || typeof ResizeObserver === "undefined") return;
    measureContentSoon();
    const watch = new ResizeObserver(() => measureContentSoon());
    watch.observe(panel.current);
    return () => watch.disconnect();
  }, [open]);

  if (!open || !wsId || !keys) return null;
  const a = api();
  const eff = rules?.effective ?? {};
  const overridden = (key: string) => !!rules?.siteOverride && key in rules.siteOverride;
  const scriptsOff = eff.blockScripts === true;
  const total = blockedCount(stats, scriptsOff);
  const write = (key: string, value: unknown) => {
    a.setSiteShieldRules(wsId, site, { [key]: value }).then(reload, () => undefined);
  };
  const perms = ws?.sitePermissions;
  const entry = Array.isArray(perms) ? (perms as { origin: string; allow: string[]; deny: string[] }[]).find((p) => p.origin === site) : undefined;

  const switchRow = (key: string, icon: ReactNode, label: string, hint: string) => (
    <div key={key} className="flex items-center gap-2.5 py-1.5" data-shield-switch={key}>
      <span className="text-fg-dim">{icon}</span>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5 text-[12.5px]">
          {label}
          {overridden(key) ? <span className="rounded bg-accent/15 px-1 text-[10px] text-accent">site</span> : null}
        </div>
        <div className="truncate text-[11px] text-fg-mute">{hint}</div>
      </div>
      <ToggleSwitch on={eff[key] === true} label={label} onChange={(on) => write(key, on)} />
    </div>
  );

  const style = anchor ? { left: anchor.left, top: anchor.top } : { right: 8, top: 88 };
  const fingerprint = typeof eff.fingerprint === "string" ? eff.fingerprint : "standard";

  return createPortal(
    <>
      <div
        className="fixed inset-0 z-[9000]"
        onMouseDown={(e) => {
          if (e.button === 0) closeRef.current();
        }}
      />
      <div
        ref={panel}
        data-site-controls
        role="dialog"
        aria-label="Site shields"
        className="glass no-drag fixed z-[9001] max-h-[560px] w-[340px] overflow-y-auto rounded-xl p-3 text-fg shadow-[0_8px_32px_rgba(0,0,0,0.5)]"
        style={style}
      >
        {!rules ? (
          fallback ? (
            <div className="rounded-lg bg-bg-sunken/60 p-4 text-center text-[12px] text-fg-mute">
              {loading ? "Loading shields…" : "Unable to load shields for this page."}
            </div>
          ) : null
        ) : (
          <>
            <div className="flex items-center gap-2.5">
              <span className={cn("flex h-8 w-8 items-center justify-center rounded-full", total > 0 ? "bg-accent text-accent-fg" : "bg-bg-raised text-fg-dim")}>
                <Shield size={15} />
              </span>
              <div className="min-w-0 flex-1">
                <div className="truncate text-[13px] font-semibold">{host}</div>
                <div className="text-[11px] text-fg-mute">Shields {eff.shieldsDown === true ? "down" : "up"}</div>
              </div>
              <IconButton tooltip="Close" onClick={() => closeRef.current()}>
                <X size={14} />
              </IconButton>
            </div>

            <div className="mt-3 rounded-lg bg-bg-raised/60 p-2.5">
              <div className="flex items-baseline justify-between">
                <span className="text-[12px] text-fg-dim">Blocked on this page</span>
                <span className="text-[18px] font-semibold tabular-nums" data-shield-total>
                  {total}
                </span>
              </div>
              <div className="mt-2 grid grid-cols-4 gap-1.5">
                <Tile label="Videos" value={stats.videosBlocked} dim={stats.videosBlocked === 0} />
                <Tile
                  label="3rd-party cookies"
                  value={stats.thirdPartyCookiesBlocked}
                  dim={stats.thirdPartyCookiesBlocked === 0 && eff.blockThirdPartyCookies !== true}
                />
                {scriptsOff ? (
                  <Tile label="Scripts" value={<span className="text-[11px] text-accent">Disabled</span>} dim={false} title="JavaScript disabled for this site" />
                ) : (
                  <Tile label="Scripts" value={stats.scriptsBlocked} dim={stats.scriptsBlocked === 0} title="Enable in Advanced" />
                )}
                <Tile label="HTTPS upgrades" value={stats.httpsUpgrades} dim={stats.httpsUpgrades === 0 && eff.httpsUpgrade !== true} />
              </div>
            </div>

            <div className="mt-3 flex items-center justify-between">
              <span className="text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Shields</span>
              {rules.siteOverride && Object.keys(rules.siteOverride).length > 0 ? (
                <button
                  type="button"
                  className="text-[11px] text-accent hover:underline"
                  onClick={() => a.resetSiteShield(wsId, site).then(reload, () => undefined)}
                >
                  Reset
                </button>
              ) : null}
            </div>
            {adblockBundled === false ? (
              <div data-adblock-row className="mt-1 flex w-full items-center gap-2.5 py-1.5">
                <Ban size={14} className="text-fg-mute" />
                <div className="min-w-0 flex-1">
                  <div className="text-[12.5px] text-fg-dim">Trackers &amp; ads: not bundled</div>
                  <div className="text-[11px] text-fg-mute">This build has no list-based ad blocking. The switches below still apply.</div>
                </div>
              </div>
            ) : (
              <button
                type="button"
                data-adblock-row
                className="mt-1 flex w-full items-center gap-2.5 rounded-md py-1.5 text-left hover:bg-bg-raised"
                onClick={() => {
                  closeRef.current();
                  a.openAdblockPopup().catch((e: unknown) => console.debug("openAdblockPopup was refused:", errorText(e)));
                }}
              >
                <Ban size={14} className="text-fg-dim" />
                <div className="min-w-0 flex-1">
                  <div className="text-[12.5px]">Trackers &amp; ads: uBlock Origin</div>
                  <div className="truncate text-[11px] text-fg-mute">Turn it off for this site, pick elements to hide…</div>
                </div>
                <ExternalLink size={12} className="text-fg-mute" />
              </button>
            )}
            {switchRow("blockThirdPartyCookies", <Cookie size={14} />, "Block 3rd-party cookies", "Strip cookies on cross-site requests")}
            {switchRow("forgetful", <Eraser size={14} />, "Forget on tab close", "Clear cookies & storage when no tabs remain")}

            <button
              type="button"
              aria-expanded={advanced}
              className="mt-1 flex w-full items-center justify-between py-1.5 text-[12px] text-fg-dim"
              onClick={() => setAdvanced(!advanced)}
            >
              Advanced
              <ChevronDown size={14} className={cn("transition", advanced && "rotate-180")} />
            </button>
            {advanced ? (
              <div>
                {switchRow("httpsUpgrade", <Lock size={14} />, "Upgrade to HTTPS", "Auto-redirect insecure connections")}
                {switchRow("blockPopups", <SquareArrowOutUpRight size={14} />, "Block pop-ups", "Block window.open & unsolicited new windows")}
                {switchRow("blockAutoplay", <Play size={14} />, "Block autoplay", "Require a click before videos can play")}
                {switchRow("blockMedia", <Video size={14} />, "Block videos on this site", "Cancel all media requests for this origin")}
                <div className="flex items-center gap-2.5 py-1.5">
                  <Fingerprint size={14} className="text-fg-dim" />
                  <div className="min-w-0 flex-1">
                    <div className="text-[12.5px]">Fingerprint protection</div>
                    <div className="truncate text-[11px] text-fg-mute">Canvas / WebRTC randomization strength</div>
                  </div>
                  <div className="flex overflow-hidden rounded-md border border-border/10" role="radiogroup" aria-label="Fingerprint protection">
                    {LEVELS.map((l) => (
                      <button
                        key={l.id}
                        type="button"
                        role="radio"
                        aria-checked={fingerprint === l.id}
                        className={cn("h-6 px-2 text-[11px]", fingerprint === l.id ? "bg-accent text-accent-fg" : "hover:bg-bg-raised")}
                        onClick={() => write("fingerprint", l.id)}
                      >
                        {l.label}
                      </button>
                    ))}
                  </div>
                </div>
                {switchRow("blockScripts", <Code size={14} />, "Block scripts", "Block all JavaScript (inline & external) on this site")}
              </div>
            ) : null}

            <div className="mt-2 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Permissions</div>
            {PERMISSIONS.map((p) => {
              const state = permissionState(entry, p.id);
              return (
                <button
                  key={p.id}
                  type="button"
                  data-permission={p.id}
                  className="flex w-full items-center justify-between rounded-md px-1 py-1.5 text-left text-[12.5px] hover:bg-bg-raised"
                  onClick={() => {
                    a.setSitePermission(wsId, site, p.id, nextPermissionState(state)).catch(() => undefined);
                  }}
                >
                  {p.label}
                  <span
                    className={cn(
                      "rounded px-1.5 text-[10.5px]",
                      state === "allow" ? "bg-success/20 text-success" : state === "deny" ? "bg-danger/20 text-danger" : "bg-bg-raised text-fg-mute",
                    )}
                  >
                    {state === "default" ? "Ask" : state}
                  </span>
                </button>
              );
            })}

            <div className="mt-2 flex items-center justify-between">
              <span className="flex items-center gap-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">
                <Cookie size={12} /> Cookies ({cookies.length})
              </span>
              <button
                type="button"
                disabled={busy || cookies.length === 0}
                className="text-[11px] text-accent disabled:opacity-40"
                onClick={() => {
                  setBusy(true);
                  a.clearSiteCookies(wsId, host)
                    .then(() => setCookies([]), () => undefined)
                    .finally(() => setBusy(false));
                }}
              >
                Clear all
              </button>
            </div>
            {cookies.length === 0 ? (
              <div className="py-1 text-[11.5px] text-fg-mute">No cookies for this site.</div>
            ) : (
              cookies.slice(0, 20).map((c, i) => (
                <div key={`${c.domain}|${c.name}|${i}`} className="flex items-center justify-between py-0.5 text-[11.5px]">
                  <span className="truncate">{c.name}</span>
                  <IconButton
                    size="sm"
                    tooltip="Delete cookie"
                    onClick={() =>
                      a.deleteCookie(wsId, c).then(
                        () => setCookies((list) => list.filter((x) => !(x.name === c.name && x.domain === c.domain))),
                        () => undefined,
                      )
                    }
                  >
                    <Trash2 size={11} />
                  </IconButton>
                </div>
              ))
            )}

            <button
              type="button"
              disabled={busy}
              className="mt-3 w-full rounded-md bg-bg-raised py-2 text-[12px] hover:text-danger disabled:opacity-50"
              onClick={() => {
                setBusy(true);
                a.forgetSite(wsId, site)
                  .then(() => {
                    setCookies([]);
                    setNotice(`Cleared cookies & storage for ${host}.`);
                    setTimeout(() => setNotice(""), 2500);
                  }, () => undefined)
                  .finally(() => setBusy(false));
              }}
            >
              Forget this site now
            </button>
            {notice ? <div className="mt-2 text-center text-[11.5px] text-success">{notice}</div> : null}
          </>
        )}
      </div>
    </>,
    document.body,
  );
}
