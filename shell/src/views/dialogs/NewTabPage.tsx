import { useEffect, useRef, useState } from "react";
import { Clock, MoreHorizontal, Search, Shield } from "lucide-react";
import type { RecentSite } from "../../bridge/types";
import { api, errorText } from "../../shellApi";
import { fetchRecentSites, recentSitesCache } from "../../recentSites";
import newTabLogo from "../../assets/newtab-logo.svg";
import { appIconFor, formatTimeAgo } from "../../format";
import { OriginFavicon, WorkspaceAvatar } from "../../controls/pictures";
import { cn } from "../../controls/cn";
import { useMenuLifecycle } from "../../controls/useMenuLifecycle";
import { activeTab, activeWorkspace, blockedCount, setting, useShell } from "../../store/shellStore";
import { greeting, newTabAddress, statsOrigin } from "./newTabModel";

/** Decoded once when the page script loads, so the new-tab page paints it at once. */
export const NEWTAB_LOGO = newTabLogo;
if (typeof Image !== "undefined") {
  const img = new Image();
  img.src = NEWTAB_LOGO;
  img.decode?.().catch(() => undefined);
}

/** How long after an accepted navigation a tab that is still blank gets its page back. */
const STAYED_BLANK_MS = 300;

const LOGO_WIDTH = "min(calc(50vw - 260px), calc((100vh - 88px) * 0.9109311740890689))";

function background(light: boolean): string {
  const [a1, a2, a3] = light ? [0.12, 0.2, 0.12] : [0.3, 0.6, 0.34];
  return [
    `radial-gradient(ellipse 40vw 60vh at 100% 100%, rgba(240, 0, 48, ${a1}), transparent 72%)`,
    `radial-gradient(ellipse 60vw 85vh at right calc(var(--logo) / 2 + 24px) bottom calc(var(--logo) / 1.8218623481781377 + 24px), rgba(0, 110, 80, ${a2}), transparent 72%)`,
    `radial-gradient(ellipse 70% 70% at 0% 0%, rgba(0, 90, 67, ${a3}), transparent 70%)`,
    light ? "#f8fafc" : "#0f1117",
  ].join(", ");
}

function NewTabSearch({ onNavigate }: { onNavigate: (address: string) => void }) {
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const engine = useShell((s) => setting(s, "searchEngine"));
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  useEffect(() => {
    // Unless the user is already typing somewhere else (the address input, say).
    const timer = setTimeout(() => {
      const active = document.activeElement as HTMLElement | null;
      const typing = active?.isContentEditable || (active && ["INPUT", "TEXTAREA", "SELECT"].includes(active.tagName));
      if (!typing) field.current?.focus();
    }, 50);
    return () => clearTimeout(timer);
  }, []);
  return (
    <form
      className="mx-auto mt-6 w-full max-w-[580px]"
      onSubmit={(e) => {
        e.preventDefault();
        const t = text.trim();
        if (!t || !workspaceId) return;
        onNavigate(newTabAddress(t, engine));
      }}
    >
      <label className="flex h-12 items-center gap-3 rounded-full border border-border/10 bg-bg-panel/80 px-5 shadow-panel backdrop-blur">
        <Search size={16} className="text-fg-mute" />
        <input
          ref={field}
          value={text}
          spellCheck={false}
          aria-label="Search or enter URL"
          placeholder="Search or enter URL…"
          onChange={(e) => setText(e.target.value)}
          className="min-w-0 flex-1 bg-transparent text-[14px] outline-none placeholder:text-fg-mute"
        />
      </label>
    </form>
  );
}

function RecentSiteMenu({ x, y, site, onClose, onRemove }: { x: number; y: number; site: RecentSite; onClose: () => void; onRemove: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  useMenuLifecycle(menu, onClose, { closeOnResize: true });
  const left = Math.min(Math.max(x, 8), window.innerWidth - 208);
  const top = Math.min(Math.max(y, 8), window.innerHeight - 124);
  const item = (label: string, run: () => void) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        onClose();
        run();
      }}
      className="flex h-8 w-full items-center rounded-md px-2.5 text-left text-[12.5px] hover:bg-bg-raised"
    >
      {label}
    </button>
  );
  return (
    <div className="fixed inset-0 z-50" onContextMenu={(e) => e.preventDefault()}>
      <div
        ref={menu}
        role="menu"
        aria-label="Recent site"
        className="glass fixed w-[200px] rounded-xl p-1 text-fg shadow-panel"
        style={{ left, top }}
      >
        {item("Open in new tab", () => void api().createTab({ workspaceId: site.workspaceId, url: site.url, activate: true }).catch(() => undefined))}
        {item("Copy link", () => void navigator.clipboard?.writeText(site.url).catch(() => undefined))}
        {item("Remove site from history", onRemove)}
      </div>
    </div>
  );
}

function RecentSites({ sites, onOpen, onRemove }: { sites: RecentSite[]; onOpen: (s: RecentSite) => void; onRemove: (s: RecentSite) => void }) {
  const [menu, setMenu] = useState<{ x: number; y: number; site: RecentSite } | null>(null);
  if (sites.length === 0) return null;
  return (
    <section className="mx-auto mt-8 w-full max-w-[700px]" aria-label="Recent sites">
      <h2 className="mb-2 flex items-center gap-1.5 text-[12px] font-semibold text-fg-dim">
        <Clock size={13} /> Recent
      </h2>
      <div className="grid grid-cols-2 gap-2 sm:grid-cols-3 md:grid-cols-4">
        {sites.map((s) => {
          const name = s.title || s.url;
          const open = menu?.site.id === s.id;
          return (
            <div key={s.id} className="group relative" data-recent-site={s.url}>
              <button
                type="button"
                title={name}
                onClick={() => onOpen(s)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenu({ x: e.clientX, y: e.clientY, site: s });
                }}
                className="flex w-full items-center gap-2.5 rounded-xl border border-border/10 bg-bg-panel/70 p-2.5 text-left backdrop-blur hover:bg-bg-raised"
              >
                <OriginFavicon url={s.url} size={18} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-[12.5px]">{name}</span>
                  <span className="block text-[10.5px] text-fg-mute">{formatTimeAgo(s.visitedAt)}</span>
                </span>
              </button>
              <button
                type="button"
                aria-label={`More actions for ${name}`}
                aria-haspopup="menu"
                aria-expanded={open}
                onClick={(e) => {
                  const r = e.currentTarget.getBoundingClientRect();
                  setMenu({ x: r.left, y: r.bottom + 4, site: s });
                }}
                className={cn(
                  "absolute top-1.5 right-1.5 flex h-6 w-6 items-center justify-center rounded-full text-fg-dim hover:bg-bg-raised",
                  open ? "opacity-100" : "opacity-0 group-hover:opacity-100 focus:opacity-100",
                )}
              >
                <MoreHorizontal size={13} />
              </button>
            </div>
          );
        })}
      </div>
      {menu ? <RecentSiteMenu {...menu} onClose={() => setMenu(null)} onRemove={() => onRemove(menu.site)} /> : null}
    </section>
  );
}

function BlockedCounter() {
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const url = useShell((s) => activeTab(s)?.url);
  const origin = statsOrigin(url);
  const [count, setCount] = useState(0);
  useEffect(() => {
    if (!workspaceId || !origin) return;
    let alive = true;
    const a = api();
    Promise.all([a.getShieldStats(workspaceId, origin), a.getShieldRules(workspaceId, origin)]).then(
      ([stats, rules]) => alive && setCount(blockedCount(stats as never, (rules as { effective?: { blockScripts?: boolean } }).effective?.blockScripts === true)),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [workspaceId, origin]);
  useEffect(() => {
    if (!workspaceId) return;
    let alive = true;
    const stop = api().onShieldStats((p) => {
      const e = p as { workspaceId?: string; origin?: string; stats?: never };
      if (e.workspaceId !== workspaceId || !e.stats) return;
      if (origin && e.origin !== origin) return;
      api()
        .getShieldRules(workspaceId, origin ?? e.origin ?? "")
        .then(
          (rules) => alive && setCount(blockedCount(e.stats!, (rules as { effective?: { blockScripts?: boolean } }).effective?.blockScripts === true)),
          () => alive && setCount(blockedCount(e.stats!, false)),
        );
    });
    return () => {
      alive = false;
      stop();
    };
  }, [workspaceId, origin]);
  if (count === 0) return null;
  return (
    <div className="flex items-center gap-1.5 rounded-full bg-bg-panel/70 px-3 py-1 text-[12px] text-fg-dim backdrop-blur" data-blocked-counter>
      <Shield size={13} className="text-accent" />
      {count} blocked this session
    </div>
  );
}

function WorkspaceStack() {
  const workspaces = useShell((s) => s.state.workspaces);
  const activeId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const [hovered, setHovered] = useState<string | null>(null);
  if (workspaces.length < 2) return null;
  const activeIndex = Math.max(0, workspaces.findIndex((w) => w.id === activeId));
  const shown = workspaces.find((w) => w.id === hovered) ?? workspaces[activeIndex];
  return (
    <div className="absolute inset-x-0 bottom-8 flex items-center justify-center gap-4" aria-label="Workspaces" role="group">
      <div className="flex">
        {workspaces.map((w, i) => {
          const lifted = hovered === w.id;
          return (
            <button
              key={w.id}
              type="button"
              aria-label={`Switch to ${w.name}`}
              aria-current={w.id === activeId ? "true" : undefined}
              onMouseEnter={() => setHovered(w.id)}
              onMouseLeave={() => setHovered(null)}
              onFocus={() => setHovered(w.id)}
              onBlur={() => setHovered(null)}
              onClick={() => void api().switchWorkspace(w.id).catch(() => undefined)}
              className={cn("relative rounded-full ring-2 ring-white transition", lifted && "shadow-panel")}
              style={{
                marginLeft: i === 0 ? 0 : -14,
                zIndex: lifted ? 100 : 50 - Math.abs(i - activeIndex),
                transform: lifted ? "translateY(-4px) scale(1.18)" : undefined,
              }}
            >
              <WorkspaceAvatar workspace={w} size={48} />
            </button>
          );
        })}
      </div>
      {shown ? (
        <div className="text-[12px] text-fg-dim">
          <span className="font-semibold text-fg">{shown.name}</span> · {shown.tabs.length} {shown.tabs.length === 1 ? "tab" : "tabs"}
          {shown.id === activeId ? " · current" : ""}
        </div>
      ) : null}
    </div>
  );
}

export function NewTabPage() {
  const ws = useShell(activeWorkspace);
  const history = useShell((s) => s.history);
  const theme = useShell((s) => String(setting(s, "theme") ?? "dark"));
  const [fetched, setFetched] = useState<{ workspaceId: string; sites: RecentSite[] } | null>(null);
  const [navigating, setNavigating] = useState(false);
  const wsId = ws?.id ?? null;
  const sites = fetched && fetched.workspaceId === wsId ? fetched.sites : wsId ? (recentSitesCache.get(wsId) ?? null) : null;
  const emptyOrUnknown = !sites || sites.length === 0;

  const load = (id: string, alive: () => boolean) =>
    fetchRecentSites(id).then(
      (list) => alive() && setFetched({ workspaceId: id, sites: list }),
      () => alive() && setFetched({ workspaceId: id, sites: [] }),
    );

  useEffect(() => {
    if (!wsId) return;
    let alive = true;
    void load(wsId, () => alive);
    return () => {
      alive = false;
    };
  }, [wsId]);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const firstHistory = useRef(true);
  useEffect(() => {
    if (firstHistory.current) {
      firstHistory.current = false;
      return;
    }
    if (!wsId || !emptyOrUnknown) return;
    let alive = true;
    void load(wsId, () => alive);
    return () => {
      alive = false;
    };
  }, [history]);

  const light = theme === "light";
  if (navigating) return <div className="absolute inset-0 z-[5]" style={{ background: light ? "#f8fafc" : "#0f1117" }} />;

  const remove = async (s: RecentSite) => {
    try {
      await api().removeSiteHistory(s.workspaceId, s.url);
      await load(s.workspaceId, () => mounted.current);
    } catch (e) {
      console.debug("removeSiteHistory was refused:", errorText(e));
    }
  };
  // The cover hides the page until the tab's address changes and the page goes. A refused
  // navigation, or one that leaves the tab blank (about:blank), brings the page back.
  const navigate = (address: string) => {
    setNavigating(true);
    const uncover = () => mounted.current && setNavigating(false);
    api()
      .navGo(address)
      .then(
        () => setTimeout(uncover, STAYED_BLANK_MS),
        (err: unknown) => {
          console.debug("navGo was refused:", errorText(err));
          uncover();
        },
      );
  };
  const open = (s: RecentSite) => navigate(s.url);
  const hour = new Date().getHours();
  const tabs = ws?.tabs.length ?? 0;

  return (
    <div
      data-newtab
      className="absolute inset-0 z-[5] overflow-hidden text-fg"
      style={{ ["--logo" as string]: LOGO_WIDTH, background: background(light) }}
    >
      <img
        src={NEWTAB_LOGO}
        alt=""
        data-newtab-logo
        decoding="sync"
        draggable={false}
        {...{ elementtiming: "newtab" }}
        className="pointer-events-none absolute right-6 bottom-6 drop-shadow-[0_8px_24px_rgba(0,0,0,0.35)]"
        style={{ width: "var(--logo)" }}
      />
      <div className="relative flex items-center justify-between px-6 pt-5">
        <div className="flex items-center gap-2 text-[13px] font-semibold">
          <img src={appIconFor("dark")} alt="" width={22} height={22} draggable={false} />
          Tarnix Browser
        </div>
        <BlockedCounter />
      </div>
      <div className={cn("relative mx-auto mt-[12vh] max-w-[900px] px-6 transition-opacity", sites ? "opacity-100" : "opacity-0")}>
        <h1 className="text-center text-[30px] font-semibold">{greeting(hour)}</h1>
        {ws ? (
          <p className="mt-1 text-center text-[13px] text-fg-dim">
            {ws.name} workspace · {tabs} {tabs === 1 ? "tab" : "tabs"} open
          </p>
        ) : null}
        <NewTabSearch onNavigate={navigate} />
        <RecentSites sites={sites ?? []} onOpen={open} onRemove={(s) => void remove(s)} />
      </div>
      <WorkspaceStack />
    </div>
  );
}
