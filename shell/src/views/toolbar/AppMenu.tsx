import { useRef, useState, type ReactNode } from "react";
import {
  Bookmark,
  Check,
  ChevronRight,
  Download,
  Expand,
  Folder,
  HelpCircle,
  History,
  KeyRound,
  Layers,
  LogOut,
  MoreVertical,
  Plus,
  Printer,
  Puzzle,
  Save,
  Search,
  Settings,
  Sparkles,
  Trash2,
  Wrench,
} from "lucide-react";
import { api, errorText, quietly } from "../../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { openInternalPage } from "../../internalPages";
import { IconButton } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { showAlert } from "../../controls/pageDialogs";
import { keyHint } from "../../shortcuts";
import { activeTab, activeWorkspace, setting, useShell, type ShellStore } from "../../store/shellStore";
import type { FlagSetting } from "../../bridge/types";
import { useAdblockBundled } from "../chrome/adblockPresence";
import { Popover } from "./Popover";
import { hostOf, isWebUrl, menuBookmarks, recentlyVisited, submenuTop, type MenuRow } from "./appMenuModel";

interface Submenu {
  label: string;
  icon: ReactNode;
  items: () => MenuRow[];
}

type MainRow = MenuRow | { kind: "submenu"; menu: Submenu } | { kind: "profile"; menu: Submenu } | { kind: "zoom" };

const open = (page: string) => () => quietly(openInternalPage(page), `opening ${page}`);
const divider: MenuRow = { kind: "divider" };

function submenus(s: ShellStore, adblockBundled: boolean | null) {
  const a = api();
  const ws = activeWorkspace(s);
  const tab = activeTab(s);
  const web = isWebUrl(tab?.url);
  const wsId = ws?.id ?? null;
  const newTabAt = (url: string) => () => {
    if (wsId) quietly(a.createTab({ workspaceId: wsId, url }), "createTab");
  };
  const flip = (key: FlagSetting) => () => quietly(a.updateSettings({ [key]: setting(s, key) === false }), "updateSettings");
  const profile: Submenu = {
    label: "Profile",
    icon: null,
    items: () => [
      { kind: "heading", text: "Workspaces" },
      ...s.state.workspaces.map(
        (w): MenuRow => ({ kind: "item", label: w.name, checked: w.id === wsId, run: () => quietly(a.switchWorkspace(w.id), "switchWorkspace") }),
      ),
      divider,
      { kind: "item", label: "Add workspace", run: () => s.setShowWorkspaceForm({ mode: "create" }) },
      { kind: "item", label: "Manage workspaces and profiles", run: open("workspaces") },
    ],
  };
  const passwords: Submenu = {
    label: "Passwords and autofill",
    icon: <KeyRound size={14} />,
    items: () => [
      { kind: "item", label: "Offer to save passwords", checked: setting(s, "savePasswords") !== false, run: flip("savePasswords") },
      { kind: "item", label: "Fill in forms", checked: setting(s, "autofillForms") !== false, run: flip("autofillForms") },
      divider,
      { kind: "item", label: "Autofill settings", run: open("autofill") },
    ],
  };
  const history: Submenu = {
    label: "History",
    icon: <History size={14} />,
    items: () => {
      const recent = recentlyVisited(s.history, wsId);
      return [
        { kind: "item", label: "History", hint: keyHint("history"), run: open("history") },
        { kind: "item", label: "Reopen closed tab", hint: keyHint("reopenClosedTab"), run: () => quietly(a.reopenClosedTab(wsId), "reopenClosedTab") },
        ...(recent.length
          ? [divider, { kind: "heading", text: "Recently visited" } as MenuRow, ...recent.map((h): MenuRow => ({ kind: "item", label: h.title || hostOf(h.url), run: newTabAt(h.url) }))]
          : []),
      ];
    },
  };
  const bookmarks: Submenu = {
    label: "Bookmarks and lists",
    icon: <Bookmark size={14} />,
    items: () => {
      const marks = menuBookmarks(s.bookmarks, wsId);
      const mark = (readLater: boolean) => () => {
        if (tab) quietly(a.addBookmark({ workspaceId: wsId, title: tab.title || tab.url, url: tab.url, readLater }), "addBookmark");
      };
      return [
        { kind: "item", label: "Bookmark this tab", hint: keyHint("bookmarkTab"), disabled: !web, run: mark(false) },
        {
          kind: "item",
          label: "Bookmark all tabs",
          hint: keyHint("bookmarkAllTabs"),
          run: () => {
            for (const t of ws?.tabs ?? []) {
              if (isWebUrl(t.url)) quietly(a.addBookmark({ workspaceId: wsId, title: t.title || t.url, url: t.url }), "addBookmark");
            }
          },
        },
        { kind: "item", label: "Add tab to reading list", disabled: !web, run: mark(true) },
        divider,
        { kind: "item", label: "Show bookmarks bar", hint: keyHint("toggleBookmarksBar"), checked: setting(s, "showBookmarksBar") === true, run: () => quietly(a.updateSettings({ showBookmarksBar: setting(s, "showBookmarksBar") !== true }), "updateSettings") },
        { kind: "item", label: "Bookmark manager", hint: keyHint("bookmarks"), run: open("bookmarks") },
        ...(marks.length ? [divider, ...marks.map((b): MenuRow => ({ kind: "item", label: b.title || hostOf(b.url), run: newTabAt(b.url) }))] : []),
      ];
    },
  };
  const groups: Submenu = {
    label: "Tab groups",
    icon: <Layers size={14} />,
    items: () => [
      {
        kind: "item",
        label: "Create new tab group",
        disabled: !ws || !tab,
        run: () => {
          if (!ws || !tab) return;
          a.createTabGroup(ws.id)
            .then((id) => a.setTabGroup(ws.id, tab.id, id))
            .catch((e: unknown) => console.debug("creating a tab group was refused:", errorText(e)));
        },
      },
      ...(ws && ws.groups.length
        ? [
            divider,
            ...ws.groups.map(
              (g): MenuRow => ({
                kind: "item",
                label: g.name || "Unnamed group",
                hint: `${ws.tabs.filter((t) => t.groupId === g.id).length} tabs`,
                run: () => quietly(a.toggleTabGroup(ws.id, g.id, false), "toggleTabGroup"),
              }),
            ),
          ]
        : []),
    ],
  };
  const extensions: Submenu = {
    label: "Extensions",
    icon: <Puzzle size={14} />,
    items: () => [
      adblockBundled === false
        ? { kind: "item", label: "Ad blocker: not bundled", disabled: true, run: () => undefined }
        : { kind: "item", label: "uBlock Origin", run: () => void a.openAdblockPopup().catch((e: unknown) => showAlert(errorText(e))) },
      divider,
      { kind: "item", label: "Manage extensions", run: open("extensions") },
    ],
  };
  const find: Submenu = {
    label: "Find and edit",
    icon: <Search size={14} />,
    items: () => [
      { kind: "item", label: "Find…", hint: keyHint("find"), run: () => dispatchPageEvent(PAGE_EVENTS.openFind) },
      { kind: "item", label: "Find next", hint: keyHint("findNext"), run: () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: true }) },
      { kind: "item", label: "Find previous", hint: keyHint("findPrevious"), run: () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: false }) },
    ],
  };
  const save: Submenu = {
    label: "Save and share",
    icon: <Save size={14} />,
    items: () => [
      { kind: "item", label: "Save page as…", hint: keyHint("savePage"), disabled: !web, run: () => quietly(a.savePage(), "savePage") },
      { kind: "item", label: "Copy link", disabled: !web, run: () => void navigator.clipboard?.writeText(tab?.url ?? "").catch(() => undefined) },
      {
        kind: "item",
        label: "Take screenshot",
        disabled: !web,
        run: () =>
          a.captureTab().then(
            (dataUrl) => typeof dataUrl === "string" && dataUrl && dispatchPageEvent(PAGE_EVENTS.screenshot, { dataUrl }),
            () => undefined,
          ),
      },
    ],
  };
  const tools: Submenu = {
    label: "More tools",
    icon: <Wrench size={14} />,
    items: () => [
      { kind: "item", label: "Command palette", hint: keyHint("commandPalette"), run: () => s.setShowCommandPalette(true) },
      { kind: "item", label: "Boosts", run: open("boosts") },
      { kind: "item", label: "Performance", run: open("performance") },
      divider,
      { kind: "item", label: "View page source", hint: keyHint("viewSource"), disabled: !web, run: () => quietly(a.viewSource(), "viewSource") },
      { kind: "item", label: "Developer tools", hint: keyHint("devTools"), disabled: !web, run: () => quietly(a.toggleDevTools(), "toggleDevTools") },
    ],
  };
  const help: Submenu = {
    label: "Help",
    icon: <HelpCircle size={14} />,
    items: () => [
      { kind: "item", label: "About Tarnix Browser", run: open("about") },
      {
        kind: "item",
        label: "Check for updates",
        run: () => {
          openInternalPage("about")
            .then(() => a.checkForUpdates())
            .catch((e: unknown) => console.debug("checkForUpdates was refused:", errorText(e)));
        },
      },
    ],
  };
  return { profile, passwords, history, bookmarks, groups, extensions, find, save, tools, help, web, wsId };
}

function mainRows(s: ShellStore, adblockBundled: boolean | null): MainRow[] {
  const a = api();
  const m = submenus(s, adblockBundled);
  return [
    { kind: "item", label: "New tab", hint: keyHint("newTab"), run: () => m.wsId && quietly(a.createTab({ workspaceId: m.wsId }), "createTab") },
    { kind: "item", label: "New window", hint: keyHint("newWindow"), run: () => quietly(a.openNewWindow(), "openNewWindow") },
    { kind: "item", label: "New Incognito window", hint: keyHint("incognitoWindow"), run: () => quietly(a.openIncognitoWindow(), "openIncognitoWindow") },
    divider,
    { kind: "profile", menu: m.profile },
    divider,
    { kind: "submenu", menu: m.passwords },
    { kind: "submenu", menu: m.history },
    { kind: "item", label: "Downloads", hint: keyHint("downloads"), run: open("downloads") },
    { kind: "submenu", menu: m.bookmarks },
    { kind: "submenu", menu: m.groups },
    { kind: "submenu", menu: m.extensions },
    { kind: "item", label: "Delete browsing data…", hint: keyHint("clearData"), run: () => dispatchPageEvent(PAGE_EVENTS.clearData) },
    divider,
    { kind: "zoom" },
    divider,
    { kind: "item", label: "Print…", hint: keyHint("print"), disabled: !m.web, run: () => quietly(a.printPage(), "printPage") },
    { kind: "item", label: "Ask AI", run: open("ai") },
    { kind: "submenu", menu: m.find },
    { kind: "submenu", menu: m.save },
    { kind: "submenu", menu: m.tools },
    divider,
    { kind: "submenu", menu: m.help },
    { kind: "item", label: "Settings", hint: keyHint("settings"), run: open("settings") },
    { kind: "item", label: "Exit", run: () => a.closeWindow() },
  ];
}

const ICONS: Record<string, ReactNode> = {
  "New tab": <Plus size={14} />,
  Downloads: <Download size={14} />,
  "Delete browsing data…": <Trash2 size={14} />,
  "Print…": <Printer size={14} />,
  "Ask AI": <Sparkles size={14} />,
  Settings: <Settings size={14} />,
  Exit: <LogOut size={14} />,
  "New window": <Folder size={14} />,
};

function Item({ row, onRun, onHover }: { row: Extract<MenuRow, { kind: "item" }>; onRun: () => void; onHover?: () => void }) {
  const checkable = row.checked !== undefined;
  return (
    <button
      type="button"
      role={checkable ? "menuitemcheckbox" : "menuitem"}
      aria-checked={checkable ? row.checked : undefined}
      disabled={row.disabled}
      onMouseEnter={onHover}
      onClick={onRun}
      className="flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[12.5px] outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-40 disabled:hover:bg-transparent"
    >
      <span className="flex w-4 shrink-0 justify-center text-fg-dim">
        {checkable ? row.checked ? <Check size={14} className="text-accent" /> : null : ICONS[row.label]}
      </span>
      <span className="min-w-0 flex-1 truncate">{row.label}</span>
      {row.hint ? <span className="shrink-0 text-[11px] text-fg-mute">{row.hint}</span> : null}
    </button>
  );
}

const Divider = () => <div role="separator" className="my-1.5 h-px bg-border/10" />;
const Heading = ({ text }: { text: string }) => (
  <div className="flex h-6 items-center px-2.5 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{text}</div>
);

function ZoomRow({ factor, web, onStep, onHover }: { factor: number; web: boolean; onStep: (step: -1 | 0 | 1) => void; onHover: () => void }) {
  const seg = "h-7 px-2.5 text-[12.5px] hover:bg-bg-raised disabled:opacity-40 disabled:hover:bg-transparent";
  return (
    <div className="flex h-8 items-center gap-2 px-2.5 text-[12.5px]" onMouseEnter={onHover}>
      <span className="flex-1">Zoom</span>
      <div className="flex items-center overflow-hidden rounded-md border border-border/10">
        <button type="button" className={seg} title={`Make text smaller (${keyHint("zoomOut")})`} aria-label={`Make text smaller (${keyHint("zoomOut")})`} disabled={!web} onClick={() => onStep(-1)}>
          −
        </button>
        <button type="button" data-zoom-value className={cn(seg, "min-w-[52px]")} title={`Reset to 100% (${keyHint("zoomReset")})`} disabled={!web} onClick={() => onStep(0)}>
          {Math.round(factor * 100)}%
        </button>
        <button type="button" className={seg} title={`Make text larger (${keyHint("zoomIn")})`} aria-label={`Make text larger (${keyHint("zoomIn")})`} disabled={!web} onClick={() => onStep(1)}>
          +
        </button>
      </div>
      <IconButton tooltip="Full screen (F11)" onClick={() => api().toggleFullscreen()}>
        <Expand size={13} />
      </IconButton>
    </div>
  );
}

function ProfileRow({ open, onOpen }: { open: boolean; onOpen: (e: React.MouseEvent<HTMLElement>) => void }) {
  const ws = useShell(activeWorkspace);
  const count = useShell((s) => s.state.workspaces.length);
  const letter = ws?.name ? ws.name.charAt(0).toUpperCase() : "?";
  return (
    <button
      type="button"
      role="menuitem"
      aria-haspopup="menu"
      aria-expanded={open}
      onMouseEnter={onOpen}
      onClick={onOpen}
      className={cn("flex h-12 w-full items-center gap-2.5 rounded-md px-2.5 text-left outline-none hover:bg-bg-raised", open && "bg-bg-raised")}
    >
      <span
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-[12px] font-semibold text-white"
        style={{ background: ws?.color ?? "var(--accent)" }}
      >
        {letter}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[12.5px] font-medium">{ws?.name || "Workspace"}</span>
        <span className="block truncate text-[11px] text-fg-mute">
          {ws?.incognito ? "Incognito workspace" : `${count} ${count === 1 ? "workspace" : "workspaces"}`}
        </span>
      </span>
      <span className="rounded bg-bg-raised px-1.5 text-[10px] text-fg-dim">Profile</span>
      <ChevronRight size={14} className="text-fg-mute" />
    </button>
  );
}

export function AppMenu() {
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);
  const [sub, setSub] = useState<{ label: string; top: number } | null>(null);
  const [factor, setFactor] = useState(1);
  const subRef = useRef(sub);
  subRef.current = sub;
  // The whole store only while open: a closed menu does not redraw on every snapshot.
  const store = useShell((s) => (place ? s : null));
  // Where the ad-block extension is absent its item says so instead of opening nothing.
  const adblockBundled = useAdblockBundled(useShell((s) => activeWorkspace(s)?.id ?? null), place !== null);

  const close = () => {
    setPlace(null);
    setSub(null);
  };
  const toggle = (e: React.MouseEvent<HTMLButtonElement>) => {
    if (place) return close();
    const r = e.currentTarget.getBoundingClientRect();
    setPlace({ top: Math.round(r.bottom + 4), right: Math.round(window.innerWidth - r.right) });
    setFactor(1);
    api()
      .getZoom()
      .then(
        (f) => setFactor(typeof f === "number" ? f : 1),
        () => setFactor(1),
      );
  };
  const run = (row: Extract<MenuRow, { kind: "item" }>) => () => {
    close();
    row.run();
  };
  const step = (n: -1 | 0 | 1) =>
    api()
      .zoomPage(n)
      .then(
        (f) => typeof f === "number" && setFactor(f),
        () => undefined,
      );

  const rows = place && store ? mainRows(store, adblockBundled) : [];
  const web = store ? isWebUrl(activeTab(store)?.url) : false;
  const openSub = (menu: Submenu) => (e: React.MouseEvent<HTMLElement>) =>
    setSub({ label: menu.label, top: Math.round(e.currentTarget.getBoundingClientRect().top) });
  const shownSub = sub ? rows.find((r): r is { kind: "submenu" | "profile"; menu: Submenu } => (r.kind === "submenu" || r.kind === "profile") && r.menu.label === sub.label) : undefined;
  const subItems = shownSub ? shownSub.menu.items() : [];

  return (
    <>
      <IconButton tooltip="Customize and control Tarnix Browser" aria-expanded={place !== null} aria-haspopup="menu" onClick={toggle}>
        <MoreVertical size={15} />
      </IconButton>
      {place ? (
        <Popover
          onClose={close}
          label="App menu"
          role="menu"
          closeOnBlur
          closeOnResize
          onEscape={() => {
            if (!subRef.current) return false;
            setSub(null);
            return true;
          }}
          style={{ top: place.top, right: place.right, width: 300, maxHeight: "calc(100vh - 16px)" }}
          className="overflow-y-auto p-1.5"
          beside={
            sub && shownSub ? (
              <div
                role="menu"
                aria-label={sub.label}
                data-popover-panel
                className="glass fixed z-[9002] overflow-y-auto rounded-xl p-1.5 text-fg shadow-[0_8px_32px_rgba(0,0,0,0.5)]"
                style={{ top: submenuTop(sub.top, subItems, window.innerHeight), right: place.right + 302, width: 280, maxHeight: "calc(100vh - 16px)" }}
              >
                {subItems.map((r, i) =>
                  r.kind === "divider" ? <Divider key={i} /> : r.kind === "heading" ? <Heading key={i} text={r.text} /> : <Item key={i} row={r} onRun={run(r)} />,
                )}
              </div>
            ) : null
          }
        >
          {rows.map((r, i) => {
            switch (r.kind) {
              case "divider":
                return <Divider key={i} />;
              case "heading":
                return <Heading key={i} text={r.text} />;
              case "zoom":
                return <ZoomRow key={i} factor={factor} web={web} onStep={(n) => void step(n)} onHover={() => setSub(null)} />;
              case "profile":
                return <ProfileRow key={i} open={sub?.label === r.menu.label} onOpen={openSub(r.menu)} />;
              case "submenu":
                return (
                  <button
                    key={i}
                    type="button"
                    role="menuitem"
                    aria-haspopup="menu"
                    aria-expanded={sub?.label === r.menu.label}
                    onMouseEnter={openSub(r.menu)}
                    onClick={openSub(r.menu)}
                    className={cn(
                      "flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[12.5px] outline-none hover:bg-bg-raised",
                      sub?.label === r.menu.label && "bg-bg-raised",
                    )}
                  >
                    <span className="flex w-4 shrink-0 justify-center text-fg-dim">{r.menu.icon}</span>
                    <span className="flex-1 truncate">{r.menu.label}</span>
                    <ChevronRight size={14} className="text-fg-mute" />
                  </button>
                );
              default:
                return <Item key={i} row={r} onRun={run(r)} onHover={() => setSub(null)} />;
            }
          })}
        </Popover>
      ) : null}
    </>
  );
}

